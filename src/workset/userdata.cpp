/*
 * Keeps a caller's own data with a table tree: a comment, a matrix of complex values with its
 * comment, and a linked list of data comments. The block that holds them hangs from the tree and
 * is made when something is first stored. Texts and values are copied on the way in and on the way
 * out, so the tree owns its copies and the caller must free what the getters return. List handles
 * are the exception: they point at the live entries. The same content can be written to a
 * big-endian binary file and read back, where the reader checks the whole file before it changes
 * the tree through the ordinary setters.
 */
#include "workset/userdata.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/beside.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "workset/dblerrors.h"
#include "workset/tvmemory.h"

namespace keb {

namespace {

// Gives a reference to the tree's own pointer, so assigning to the result installs or clears the
// block. The tree must not be null.
UserDataStruct*& block_of(DBlist tree) { return static_cast<DBtree*>(tree)->userData; }

// A tracked copy of a text, or null.
char* copy_text(const char* text) {
    // Null comes back both for a null text and for a failed allocation, so callers that must tell
    // them apart test the text first.
    if (text == nullptr) return nullptr;
    std::size_t n = std::strlen(text) + 1;
    char* c = static_cast<char*>(tvMalloc(n));
    if (c != nullptr) std::memcpy(c, text, n);
    return c;
}

// Replaces the text in slot by a copy of text; a failed copy leaves it.
void replace_text(char*& slot, const char* text) {
    // The copy is made before the old text is freed, so text may even be the slot's present
    // content.
    char* c = copy_text(text);
    if (c == nullptr) return;
    tvFree(slot);
    slot = c;
}

// The count must be positive, which the callers check; a negative one would turn into a huge size.
complexf* copy_values(const complexf* values, int count) {
    auto* c = tvNewArray<complexf>(static_cast<std::size_t>(count));
    if (c != nullptr) std::memcpy(c, values, static_cast<std::size_t>(count) * sizeof(complexf));
    return c;
}

// Guards the public functions: true means the error has been set under the routine's name and the
// caller should return.
bool null_tree(DBlist tree, const char* routine) {
    if (tree != nullptr) return false;
    dblSetError(1, (std::string("ERROR: Null Tree struc in ") + routine + ".\n").c_str());
    return true;
}

// Makes the block on first use, so a null result means that the allocation failed, provided the
// tree is not null.
UserDataStruct* ensure_block(DBlist tree) {
    UserDataStruct* ud = block_of(tree);
    return ud != nullptr ? ud : dblCreateUserDataStruc(tree);
}

UserMatrix* ensure_matrix(DBlist tree) {
    UserDataStruct* ud = ensure_block(tree);
    if (ud == nullptr) return nullptr;
    // Zeroed memory is a valid empty matrix: no comment, no rows and no columns.
    if (ud->matrix == nullptr) ud->matrix = static_cast<UserMatrix*>(tvCalloc(1, sizeof(UserMatrix)));
    return ud->matrix;
}

DataComment* as_dc(DBdataComm c) { return static_cast<DataComment*>(c); }

void free_matrix_rows(UserMatrix* m) {
    // The test comes first because dblFreeMatrix reports a null matrix as an error, while having
    // no rows is normal here. The matrix's comment is kept.
    if (m->data != nullptr) dblFreeMatrix(m->data, m->rows);
    m->data = nullptr;
    m->rows = m->columns = 0;
}

}  // namespace

// Gives the tree a fresh, empty block and destroys the one it had. The new block is allocated
// first, so a failure leaves the old data in place. Pointers and list handles into the old block
// are dead afterwards.
UserDataStruct* dblCreateUserDataStruc(DBlist tree) {
    if (tree == nullptr) return nullptr;
    auto* ud = static_cast<UserDataStruct*>(tvCalloc(1, sizeof(UserDataStruct)));
    if (ud == nullptr) {
        dblSetError(1, "ERROR: Could not allocate User Data struct in  dblCreateUserDataStruc.\n");
        return nullptr;
    }
    if (block_of(tree) != nullptr) dblDestroyUserDataStruc(tree);
    block_of(tree) = ud;
    return ud;
}

// The parts go before the block, because the helpers find them through the tree's pointer; that
// pointer is cleared last so that a second call does nothing.
void dblDestroyUserDataStruc(DBlist tree) {
    if (tree == nullptr || block_of(tree) == nullptr) return;
    UserDataStruct* ud = block_of(tree);
    tvFree(ud->comment);
    ud->comment = nullptr;
    dblDestroyUserDataMatrixData(tree);
    dblDestroyUserDataDataCommentList(tree);
    tvFree(ud);
    block_of(tree) = nullptr;
}

// A null text leaves the present comment alone; dblFreeUserDataComment is the way to remove it.
void dblSetUserDataComment(DBlist tree, const char* text) {
    if (null_tree(tree, "dblSetUserDataComment") || text == nullptr) return;
    UserDataStruct* ud = ensure_block(tree);
    if (ud != nullptr) replace_text(ud->comment, text);
}

// The result is a tracked copy that the caller releases with tvFree, or null when there is no
// comment.
char* dblGetUserDataComment(DBlist tree) {
    if (tree == nullptr || block_of(tree) == nullptr) return nullptr;
    return copy_text(block_of(tree)->comment);
}

void dblFreeUserDataComment(DBlist tree) {
    if (tree == nullptr || block_of(tree) == nullptr) return;
    tvFree(block_of(tree)->comment);
    block_of(tree)->comment = nullptr;
}

UserMatrix* dblAddUserDataMatrixStruc(DBlist tree) {
    if (null_tree(tree, "dblAddUserDataMatrixStruc")) return nullptr;
    return ensure_matrix(tree);
}

void dblSetUserDataMatrixComment(DBlist tree, const char* text) {
    if (null_tree(tree, "dblSetUserDataMatrixComment") || text == nullptr) return;
    UserMatrix* m = ensure_matrix(tree);
    if (m != nullptr) replace_text(m->comment, text);
}

char* dblGetUserDataMatrixComment(DBlist tree) {
    if (tree == nullptr || block_of(tree) == nullptr || block_of(tree)->matrix == nullptr) return nullptr;
    return copy_text(block_of(tree)->matrix->comment);
}

// Replaces the matrix by a deep copy of rows arrays of columns values; null rows stay null. The
// old rows are released after the copy is complete, so a failure keeps them and data may point at
// the tree's own rows.
void dblSetUserDataMatrixData(DBlist tree, int rows, int columns, complexf* const* data) {
    if (null_tree(tree, "dblSetUserDataMatrixData")) return;
    if (data == nullptr || rows < 1 || columns < 1) return;
    UserMatrix* m = ensure_matrix(tree);
    if (m == nullptr) return;
    auto** copy = static_cast<complexf**>(tvCalloc(static_cast<std::size_t>(rows), sizeof(complexf*)));
    if (copy == nullptr) return;
    for (int r = 0; r < rows; ++r) {
        copy[r] = data[r] != nullptr ? copy_values(data[r], columns) : nullptr;
        // The pointer array started out zeroed, so the rows not reached yet are null and the
        // partial copy can be freed as a whole.
        if (data[r] != nullptr && copy[r] == nullptr) {
            dblFreeMatrix(copy, rows);
            return;
        }
    }
    free_matrix_rows(m);
    m->data = copy;
    m->rows = rows;
    m->columns = columns;
}

// Returns a deep copy to be released with dblFreeMatrix and the row count given here. The two
// counts are written only when a copy is returned; on null they keep what the caller had in them.
complexf** dblGetUserDataMatrixData(DBlist tree, int* rows, int* columns) {
    if (null_tree(tree, "dblGetUserDataMatrixData")) return nullptr;
    UserDataStruct* ud = block_of(tree);
    if (ud == nullptr || ud->matrix == nullptr || ud->matrix->data == nullptr) return nullptr;
    UserMatrix* m = ud->matrix;
    if (m->rows < 1 || m->columns < 1) return nullptr;
    auto** copy = static_cast<complexf**>(tvCalloc(static_cast<std::size_t>(m->rows), sizeof(complexf*)));
    if (copy == nullptr) return nullptr;
    for (int r = 0; r < m->rows; ++r)
        if (m->data[r] != nullptr) copy[r] = copy_values(m->data[r], m->columns);
    if (rows != nullptr) *rows = m->rows;
    if (columns != nullptr) *columns = m->columns;
    return copy;
}

// Frees the rows and then the array of row pointers, so rows must be the number it was made with.
// Null rows are skipped by tvFree; with rows below 1 nothing is released.
void dblFreeMatrix(complexf** data, int rows) {
    if (data == nullptr) {
        dblSetError(1, "ERROR: Null matrix struc in dblFreeMatrix.\n");
        return;
    }
    if (rows < 1) return;
    for (int r = 0; r < rows; ++r) tvFree(data[r]);
    tvFree(data);
}

// Removes the matrix entirely, its comment included, unlike free_matrix_rows; a later setter makes
// a new one.
void dblDestroyUserDataMatrixData(DBlist tree) {
    if (tree == nullptr || block_of(tree) == nullptr || block_of(tree)->matrix == nullptr) return;
    UserMatrix* m = block_of(tree)->matrix;
    free_matrix_rows(m);
    tvFree(m->comment);
    tvFree(m);
    block_of(tree)->matrix = nullptr;
}

// Appends an empty entry and returns it as a handle. Adding at the tail keeps creation order,
// which is the order of the searches, the listing and the file.
DBdataComm dblCreateDataComment(DBlist tree) {
    if (null_tree(tree, "dblCreateDataComment")) return nullptr;
    UserDataStruct* ud = ensure_block(tree);
    if (ud == nullptr) return nullptr;
    auto* dc = static_cast<DataComment*>(tvCalloc(1, sizeof(DataComment)));
    if (dc == nullptr) return nullptr;
    // The other fields start at zero or null, but user number 0 must stay distinct from "not set",
    // so that one starts at -1.
    dc->userNum = -1;
    dc->prev = ud->tail;
    if (ud->tail != nullptr) ud->tail->next = dc;
    else ud->head = dc;
    ud->tail = dc;
    return dc;
}

// Unlinks the entry and frees it with its text and values. The entry must belong to this tree,
// which is not checked, and its handle is dead afterwards, so a loop must fetch the next entry
// before deleting.
void dblDeleteUserDataComStruct(DBdataComm comment, DBlist tree) {
    if (null_tree(tree, "dblDeleteUserDataComStruct")) return;
    DataComment* dc = as_dc(comment);
    UserDataStruct* ud = block_of(tree);
    if (dc == nullptr || ud == nullptr || ud->head == nullptr) return;
    // An entry without a predecessor is the head and one without a successor is the tail, so
    // deleting the sole entry sets both ends to null.
    if (dc->prev != nullptr) dc->prev->next = dc->next;
    else ud->head = dc->next;
    if (dc->next != nullptr) dc->next->prev = dc->prev;
    else ud->tail = dc->prev;
    tvFree(dc->data);
    tvFree(dc->comment);
    tvFree(dc);
}

void dblDestroyUserDataDataCommentList(DBlist tree) {
    // Deleting the head moves head on to the next entry, which is what ends the loop.
    if (tree == nullptr || block_of(tree) == nullptr) return;
    while (block_of(tree)->head != nullptr) dblDeleteUserDataComStruct(block_of(tree)->head, tree);
}

// Null starts at the head, and the result is passed back in to go on. The null after the last
// entry would start the walk again, so the caller must stop there.
DBdataComm dblGetNextDataComment(DBdataComm previous, DBlist tree) {
    if (null_tree(tree, "dblGetNextDataComment")) return nullptr;
    if (block_of(tree) == nullptr) return nullptr;
    return previous == nullptr ? block_of(tree)->head : as_dc(previous)->next;
}

// The search goes on after previous and compares the whole text, case included. Entries without a
// comment do not match, not even an empty text.
DBdataComm dblGetNextMatchingDataComment(DBdataComm previous, DBlist tree, const char* text) {
    if (null_tree(tree, "dblGetNextMatchingDataComment")) return nullptr;
    if (text == nullptr || block_of(tree) == nullptr) return nullptr;
    DataComment* dc = previous == nullptr ? block_of(tree)->head : as_dc(previous)->next;
    for (; dc != nullptr; dc = dc->next)
        if (dc->comment != nullptr && std::strcmp(dc->comment, text) == 0) return dc;
    return nullptr;
}

// A new entry has index 0, so searching for 0 also finds entries whose index was never set.
DBdataComm dblGetNextDCMatchingIndex(DBdataComm previous, DBlist tree, int index) {
    if (null_tree(tree, "dblGetNextDCMatchingIndex")) return nullptr;
    if (block_of(tree) == nullptr) return nullptr;
    DataComment* dc = previous == nullptr ? block_of(tree)->head : as_dc(previous)->next;
    for (; dc != nullptr; dc = dc->next)
        if (dc->index == index) return dc;
    return nullptr;
}

// There is no starting point to pass, so each call gives the first entry that matches both
// numbers; a null tree is answered with null and no error.
DBdataComm dblGetNextDCKebUserMatch(DBlist tree, int index, int userNum) {
    if (tree == nullptr || block_of(tree) == nullptr) return nullptr;
    for (DataComment* dc = block_of(tree)->head; dc != nullptr; dc = dc->next)
        if (dc->index == index && dc->userNum == userNum) return dc;
    return nullptr;
}

void dblSetDCIndex(DBdataComm c, int index) {
    if (c != nullptr) as_dc(c)->index = index;
}
int dblGetDCIndex(DBdataComm c) { return c != nullptr ? as_dc(c)->index : 0; }
void dblSetDCType(DBdataComm c, int type) {
    if (c != nullptr) as_dc(c)->type = type;
}
int dblGetDCType(DBdataComm c) { return c != nullptr ? as_dc(c)->type : 0; }
void dblSetKebUserNum(DBdataComm c, int userNum) {
    if (c != nullptr) as_dc(c)->userNum = userNum;
}
// A null handle gives 0 here, while an entry whose number was never set gives -1.
int dblGetKebUserNum(DBdataComm c) { return c != nullptr ? as_dc(c)->userNum : 0; }

void dblSetUserDataComComment(DBdataComm c, const char* text) {
    if (c != nullptr && text != nullptr) replace_text(as_dc(c)->comment, text);
}

char* dblGetUserDataComComment(DBdataComm c) { return c != nullptr ? copy_text(as_dc(c)->comment) : nullptr; }

// Missing values or a count below 1 leave the old values as they were, and so does a failed copy.
void dblSetUserDataComData(DBdataComm c, const complexf* values, int count) {
    if (c == nullptr || values == nullptr || count < 1) return;
    complexf* v = copy_values(values, count);
    if (v == nullptr) return;
    tvFree(as_dc(c)->data);
    as_dc(c)->data = v;
    as_dc(c)->count = count;
}

// The caller frees the returned copy with tvFree. When the entry holds no values, *count is left
// untouched.
complexf* dblGetUserDataComData(DBdataComm c, int* count) {
    if (c == nullptr || as_dc(c)->data == nullptr || as_dc(c)->count < 1) return nullptr;
    if (count != nullptr) *count = as_dc(c)->count;
    return copy_values(as_dc(c)->data, as_dc(c)->count);
}

// ---- Listing ----------------------------------------------------------

void dblPrintUserDataList(DBlist tree, FILE* stream) {
    if (tree == nullptr || block_of(tree) == nullptr) return;
    for (DataComment* dc = block_of(tree)->head; dc != nullptr; dc = dc->next)
        dblPrintUserDataInstance(dc, stream);
}

void dblPrintUserDataInstance(DBdataComm comment, FILE* stream) {
    DataComment* dc = as_dc(comment);
    if (dc == nullptr || stream == nullptr) return;
    // After a failed write, ok skips the remaining output, and the error is set once at the end.
    bool ok = std::fprintf(stream, "UserData DC contents: ") >= 0;
    if (ok) ok = dc->comment != nullptr ? std::fprintf(stream, "%s ", dc->comment) >= 0
                                        : std::fprintf(stream, "[NULL comment] ") >= 0;
    if (ok && dc->data == nullptr) {
        ok = std::fprintf(stream, "[NULL data] \n") >= 0;
    } else if (ok && dc->count == 1) {
        // A single value stays on the comment's line, as in "(1.500000 + -2.000000i)"; several get
        // a line each and a blank line after them.
        ok = std::fprintf(stream, "(%f + %fi)\n", static_cast<double>(dc->data[0].re),
                          static_cast<double>(dc->data[0].im)) >= 0;
    } else if (ok) {
        for (int k = 0; ok && k < dc->count; ++k)
            ok = std::fprintf(stream, "\n(%f + %fi)", static_cast<double>(dc->data[k].re),
                              static_cast<double>(dc->data[k].im)) >= 0;
        if (ok) ok = std::fprintf(stream, "\n\n") >= 0;
    }
    if (!ok || std::ferror(stream))
        dblSetError(1, "ERROR: Writing file instance in dblPrintUserDataInstance.\n");
}

// ---- The user-data file -----------------------------------------------
// Labels of three bytes, big-endian 32-bit integers and floats.

namespace {

// Shifts give the same bytes on any host: 258 is stored as 00 00 01 02.
void put_be32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t get_be32(const unsigned char* p) {
    // Each byte is widened before shifting; as a plain int, a first byte of 0x80 or more would run
    // into the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t float_bits(float f) {
    uint32_t u;
    // Copies the bit pattern, so that NaNs and signed zeros go through the file unchanged; a
    // pointer cast would break the aliasing rules.
    std::memcpy(&u, &f, 4);
    return u;
}

float bits_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Writes the file's items to a stream it does not own; the first false result should end the
// writing, since the file is incomplete from there on.
struct Writer {
    FILE* f;
    bool word(int32_t v) {
        unsigned char b[4];
        put_be32(b, static_cast<uint32_t>(v));
        return std::fwrite(b, 4, 1, f) == 1;
    }
    // Label, length and text; true when every item was written.
    bool text(const char* label, const char* text) {
        // A null text is written with length 0, just like an empty one, and no terminator follows.
        // "COM" with the text "abc" takes 3 + 4 + 3 = 10 bytes.
        std::size_t n = text != nullptr ? std::strlen(text) : 0;
        bool ok = std::fwrite(label, 3, 1, f) == 1 && word(static_cast<int32_t>(n));
        if (ok && n > 0) ok = std::fwrite(text, 1, n, f) == n;
        return ok;
    }
    // Count and values; true when every item was written.
    bool values(const complexf* v, int n) {
        // With n equal to 0 just the count is written and v is not looked at, so it may be null.
        if (!word(n)) return false;
        for (int k = 0; k < n; ++k) {
            unsigned char b[8];
            put_be32(b, float_bits(v[k].re));
            put_be32(b + 4, float_bits(v[k].im));
            if (std::fwrite(b, 8, 1, f) != 1) return false;
        }
        return true;
    }
};

// Reads from a byte image of the file, every length and count checked
// against the bytes left.
struct Reader {
    // A reference, not a copy: the string must outlive the reader and stay unchanged.
    const std::string& bytes;
    // The position moves only after a check against left(), so it cannot pass the end and the
    // subtraction in left() cannot wrap.
    std::size_t at = 0;
    std::size_t left() const { return bytes.size() - at; }
    bool word(int32_t& v) {
        if (left() < 4) return false;
        v = static_cast<int32_t>(get_be32(reinterpret_cast<const unsigned char*>(bytes.data()) + at));
        at += 4;
        return true;
    }
    bool label(std::string& l) {
        if (left() < 3) return false;
        l = bytes.substr(at, 3);
        at += 3;
        return true;
    }
    // A text of length n; false when the file holds fewer bytes.
    bool text(int32_t n, std::string& t) {
        if (n < 0 || static_cast<std::size_t>(n) > left()) return false;
        t = bytes.substr(at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return true;
    }
    // A count and that many complex values.
    bool values(std::string& why, int32_t& n, complexf*& out) {
        out = nullptr;
        // Dividing the bytes left by 8, the size of one value, avoids an overflowing product and
        // bounds the allocation by the file's size: with 80 bytes left, a count of 11 is refused.
        if (!word(n) || n < 0 || static_cast<std::size_t>(n) > left() / 8) {
            why = "data";
            return false;
        }
        // A count of 0 is valid and leaves out null, so a null array alone does not mean failure.
        if (n == 0) return true;
        out = tvNewArray<complexf>(static_cast<std::size_t>(n));
        if (out == nullptr) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        for (int32_t k = 0; k < n; ++k) {
            out[k].re = bits_float(get_be32(p + 8 * k));
            out[k].im = bits_float(get_be32(p + 8 * k + 4));
        }
        at += static_cast<std::size_t>(n) * 8;
        return true;
    }
};

const char* kReadDataError = "ERROR: Problem reading data from UserData file. \n";
const char* kReadCommentError = "ERROR: Problem reading comment from UserData file. \n";

}  // namespace

// Returns 1 when the file is complete and 0 otherwise; a tree without user data gives 0 with no
// error set. The records are COM with the tree's comment, one UDC per list entry with text, values
// and index, and a closing UDM with the matrix. An entry's type and user number are not stored, so
// they come back as 0 and -1.
int dblWriteUserData(DBlist tree, const char* path) {
    if (tree == nullptr) {
        dblSetError(1, "ERROR: Null input tree in dblWriteUserData.\n");
        return 0;
    }
    UserDataStruct* ud = block_of(tree);
    if (ud == nullptr) return 0;
    if (path == nullptr) {
        dblSetError(1, "ERROR: No filename specified in dblWriteUserData.\n");
        return 0;
    }
    // Written beside an older file of the name, which it replaces only when
    // whole; a failure names the system's reason and leaves the older file.
    BesideFile file;
    int nerr = 0;
    if (!file.open(path, &nerr)) {
        clrmsg();
        dblSetError(1, (std::string("ERROR: Could not open UserData file ") + path + " (" +
                        std::strerror(file.reason()) + ")\n")
                           .c_str());
        return 0;
    }
    FILE* f = file.stream();
    Writer w{f};
    const char* comment_error = "ERROR: Problem writing comments to UserData file. \n";
    const char* data_error = "ERROR: Problem writing data to UserData file. \n";
    // Serves as flag and message at once: while it is null writing goes on, and the first failure
    // stops the later steps.
    const char* failure = nullptr;
    if (!w.text("COM", ud->comment)) failure = comment_error;
    for (DataComment* dc = ud->head; failure == nullptr && dc != nullptr; dc = dc->next) {
        if (!w.text("UDC", dc->comment)) failure = comment_error;
        else if (!w.values(dc->data, dc->data != nullptr ? dc->count : 0) || !w.word(dc->index))
            failure = data_error;
    }
    UserMatrix* m = ud->matrix;
    // This record is written even without a matrix, as an empty text and 0 rows, because the
    // reader needs one more record after the comments.
    if (failure == nullptr && !w.text("UDM", m != nullptr ? m->comment : nullptr)) failure = comment_error;
    if (failure == nullptr) {
        int rows = (m != nullptr && m->data != nullptr) ? m->rows : 0;
        if (!w.word(rows)) failure = data_error;
        for (int r = 0; failure == nullptr && r < rows; ++r) {
            // Gives values() a valid address for a null row, whose count of 0 keeps it from being
            // read.
            static const complexf none{0.0f, 0.0f};
            const complexf* row = m->data[r];
            int cols = row != nullptr ? m->columns : 0;
            if (!w.values(row != nullptr ? row : &none, cols)) failure = data_error;
        }
    }
    // What is still buffered is written by the commit: its failure is that
    // of the data.
    if (failure != nullptr) file.finish(&nerr);
    else if (!file.commit(&nerr)) failure = data_error;
    if (failure != nullptr) {
        clrmsg();
        std::string text(failure);
        // The system's reason goes before the sentence's full stop.
        size_t at = text.find_last_not_of(" \n");
        // Now at is where the reason goes in: before a closing full stop, or else just after the
        // last visible character.
        if (at != std::string::npos && text[at] != '.') ++at;
        if (file.reason() != 0 && at != std::string::npos)
            text.insert(at, std::string(" (") + std::strerror(file.reason()) + ")");
        dblSetError(1, text.c_str());
        file.discard();
        return 0;
    }
    return 1;
}

// Adds a file's content to the tree, or with a nonzero replace puts it in place of the present
// user data. Without replace, list entries are appended, while the tree's comment and the matrix
// are overwritten only if the file has them.
int dblReadUserData(DBlist tree, const char* path, int replace) {
    if (tree == nullptr) {
        dblSetError(1, "ERROR: Null CSS tree in dblReadUserData.\n");
        return 0;
    }
    if (path == nullptr) {
        dblSetError(1, "ERROR: No filename specified in dblReadUserData.\n");
        return 0;
    }
    FILE* f = fopenwithoutwaiting(path, "rb");
    if (f == nullptr) {
        dblSetError(1, (std::string("ERROR: Could not open UserData file ") + path + "\n").c_str());
        return 0;
    }
    std::string bytes;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    std::fclose(f);

    // The whole file is checked before the tree is touched, so a damaged
    // file leaves the tree as it was.
    struct Comment {
        std::string text;
        complexf* data = nullptr;
        int32_t count = 0;
        int32_t index = 0;
    };
    Reader in{bytes};
    std::string label, text, why, tree_text, matrix_text;
    std::vector<Comment> comments;
    std::vector<complexf*> rows;
    int32_t columns = 0;
    int32_t n = 0;
    const char* failure = nullptr;
    // Frees the arrays read so far. It is needed on success too, because the setters take copies.
    auto release = [&] {
        for (Comment& c : comments) tvFree(c.data);
        for (complexf* r : rows) tvFree(r);
    };
    // The first record is taken as the tree's comment by its position; its label is read but not
    // compared.
    if (!in.label(label) || !in.word(n)) failure = kReadDataError;
    else if (!in.text(n, tree_text)) failure = kReadCommentError;
    // Reads records until UDM or an unfamiliar label. Running out of bytes before either is an
    // error, so a file cut off after a whole UDC record is still noticed.
    while (failure == nullptr) {
        if (!in.label(label) || !in.word(n)) {
            failure = kReadDataError;
            break;
        }
        if (label == "UDC") {
            Comment c;
            if (!in.text(n, c.text)) {
                failure = kReadCommentError;
                break;
            }
            if (!in.values(why, c.count, c.data) || !in.word(c.index)) {
                // This array is not in comments yet, so release would miss it.
                tvFree(c.data);
                failure = kReadDataError;
                break;
            }
            comments.push_back(std::move(c));
        } else if (label == "UDM") {
            if (!in.text(n, matrix_text)) {
                failure = kReadCommentError;
                break;
            }
            int32_t nrows = 0;
            // A row takes at least the 4 bytes of its count, so 12 bytes left allow no more than 3
            // rows; a damaged count cannot start a long loop.
            if (!in.word(nrows) || nrows < 0 || static_cast<std::size_t>(nrows) > in.left() / 4) {
                failure = kReadDataError;
                break;
            }
            for (int32_t r = 0; r < nrows && failure == nullptr; ++r) {
                int32_t cols = 0;
                complexf* values = nullptr;
                if (!in.values(why, cols, values)) failure = kReadDataError;
                else if (r > 0 && cols != columns) failure = kReadDataError;  // a ragged matrix
                // The row is stored even when its length has just been refused, so that release
                // frees it.
                if (values != nullptr) rows.push_back(values);
                columns = cols;
            }
            break;
        } else {
            break;
        }
    }
    if (failure != nullptr) {
        release();
        dblSetError(1, failure);
        return 0;
    }

    // The old data goes only now, when nothing in the file can fail any more; a null block is made
    // anew by the first setter.
    if (replace != 0) dblDestroyUserDataStruc(tree);
    if (!tree_text.empty()) dblSetUserDataComment(tree, tree_text.c_str());
    for (Comment& c : comments) {
        // If memory runs out the handle is null, and the setters below ignore a null handle.
        DBdataComm dc = dblCreateDataComment(tree);
        if (!c.text.empty()) dblSetUserDataComComment(dc, c.text.c_str());
        if (c.data != nullptr) dblSetUserDataComData(dc, c.data, c.count);
        dblSetDCIndex(dc, c.index);
    }
    if (!matrix_text.empty()) dblSetUserDataMatrixComment(tree, matrix_text.c_str());
    // Rows without values were not collected, so a matrix with 0 columns leaves the tree's matrix
    // data alone.
    if (!rows.empty() && columns > 0)
        dblSetUserDataMatrixData(tree, static_cast<int>(rows.size()), columns, rows.data());
    release();
    return 1;
}

}  // namespace keb
