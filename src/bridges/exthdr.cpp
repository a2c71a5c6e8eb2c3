/*
 * Lets external commands read and change header fields by name, from C and from Fortran, and moves
 * samples between the record's separate arrays and two dense blocks. A name is looked up in the
 * table of its kind, and its position there gives the byte offset into the record. The Fortran
 * functions find a file by its position in the shared indata, cut a word out of the text and call
 * the C functions. setup_data empties the record's arrays into the blocks; retrieve_data puts new
 * arrays back and releases the blocks. Headers stay in the record in between, so changes to them
 * count when the arrays are rebuilt.
 */
#include "bridges/exthdr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridges/extblocks.h"

namespace keb {

namespace {

// The lower-case names of the record's fields, one table per kind; entry i
// names the i-th field of that kind. They are the names user code passes,
// apart from the program's upper-case tables.
const char* const kfnames[MFHDR] = {
    "delta",    "depmin",   "depmax",   "scale",    "odelta",   "b",      "e",      "o",      "a",     "fmt",
    "t0",       "t1",       "t2",       "t3",       "t4",       "t5",     "t6",     "t7",     "t8",    "t9",
    "f",        "resp0",    "resp1",    "resp2",    "resp3",    "resp4",  "resp5",  "resp6",  "resp7", "resp8",
    "resp9",    "stla",     "stlo",     "stel",     "stdp",     "evla",   "evlo",   "evel",   "evdp",  "mag",
    "user0",    "user1",    "user2",    "user3",    "user4",    "user5",  "user6",  "user7",  "user8", "user9",
    "dist",     "az",       "baz",      "gcarc",    "sb",       "sdelta", "depmen", "cmpaz",  "cmpinc",
    "xminimum", "xmaximum", "yminimum", "ymaximum", "adjtm",    "fhdr65", "fhdr66", "fhdr67", "fhdr68",
    "fhdr69",   "fhdr70"};
// An entry's position is its address: npts is entry 9, so it is read at byte 280 + 4 * 9 = 316.
// Moving an entry would point its name at another field.
const char* const knnames[MNHDR] = {"nzyear", "nzjday", "nzhour", "nzmin", "nzsec", "nzmsec", "nvhdr", "norid",
                                    "nevid",  "npts",   "nsnpts", "nwfid", "nxsize", "nysize", "nhdr15"};
const char* const kinames[MIHDR] = {"iftype", "idep",    "iztype",  "ihdr4",   "iinst",   "istreg", "ievreg",
                                    "ievtyp", "iqual",   "isynth",  "imagtyp", "imagsrc", "ihdr13", "ihdr14",
                                    "ihdr15", "ihdr16",  "ihdr17",  "ihdr18",  "ihdr19",  "ihdr20"};
const char* const klnames[MLHDR] = {"leven", "lpspol", "lovrok", "lcalda", "lhdr5"};
// Slot 2 (" ") is the second half of kevnm.
const char* const kknames[MKHDR] = {"kstnm", "kevnm", " ",      "khole",  "ko",     "ka",     "kt0",    "kt1",
                                    "kt2",   "kt3",   "kt4",    "kt5",    "kt6",    "kt7",    "kt8",    "kt9",
                                    "kf",    "kuser0", "kuser1", "kuser2", "kcmpnm", "knetwk", "kdatrd", "kinst"};

// Where the tables point into the record.
constexpr std::size_t FOFF = 0, NOFF = 280, IOFF = 340, LOFF = 420, KOFF = 440, KSLOT = 9;
// The look-ups use plain offsets, so these checks tie them to the struct: 70 floats end at 280,
// then 15, 20 and 5 four-byte fields end at 340, 420 and 440, and 24 text slots of 9 bytes end the
// record at 656. They test the struct only, not the order of names in the tables.
static_assert(offsetof(KEBheader, delta) == FOFF + 4 * 0);
static_assert(offsetof(KEBheader, ymaximum) == FOFF + 4 * 62);
static_assert(offsetof(KEBheader, unused6) == FOFF + 4 * 63);  // "adjtm"
static_assert(offsetof(KEBheader, nzyear) == NOFF && offsetof(KEBheader, npts) == NOFF + 4 * 9);
static_assert(offsetof(KEBheader, iftype) == IOFF && offsetof(KEBheader, imagsrc) == IOFF + 4 * 11);
static_assert(offsetof(KEBheader, leven) == LOFF && offsetof(KEBheader, lpspol) == LOFF + 4);
static_assert(offsetof(KEBheader, kstnm) == KOFF && offsetof(KEBheader, kevnm) == KOFF + KSLOT);
static_assert(offsetof(KEBheader, khole) == KOFF + 3 * KSLOT && offsetof(KEBheader, kinst) == KOFF + 23 * KSLOT);
static_assert(sizeof(KEBheader) == KOFF + MKHDR * KSLOT);

// 0-based position of name in a table, or -1.
int find(const char* const* table, int count, const char* name) {
    // A null name counts as unknown and never reaches strcmp. The match is exact: "npts" is found,
    // "NPTS" and "npts " are not.
    if (name == nullptr) return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i], name) == 0) return i;
    return -1;
}

unsigned char* bytes(KEBheader* hdr) { return reinterpret_cast<unsigned char*>(hdr); }

// Field i of a 4-byte kind starting at off (copied, as the record is bytes).
template <typename T>
T load(KEBheader* hdr, std::size_t off, int i) {
    // The stride is fixed at 4 bytes, so T has to be a 4-byte type.
    T v;
    std::memcpy(&v, bytes(hdr) + off + 4 * static_cast<std::size_t>(i), sizeof v);
    return v;
}
template <typename T>
void store(KEBheader* hdr, std::size_t off, int i, T v) {
    std::memcpy(bytes(hdr) + off + 4 * static_cast<std::size_t>(i), &v, sizeof v);
}

// Shared by getnhdr, getehdr and getlhdr, which differ in table, offset and the value handed back
// for an unknown name. hdr is used without a test and must not be null.
int getint(const char* const* table, int count, std::size_t off, KEBheader* hdr, const char* name, int* flag,
           int undefined) {
    *flag = 0;
    int i = find(table, count, name);
    if (i < 0) {
        *flag = 1;
        return undefined;
    }
    return load<int32_t>(hdr, off, i);
}

// An unknown name sets *flag to 1 and leaves the record as it was.
void setint(const char* const* table, int count, std::size_t off, KEBheader* hdr, const char* name, int value,
            int* flag) {
    *flag = 0;
    int i = find(table, count, name);
    if (i < 0) {
        *flag = 1;
        return;
    }
    store<int32_t>(hdr, off, i, value);
}

// The header at 1-based position pos of indata, or null.
KEBheader* fortran_header(const int* pos) {
    // The pointers are tested before they are used, so the order matters. With nfiles 3, positions
    // 1 to 3 give hdrs[0] to hdrs[2]; 0 and 4 give null, which the callers report as flag 1, just
    // like a null entry in hdrs.
    if (indata == nullptr || pos == nullptr || *pos < 1 || *pos > indata->nfiles || indata->hdrs == nullptr)
        return nullptr;
    return indata->hdrs[*pos - 1];
}

// The first word of a Fortran text, at most capacity characters.
template <std::size_t N>
void fortran_word(const char* text, std::size_t len, char (&word)[N]) {
    // getfield takes the capacity from where the NUL stands in its destination, so the word must
    // be filled with other characters first. In word[9] the NUL at index 8 leaves room for 8
    // characters, the length of the longest names, such as "xminimum".
    std::memset(word, ' ', N - 1);
    word[N - 1] = '\0';
    // Clamped before the cast, because a length above 0x7fffffff does not fit an int.
    getfield(text, static_cast<int>(len > 0x7fffffff ? 0x7fffffff : len), word);
}

// Returns 1 so that a caller can report and leave in one statement. The flush puts the message out
// at once, even if the process later ends abnormally.
int fail(const char* message) {
    std::printf("%s\n", message);
    std::fflush(stdout);
    return 1;
}

}  // namespace

extern "C" {

// Inside extern "C" the linker name carries no namespace, so user code can refer to it as plain
// indata. It has to point at the record in use before a Fortran function is called; while it is
// null they only set flag 1.
ext_files* indata = nullptr;

// Test *flag and not the value: an unknown name gives -12345 with flag 1, while a field still at
// makehdr's default gives the same number with flag 0.
float getfhdr(KEBheader* hdr, const char* name, int* flag) {
    *flag = 0;
    int i = find(kfnames, MFHDR, name);
    if (i < 0) {
        *flag = 1;
        return -12345.0f;
    }
    return load<float>(hdr, FOFF, i);
}

int getnhdr(KEBheader* hdr, const char* name, int* flag) {
    return getint(knnames, MNHDR, NOFF, hdr, name, flag, -12345);
}

int getehdr(KEBheader* hdr, const char* name, int* flag) {
    return getint(kinames, MIHDR, IOFF, hdr, name, flag, -12345);
}

// An unknown name gives 0, which a false field also holds, so only *flag tells them apart.
int getlhdr(KEBheader* hdr, const char* name, int* flag) { return getint(klnames, MLHDR, LOFF, hdr, name, flag, 0); }

// Returns a pointer into the record, not a copy: it lasts as long as the header, and writing
// through it changes the field.
char* getahdr(KEBheader* hdr, const char* name, int* flag) {
    *flag = 0;
    int i = find(kknames, MKHDR, name);
    if (i < 0) {
        *flag = 1;
        return nullptr;
    }
    return reinterpret_cast<char*>(bytes(hdr) + KOFF + KSLOT * static_cast<std::size_t>(i));
}

// The double is rounded to float, so 0.1 is kept as about 0.100000001.
void setfhdr(KEBheader* hdr, const char* name, double value, int* flag) {
    *flag = 0;
    int i = find(kfnames, MFHDR, name);
    if (i < 0) {
        *flag = 1;
        return;
    }
    store<float>(hdr, FOFF, i, static_cast<float>(value));
}

void setnhdr(KEBheader* hdr, const char* name, int value, int* flag) {
    setint(knnames, MNHDR, NOFF, hdr, name, value, flag);
}

void setehdr(KEBheader* hdr, const char* name, int value, int* flag) {
    setint(kinames, MIHDR, IOFF, hdr, name, value, flag);
}

void setlhdr(KEBheader* hdr, const char* name, int value, int* flag) {
    setint(klnames, MLHDR, LOFF, hdr, name, value, flag);
}

// Writes the text padded with blanks to the full width, then a NUL: "ABC" in kstnm becomes ABC,
// five blanks and the NUL. Longer text is cut, and null text blanks the field.
void setahdr(KEBheader* hdr, const char* name, const char* text, int* flag) {
    char* slot = getahdr(hdr, name, flag);
    if (slot == nullptr) return;
    // kevnm fills both of its slots: 17 characters and the NUL.
    const std::size_t width = slot == hdr->kevnm ? 2 * KSLOT - 1 : KSLOT - 1;
    // strnlen looks at no more than width characters, so a text at least that long needs no NUL.
    std::size_t n = text != nullptr ? strnlen(text, width) : 0;
    if (n > 0) std::memcpy(slot, text, n);
    std::memset(slot + n, ' ', width - n);
    slot[width] = '\0';
}

// Null means that extalloc failed. Without src, npts stays at -12345 and the caller has to set it,
// since setup_data and retrieve_data refuse a negative NPTS.
KEBheader* makehdr(const KEBheader* src) {
    auto* hdr = static_cast<KEBheader*>(extalloc(sizeof(KEBheader)));
    if (hdr == nullptr) return nullptr;
    if (src != nullptr) {
        std::memcpy(hdr, src, sizeof(KEBheader));
        return hdr;
    }
    for (int i = 0; i < MFHDR; ++i) store<float>(hdr, FOFF, i, -12345.0f);
    for (int i = 0; i < MNHDR; ++i) store<int32_t>(hdr, NOFF, i, -12345);
    for (int i = 0; i < MIHDR; ++i) store<int32_t>(hdr, IOFF, i, -12345);
    for (int i = 0; i < MLHDR; ++i) store<int32_t>(hdr, LOFF, i, 0);
    // Nine bytes take the literal's eight characters and its NUL, filling one slot exactly.
    for (int i = 0; i < MKHDR; ++i) std::memcpy(bytes(hdr) + KOFF + KSLOT * static_cast<std::size_t>(i), "-12345  ", 9);
    // The event name reads as one text across its two slots.
    std::memcpy(hdr->kevnm, "-12345  -12345  \0", 18);
    // These defaults must follow the loops above, which would overwrite them. lpspol and lhdr5
    // stay 0.
    hdr->nvhdr = 6;
    hdr->leven = 1;
    hdr->lovrok = 1;
    hdr->lcalda = 1;
    hdr->iftype = 1;  // ITIME
    return hdr;
}

// Copies the first blank-delimited word of src. dst is output and limit at once: its NUL on entry
// marks the capacity, and a shorter word moves that NUL forward, so dst must be refilled before it
// is used again. "  npts  " gives "npts"; a blank src gives an empty string.
void getfield(const char* src, int len, char* dst) {
    int i = 0;
    while (i < len && src[i] == ' ') ++i;
    int k = 0;
    while (i < len && src[i] != ' ' && src[i] != '\0' && dst[k] != '\0') dst[k++] = src[i++];
    dst[k] = '\0';
}

// namelen is the text length that Fortran compilers such as gfortran pass by value after the
// declared arguments, as Fortran text has no NUL. On flag 1 the caller's value keeps what it held;
// the other fget functions do the same.
void fgetfhdr_(const int* pos, const char* name, float* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    float v = getfhdr(h, word, flag);
    if (*flag == 0) *value = v;
}

void fgetnhdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    int v = getnhdr(h, word, flag);
    if (*flag == 0) *value = v;
}

void fgetehdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    int v = getehdr(h, word, flag);
    if (*flag == 0) *value = v;
}

void fgetlhdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    int v = getlhdr(h, word, flag);
    if (*flag == 0) *value = v;
}

void fgetahdr_(const int* pos, const char* name, char* value, int* flag, size_t namelen, size_t valuelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    const char* slot = getahdr(h, word, flag);
    if (slot == nullptr) return;
    // The slot's text and one blank, never beyond the Fortran text.
    std::size_t limit = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(h) + sizeof(KEBheader) -
                                                 reinterpret_cast<const unsigned char*>(slot));
    // A slot without a NUL would run on into its neighbours, so the search stops at the record's
    // end. "ABC" padded to 8 in kstnm, read into 16 characters, fills 8, makes the ninth a blank
    // and leaves the last 7 alone.
    std::size_t n = strnlen(slot, limit);
    if (n > valuelen) n = valuelen;
    std::memcpy(value, slot, n);
    if (n < valuelen) value[n] = ' ';
}

void fsetfhdr_(const int* pos, const char* name, const float* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    setfhdr(h, word, *value, flag);
}

void fsetnhdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    setnhdr(h, word, *value, flag);
}

void fsetehdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    setehdr(h, word, *value, flag);
}

void fsetlhdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    setlhdr(h, word, *value, flag);
}

// Only the first word of value is kept: "NEW YORK" stores "NEW". text has room for 17 characters,
// the width of kevnm; setahdr cuts it to 8 for the other fields.
void fsetahdr_(const int* pos, const char* name, const char* value, int* flag, size_t namelen, size_t valuelen) {
    KEBheader* h = fortran_header(pos);
    if (h == nullptr) {
        *flag = 1;
        return;
    }
    char word[9];
    fortran_word(name, namelen, word);
    char text[18];
    fortran_word(value, valuelen, text);
    setahdr(h, word, text, flag);
}

// File i starts at i * maxlen in both blocks, which Fortran sees as an array (maxlen, nfiles).
// Files of 100 and 150 samples give maxlen 150 and blocks of 300 floats; the second starts at 150
// and the first is padded with 50 zeros. On failure the outputs are not set and the record keeps
// its arrays.
int setup_data(ext_files** files, float** y, float** x, int* nfiles, int* maxlen) {
    ext_files* rec = *files;
    const int count = rec->nfiles > 0 ? rec->nfiles : 0;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        KEBheader* h = rec->hdrs[i];
        int flag = 0;
        int n = h != nullptr ? getnhdr(h, "npts", &flag) : 0;
        if (h == nullptr || flag != 0) return fail("Error accessing input headers");
        if (n > longest) longest = n;
    }
    const std::size_t total = static_cast<std::size_t>(count) * static_cast<std::size_t>(longest);
    // At least one float is asked for, so a record without samples still yields real blocks. If
    // total is too large this product wraps, but fits is then false and it is not used.
    const std::size_t bytes = (total > 0 ? total : 1) * sizeof(float);
    const bool fits = total <= SIZE_MAX / sizeof(float);
    float* yb = fits ? static_cast<float*>(extalloc(bytes)) : nullptr;
    float* xb = fits ? static_cast<float*>(extalloc(bytes)) : nullptr;
    if (yb == nullptr || xb == nullptr) {
        extfree(yb);
        extfree(xb);
        return fail("Error allocating storage for x and y data");
    }
    std::memset(yb, 0, bytes);
    std::memset(xb, 0, bytes);
    for (int i = 0; i < count; ++i) {
        KEBheader* h = rec->hdrs[i];
        int flag = 0;
        int n = getnhdr(h, "npts", &flag);
        // A negative NPTS passes the first loop, where longest starts at 0, and is caught here
        // before it becomes a size.
        if (flag != 0 || n < 0) {
            extfree(yb);
            extfree(xb);
            return fail("Error getting NPTS field from input header");
        }
        // The second component as READ decides it, by the file's type: a
        // spectrum's and an unevenly spaced file's.
        const bool two = extcomponents(h) == 2;
        float* ys = yb + static_cast<std::size_t>(i) * static_cast<std::size_t>(longest);
        float* xs = xb + static_cast<std::size_t>(i) * static_cast<std::size_t>(longest);
        // No more is read than an array holds: an NPTS raised above it
        // (before the Fortran code lengthens the file) reads as zeros past
        // its end. The blocks were zero-filled: the X stretch of an evenly
        // spaced file and the padding stay 0.0. An array in a block whose
        // length KEB cannot know is refused.
        const float* ya = n > 0 ? rec->ydata[i] : nullptr;
        const float* xa = two && n > 0 && rec->xdata != nullptr ? rec->xdata[i] : nullptr;
        std::size_t yheld = 0, xheld = 0;
        if ((ya != nullptr && !extblockbytes(ya, &yheld)) || (xa != nullptr && !extblockbytes(xa, &xheld))) {
            extfree(yb);
            extfree(xb);
            return fail("Error: input data array in a block of unknown length");
        }
        const std::size_t want = static_cast<std::size_t>(n);
        // A block of 400 bytes holds 100 floats: with NPTS 200, 100 are copied and the rest stay
        // zero; with NPTS 50, only 50 are copied.
        if (ya != nullptr) std::memcpy(ys, ya, std::min(want, yheld / sizeof(float)) * 4);
        if (xa != nullptr) std::memcpy(xs, xa, std::min(want, xheld / sizeof(float)) * 4);
    }
    // The arrays are let go of: a block of KEB's own (a row's array put in
    // the record) stays its holder's.
    for (int i = 0; i < count; ++i) {
        // Runs only after every file has been copied, so that a failure above leaves the record
        // whole. The null pointers keep the old arrays from being used or released again.
        extrelease(rec->ydata[i]);
        rec->ydata[i] = nullptr;
        if (rec->xdata != nullptr) {
            extrelease(rec->xdata[i]);
            rec->xdata[i] = nullptr;
        }
    }
    *y = yb;
    *x = xb;
    *nfiles = count;
    *maxlen = longest;
    return 0;
}

// Puts a blank after each word: "cmd" and "ab" become "cmd ab " with length 7. The text ends in a
// blank and no NUL, so it must be used with *length. It comes from malloc and passes to the
// caller.
int setup_args(int argc, char** argv, char** text, int* length) {
    std::size_t total = 0;
    for (int i = 0; i < argc; ++i) total += std::strlen(argv[i]) + 1;
    // The extra byte makes the request at least 1 even without words, so null can only mean
    // failure.
    char* joined = static_cast<char*>(std::malloc(total + 1));
    if (joined == nullptr) return fail("Error allocating storage for the arguments");
    std::size_t k = 0;
    for (int i = 0; i < argc; ++i) {
        std::size_t n = std::strlen(argv[i]);
        std::memcpy(joined + k, argv[i], n);
        k += n;
        joined[k++] = ' ';
    }
    joined[k] = ' ';
    *text = joined;
    *length = static_cast<int>(total);
    return 0;
}

// Takes over y and x: they are released on failure too and must not be used afterwards. nfiles and
// maxlen have to be the values setup_data gave, as maxlen fixes where each file starts. After a
// failure the files before the failing one already have their new arrays.
int retrieve_data(ext_files** files, float* y, float* x, int nfiles, int maxlen) {
    ext_files* rec = *files;
    int status = 0;
    for (int i = 0; i < nfiles && i < rec->nfiles; ++i) {
        KEBheader* h = rec->hdrs[i];
        int flag = 0;
        int n = h != nullptr ? getnhdr(h, "npts", &flag) : 0;
        if (h == nullptr || flag != 0) {
            // Leaves the loop instead of returning, so that the blocks are still released below.
            status = fail("Error getting NPTS field from output header");
            break;
        }
        // The blocks hold maxlen values per file: no more can come back.
        if (n < 0 || n > maxlen) {
            status = fail("Error: NPTS of output header outside the data blocks");
            break;
        }
        // Taken from the header as it now stands: a file turned into a spectrum gets an X array,
        // and one made evenly spaced gets a null one.
        const bool two = extcomponents(h) == 2;
        // A file of no samples still gets a 4-byte block, so its array pointer is not null.
        float* ya = static_cast<float*>(extalloc(n > 0 ? static_cast<std::size_t>(n) * 4 : 4));
        if (ya == nullptr) {
            status = fail("Error allocating output ydata");
            break;
        }
        float* xa = nullptr;
        if (two) {
            xa = static_cast<float*>(extalloc(n > 0 ? static_cast<std::size_t>(n) * 4 : 4));
            if (xa == nullptr) {
                // ya is not yet in the record, so nothing else would release it.
                extfree(ya);
                status = fail("Error allocating output xdata");
                break;
            }
        }
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(maxlen);
        if (n > 0) {
            std::memcpy(ya, y + at, static_cast<std::size_t>(n) * 4);
            if (xa != nullptr) std::memcpy(xa, x + at, static_cast<std::size_t>(n) * 4);
        }
        // The old array goes only once its replacement is filled, so a failed allocation never
        // costs the record an array.
        extrelease(rec->ydata[i]);
        rec->ydata[i] = ya;
        if (rec->xdata != nullptr) {
            extrelease(rec->xdata[i]);
            rec->xdata[i] = xa;
        } else {
            // Without an xdata table the record has no place for an X array, so it is released
            // here.
            extfree(xa);
        }
    }
    extfree(y);
    extfree(x);
    return status;
}

}  // extern "C"

}  // namespace keb
