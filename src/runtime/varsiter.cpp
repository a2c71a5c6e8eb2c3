/*
 * Walks vars lists held as runs of 32-bit words and, separately, files open FILE pointers under
 * pairs of names. Opening a list records its node in iternode, and the readers then step a
 * caller-held position from entry to entry, so a position has meaning just while its own list is
 * the open one. Loading with sub-lists recurses through the same open and step routines and points
 * iternode back at its own list before each step. The file table shares no state with the walking;
 * its lookups go through a two-slot memory of found rows that tablegen invalidates.
 */
#include "runtime/varsiter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/varsintern.h"

namespace keb {

using namespace varsintern;

t_cmgetvlist cmgetvlist;
t_kmgetvlist kmgetvlist;
t_varsfile vfilelist = {0, 0, {}};

namespace {

constexpr int FILEROWS = 10;
constexpr int FILEGROW = 5;

// The list that initvlist opened last; the cursors of nextvlist and
// encodeventry are positions in it.
int iternode = 0;

// Opens a list for iteration; the cursor after its own entry, or -1.
int openlist(int node) {
    t_vdesc own;
    if (node == 0 || !entryat(node, 0, &own)) return -1;
    iternode = node;
    return own.desclength + own.namelength;
}

// Cuts the text to the size - 1 characters that fit before the field's closing NUL; a field
// without any size is left alone.
void fieldcopy(char* field, int size, const char* text, size_t n) {
    if (size < 1) return;
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    setfield(field, size, std::string_view(text, n));
}

// Places one value's text at column m (1-based) of a text of L columns when
// it fits; otherwise "..." ends the listing.
bool place(char* text, int L, int* m, const char* value, int n) {
    if (*m + n + 4 <= L) {
        std::memcpy(text + *m - 1, value, static_cast<size_t>(n));
        *m += n + 2;
        return true;
    }
    if (*m + 2 <= L) std::memcpy(text + *m - 1, "...", 3);
    return false;
}

// A number formatted into a field of `width` characters, left-justified;
// "BADINPUT" when it needs more room.
int formatted(char* out, int width, const char* format, double value) {
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0 || n > width) n = std::snprintf(buf, sizeof buf, "%-*s", width, "BADINPUT");
    std::memcpy(out, buf, static_cast<size_t>(width));
    out[width] = '\0';
    ljust(out, width + 1);
    return indexb(out, width + 1);
}

void loadlevel(const std::string& base, const std::string& sub, bool all, int* nerr);

}  // namespace

void initvlist(const char* name, int namesize, int* cursor, int* nerr) {
    *nerr = 0;
    *cursor = 0;
    std::string lname = fieldstr(name, namesize);
    int node = lookup(barename(lname), true, false);
    int c = openlist(node);
    if (c < 0) {
        *nerr = 1203;
        setmsg("ERROR", *nerr);
        apcmsg(lname);
        return;
    }
    *cursor = c;
}

// Passes over entries of other types without reporting them. At the end the cursor is left on the
// end entry, so a further call gives 0 again. Name lengths are counted in words, hence the factor
// 4 for characters.
int nextvlist(int* cursor, char* name, int namesize) {
    t_vdesc d;
    long pos = *cursor;
    while (entryat(iternode, pos, &d) && d.valuetype != VALUENIL) {
        if (d.valuetype == VALUELIST) {
            const char* chars = reinterpret_cast<const char*>(vlistwords(iternode) + pos + d.desclength);
            fieldcopy(name, namesize, chars, static_cast<size_t>(d.namelength) * 4);
            *cursor = static_cast<int>(pos + entrywords(d));
            return 1;
        }
        pos += entrywords(d);
    }
    *cursor = static_cast<int>(pos);
    fieldcopy(name, namesize, "ENDLIST", 7);
    return 0;
}

namespace {

// Loads one list, then calls itself for each type-1 entry with this list's absolute name as the
// base. An error from any depth stays in nerr and ends the loops above it. As a side effect
// iternode changes, so a walk the caller had under way must reopen its list.
void loadlevel(const std::string& base, const std::string& sub, bool all, int* nerr) {
    *nerr = 0;
    int node = lookup(barename(base), true, true);
    if (node == 0) {
        *nerr = 1203;
        setmsg("ERROR", *nerr);
        apcmsg(base);
        return;
    }
    // The name is rebuilt from the node found, so a relative base becomes absolute and still names
    // the same list in the deeper calls.
    std::string full(1, kmvars.vabsflag);
    full += nodename(node);
    if (!sub.empty()) full += kmvars.vlistdelim + sub;
    int fnode = lookup(barename(full), true, true);
    int cursor = openlist(fnode);
    if (cursor < 0) {
        *nerr = 1203;
        setmsg("ERROR", *nerr);
        apcmsg(full);
        return;
    }
    if (!all) return;
    // The list itself is already in memory here; the depth limit stops the walk of its entries.
    // Levels 1 to 10 can be in progress, and an eleventh nested call gets 1212 even when its list
    // has no sub-lists.
    if (cmgetvlist.nlevelsgt >= MAXGETVLEVELS) {
        *nerr = 1212;
        setmsg("ERROR", *nerr);
        apcmsg(full);
        return;
    }
    int level = ++cmgetvlist.nlevelsgt;
    cmgetvlist.indexsave[level] = cursor;
    setfield(kmgetvlist.sublistnames[level], MAXCVNAME + 2, full);
    for (;;) {
        // The walk of this level's own list resumes where it stopped; a
        // deeper level may have opened another list meanwhile.
        int lnode = findnode(barename(full));
        if (lnode == 0) {
            *nerr = 1203;
            setmsg("ERROR", *nerr);
            apcmsg(full);
            break;
        }
        iternode = lnode;
        char entry[MAXVENAME + 1];
        int c = cmgetvlist.indexsave[level];
        if (!nextvlist(&c, entry, MAXVENAME + 1)) break;
        // Saved before the recursion, so that the next round goes on after this entry.
        cmgetvlist.indexsave[level] = c;
        loadlevel(full, fieldstr(entry, MAXVENAME + 1), true, nerr);
        if (*nerr != 0) break;
    }
    // Reached from every way out of the loop, failures included, so the depth returns to what it
    // was before this level and a later load starts with the full stack.
    --cmgetvlist.nlevelsgt;
}

}  // namespace

void getvlist(const char* base, int basesize, const char* sublist, int subsize, const char* mode,
              int* nerr) {
    bool all = mode != nullptr && (mode[0] == 'A' || mode[0] == 'a');
    loadlevel(fieldstr(base, basesize), fieldstr(sublist, subsize), all, nerr);
}

void getvlist2(const char* base, int basesize, const char* sublist, int subsize, const char* mode,
               int* nerr) {
    getvlist(base, basesize, sublist, subsize, mode, nerr);
}

// Scalars are written out one by one until the text is full; strings are copied as far as they
// fit, and the remaining types show just their type's name. A cut listing still counts as success,
// and the cursor moves by the whole entry however much was shown.
int encodeventry(int* cursor, char* name, int namesize, char* text, int textsize) {
    t_vdesc d;
    long pos = *cursor;
    if (!entryat(iternode, pos, &d) || d.valuetype == VALUENIL) {
        fieldcopy(name, namesize, "WARNING", 7);
        fieldcopy(text, textsize, "END OF VARS LIST", 16);
        return 0;
    }
    const uint32_t* w = vlistwords(iternode);
    fieldcopy(name, namesize, reinterpret_cast<const char*>(w + pos + d.desclength),
              static_cast<size_t>(d.namelength) * 4);
    // Blanks the text first, since the values are then copied into it at columns and the gaps
    // between them are never written.
    fieldcopy(text, textsize, "", 0);
    const uint32_t* value = w + pos + d.desclength + d.namelength;
    const long count = d.valuelength;
    int L = textsize - 1;
    int m = 1;
    int result = 1;
    auto label = [&](const char* s) { fieldcopy(text, textsize, s, std::strlen(s)); };
    switch (d.valuetype) {
        case VALUELIST: label("LIST"); break;
        case VALUEDATABLOCK: label("DATA BLOCK"); break;
        case VALUEUINTEGER: label("UNSIGNED INTEGER"); break;
        case VALUESHORT: label("SHORT INTEGER"); break;
        case VALUEUSHORT: label("UNSIGNED SHORT INTEGER"); break;
        case VALUEBYTE: label("BYTE"); break;
        case VALUEUBYTE: label("UNSIGNED BYTE"); break;
        case VALUECOMPLEX: label("COMPLEX REAL"); break;
        case VALUEDCOMPLEX: label("DOUBLE PRECISION COMPLEX REAL"); break;
        case VALUESTRING:
        case VALUECHAR:
            fieldcopy(text, textsize, reinterpret_cast<const char*>(value),
                      static_cast<size_t>(count) * 4);
            break;
        case VALUEINTEGER:
            for (long i = 0; i < count; ++i) {
                char field[18];
                int v;
                // The value is copied out of its word rather than read through a cast pointer,
                // which the aliasing rules would not allow; a double may also start on a word that
                // is not aligned for it.
                std::memcpy(&v, value + i, 4);
                cnvita(v, field, 18);
                ljust(field, 18);
                // This leaves the loop over the values, not the switch; the cursor is still
                // advanced below.
                if (!place(text, L, &m, field, indexb(field, 18))) break;
            }
            break;
        case VALUEREAL:
            for (long i = 0; i < count; ++i) {
                char field[17];
                float v;
                std::memcpy(&v, value + i, 4);
                int n = formatted(field, 16, "%16.5f", v);
                if (!place(text, L, &m, field, n)) break;
            }
            break;
        case VALUEDOUBLE:
            // A double takes two words and count is in words: with 5 words, i = 0 and 1 pass (1 <
            // 5, 3 < 5) and i = 2 stops (5 < 5), so an odd word at the end is not read.
            for (long i = 0; 2 * i + 1 < count; ++i) {
                char field[26];
                double v;
                std::memcpy(&v, value + 2 * i, 8);
                int n = formatted(field, 25, "%24.5f", v);
                if (!place(text, L, &m, field, n)) break;
            }
            break;
        case VALUELOGICAL:
            for (long i = 0; i < count; ++i) {
                const char* word = value[i] != 0 ? "TRUE" : "FALSE";
                if (!place(text, L, &m, word, static_cast<int>(std::strlen(word)))) break;
            }
            break;
        default:
            label("UNKNOWN VARS TYPE");
            result = 0;
            break;
    }
    *cursor = static_cast<int>(pos + entrywords(d));
    return result;
}

namespace {
// Advances each time the open-file table is made anew, the only time its
// rows are taken away.
unsigned long tablegen = 1;
}  // namespace

// The new rows are reserved before the table is touched, so when memory runs out the old table
// stays whole. The count has then advanced all the same, which costs no more than a fresh search
// for each remembered row.
bool inivfilelist() {
    ++tablegen;
    try {
        std::vector<varsfile> rows;
        rows.reserve(FILEROWS);
        vfilelist.filelist = std::move(rows);
        vfilelist.nallocated = FILEROWS;
        vfilelist.nentries = 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// Keeps trailing blanks, so "AB" and "AB " are different keys; a null or sizeless field gives the
// empty name.
std::string wholetext(const char* field, int size) {
    if (field == nullptr || size < 1) return std::string();
    return std::string(field, strnlen(field, static_cast<size_t>(size)));
}

// The pointer holds until a row is added, which may move the vector's storage.
varsfile* findrow(const std::string& list, const std::string& variable) {
    for (int i = 0; i < vfilelist.nentries; ++i) {
        varsfile& row = vfilelist.filelist[static_cast<size_t>(i)];
        if (row.varsname == list && row.variable == variable) return &row;
    }
    return nullptr;
}

// The rows found last by the names asked for, as their fields were given
// (fields of up to 16 bytes: the running macro asks for its list's
// "fileunit" on every line). Rows of the table are only added (for a pair
// of names it holds in no row) or written over, and emptied only when it
// is made anew, which advances tablegen: while that count stays, a row
// found by a pair of fields holds their names still (and no other row
// does), its file read as it is now.
constexpr int KEPTFIELD = 16;
struct FoundRow {
    unsigned long stamp = 0;  // 0: empty
    // An index, not a pointer, as growing the table may move its rows.
    int row = 0;
    int listsize = 0;
    int varsize = 0;
    char list[KEPTFIELD] = {};
    char variable[KEPTFIELD] = {};
};
FoundRow foundrows[2];
unsigned nextrow = 0;

bool keepable(const char* field, int size) { return field != nullptr && size >= 1 && size <= KEPTFIELD; }

// The table searched row by row; the row found is remembered when both
// fields can be.
[[gnu::noinline]] void searchrows(const char* list, int listsize, const char* variable, int varsize, FILE** file,
                                  int* nerr) {
    // Compared in place, without building strings.
    const std::string_view l = list == nullptr || listsize < 1
                                   ? std::string_view()
                                   : std::string_view(list, strnlen(list, static_cast<size_t>(listsize)));
    const std::string_view v = variable == nullptr || varsize < 1
                                   ? std::string_view()
                                   : std::string_view(variable, strnlen(variable, static_cast<size_t>(varsize)));
    for (int i = 0; i < vfilelist.nentries; ++i) {
        const varsfile& row = vfilelist.filelist[static_cast<size_t>(i)];
        if (row.varsname == l && row.variable == v) {
            if (keepable(list, listsize) && keepable(variable, varsize)) {
                // The two slots are filled in turn, so two pairs of names asked for alternately
                // both stay remembered. A failed search is not remembered, and a row added later
                // is found at once.
                FoundRow& f = foundrows[nextrow++ % 2];
                f.stamp = tablegen;
                f.row = i;
                f.listsize = listsize;
                f.varsize = varsize;
                std::memcpy(f.list, list, static_cast<size_t>(listsize));
                std::memcpy(f.variable, variable, static_cast<size_t>(varsize));
            }
            *file = row.value;
            return;
        }
    }
    *nerr = 1;
}

}  // namespace

// The remembered fields must agree in size and in all their bytes, even those after a NUL. The
// same name in a field of another size therefore misses here and is found by searchrows, with the
// same result. When neither finds a row, *file is left as it was.
[[gnu::hot]] void getvFILEptr(const char* list, int listsize, const char* variable, int varsize, FILE** file,
                 int* nerr) {
    *nerr = 0;
    if (keepable(list, listsize) && keepable(variable, varsize)) {
        for (const FoundRow& f : foundrows) {
            if (f.stamp == tablegen && f.listsize == listsize && f.varsize == varsize &&
                samebytes(f.list, list, static_cast<size_t>(listsize)) &&
                samebytes(f.variable, variable, static_cast<size_t>(varsize)) &&
                f.row < vfilelist.nentries) {
                *file = vfilelist.filelist[static_cast<size_t>(f.row)].value;
                return;
            }
        }
    }
    searchrows(list, listsize, variable, varsize, file, nerr);
}

// A null file is stored like any other: the row stays, and a later lookup gives null with nerr 0.
void putvFILEptr(const char* list, int listsize, const char* variable, int varsize, FILE* file,
                 int* nerr) {
    *nerr = 0;
    std::string l = wholetext(list, listsize);
    std::string v = wholetext(variable, varsize);
    if (varsfile* row = findrow(l, v)) {
        row->value = file;
        return;
    }
    try {
        // nallocated rises after the reserve has succeeded, so a failure leaves both counts true.
        // With 10 rows used of 10, the eleventh name pair reserves 15.
        if (vfilelist.nentries >= vfilelist.nallocated) {
            vfilelist.filelist.reserve(static_cast<size_t>(vfilelist.nallocated + FILEGROW));
            vfilelist.nallocated += FILEGROW;
        }
        vfilelist.filelist.push_back(varsfile{std::move(l), std::move(v), file});
        ++vfilelist.nentries;
    } catch (const std::bad_alloc&) {
        *nerr = 1;
    }
}

}  // namespace keb
