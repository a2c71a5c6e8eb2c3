#include "runtime/blackboard.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/vars.h"

namespace keb {

t_cmbbs cmbbs;
t_kmbbs kmbbs;

namespace {

constexpr int NAMEFIELD = 33;  // 32 characters and a NUL

// Code that runs before the program's own start-up (a user program) sets the
// block and the list up on first use.
void ensurebbs() {
    if (std::memcmp(kmbbs.kbbsinit, "INITDONE", 8) == 0) return;
    inibbs();
    if (cmmem.nallocated == 0) iniam(&cmmem);
    int nerr = 0;
    int node = 0;
    if (!existsvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "MEMORY", &node)) createbbs(&nerr);
}

// The characters of a name that make the entry name: up to its last
// non-blank (or a NUL), at most 32.
int namechars(const char* name, int namelen) {
    int n = indexb(name, namelen + 1);
    return n > NAMEFIELD - 1 ? NAMEFIELD - 1 : n;
}

// The entry name: the n characters of the name, upper-cased, in a field of
// 32 blanks and a NUL. Returns the size to give the vars routines for it:
// up to the name's end, which is all they take of the field.
int bbname(const char* name, int n, char* work) {
    std::memset(work, ' ', NAMEFIELD - 1);
    work[NAMEFIELD - 1] = '\0';
    if (n > 0) modcase(1, name, n, work);
    return n > 0 ? n + 1 : NAMEFIELD;
}

// Where the variables read and written last lie, by the characters of the
// name as the caller gave it (its entry name follows from them). A place
// holds while no list has changed its layout (vlayoutstamp) and the list's
// name field is the one it was found under (listsize forgets every place
// when the field changes): the vars store would find the entry just there.
// A macro reads and writes the same few variables on every line.
struct Place {
    unsigned long stamp = 0;
    int len = 0;
    char name[NAMEFIELD - 1] = {};
    int node = 0;
    int pos = 0;
    t_vdesc desc{};
};
constexpr unsigned NPLACES = 32;
Place places[NPLACES];

unsigned placeslot(const char* name, int n) {
    return (static_cast<unsigned char>(name[0]) * 7u + static_cast<unsigned char>(name[n - 1]) * 3u +
            static_cast<unsigned>(n)) % NPLACES;
}

// The place of a string variable by its name characters (n > 0), with the
// vars store's record of the entry last found set as a look-up sets it;
// nullptr when none is known.
[[gnu::hot]] const Place* recall(const char* name, int n) {
    const Place& p = places[placeslot(name, n)];
    if (p.stamp != vlayoutstamp() || p.len != n) return nullptr;
    for (int i = 0; i < n; ++i)
        if (p.name[i] != name[i]) return nullptr;
    cmvars.currentnode = p.node;
    cmvars.entryindex = p.pos;
    cmvars.entry = p.desc;
    return &p;
}

// Keeps the place of the entry the vars store found last, a string value
// held in its list, under the name characters (n > 0).
void keepplace(const char* name, int n) {
    const t_vdesc& d = cmvars.entry;
    if (d.valuetype != VALUESTRING || d.indirectflag) return;
    Place& p = places[placeslot(name, n)];
    p.stamp = vlayoutstamp();
    p.len = n;
    std::memcpy(p.name, name, static_cast<size_t>(n));
    p.node = cmvars.currentnode;
    p.pos = cmvars.entryindex;
    p.desc = d;
}

int valueindex(const Place& p) { return p.pos + p.desc.desclength + p.desc.namelength; }

// The size to give the vars routines for the list's name field: up to the
// name's last non-blank, which is all they take of it (its padding need
// not be read again on every call). Worked out again whenever the field
// differs from the one it was worked out for.
[[gnu::hot]] int listsize() {
    static char seen[sizeof kmbbs.knmbbs];
    static int size = 0;
    // Compared a word at a time, in place.
    static_assert(sizeof seen == 129);
    std::uint64_t differ = static_cast<unsigned char>(seen[128] ^ kmbbs.knmbbs[128]);
    for (int i = 0; i < 128; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, seen + i, 8);
        std::memcpy(&b, kmbbs.knmbbs + i, 8);
        differ |= a ^ b;
    }
    if (size == 0 || differ != 0) {
        std::memcpy(seen, kmbbs.knmbbs, sizeof seen);
        for (Place& p : places) p.stamp = 0;
        size = indexb(kmbbs.knmbbs, sizeof kmbbs.knmbbs) + 1;
        // A name ended by a NUL after blanks keeps them only in the whole field.
        if (indexb(kmbbs.knmbbs, size) != size - 1) size = sizeof kmbbs.knmbbs;
    }
    return size;
}

}  // namespace

void inibbs() {
    setfield(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "blackboard");
    cmbbs.nlnbbs = 128;
    std::memcpy(kmbbs.kbbsinit, "INITDONE", 9);
}

void createbbs(int* nerr) {
    int node = 0;
    createvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, cmbbs.nlnbbs, &node, nerr);
}

void deletebbs(int* nerr) { deletevlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "MEMORY", nerr); }

[[gnu::hot]] void setbbv(const char* name, const char* value, int* nerr, int namelen, int valuelen) {
    *nerr = 0;
    ensurebbs();
    const int lsize = listsize();
    const int nchars = namechars(name, namelen);
    int n = valuelen > 0 ? indexb(value, valuelen + 1) : 0;
    if (n < 0) n = 0;
    // A value of as many words as the one in place is written over it.
    if (n > 0 && nchars > 0) {
        const int words = (n - 1) / 4 + 1;
        const Place* p = recall(name, nchars);
        if (p != nullptr && p->desc.valuelength == words) {
            vvaluewritten(p->node);
            char* dst = reinterpret_cast<char*>(vvaluewords(valueindex(*p)));
            std::memset(dst, ' ', static_cast<size_t>(words) * 4);
            std::memcpy(dst, value, static_cast<size_t>(n));
            return;
        }
    }
    char work[NAMEFIELD];
    const int worksize = bbname(name, nchars, work);
    putvvstring(kmbbs.knmbbs, lsize, work, worksize, n, value,
                valuelen > 0 ? valuelen + 1 : 1, nerr);
    if (*nerr != 0 || nchars == 0) return;
    // Where the value went is found for the next write, leaving the vars
    // store's record of the entry last found as putvvstring left it (a
    // new entry is not recorded there).
    const int node = cmvars.currentnode, entryindex = cmvars.entryindex;
    const t_vdesc entry = cmvars.entry;
    int nvalues = 0, index = 0, e = 0;
    getventry(kmbbs.knmbbs, lsize, work, worksize, VALUESTRING, &nvalues, &index, &e);
    if (e == 0) keepplace(name, nchars);
    cmvars.currentnode = node;
    cmvars.entryindex = entryindex;
    cmvars.entry = entry;
}

void getbbv(const char* name, char* value, int* nerr, int namelen, int valuelen) {
    *nerr = 0;
    ensurebbs();
    char work[NAMEFIELD];
    const int worksize = bbname(name, namechars(name, namelen), work);
    int length = 0;
    if (valuelen < 0) valuelen = 0;
    getvvstring(kmbbs.knmbbs, listsize(), work, worksize, &length, value, valuelen + 1,
                nerr);
    if (*nerr != 0) {
        static const char undefined[] = "UNDEFINED";
        size_t n = sizeof undefined - 1;
        if (n > static_cast<size_t>(valuelen)) n = static_cast<size_t>(valuelen);
        std::memcpy(value, undefined, n);
        value[n] = '\0';
    }
}

[[gnu::hot]] bool bbvalue(const char* name, int namelen, int valuelen, std::string_view* value, int* nerr) {
    *nerr = 0;
    *value = std::string_view();
    ensurebbs();
    const int lsize = listsize();
    const int nchars = namechars(name, namelen);
    int nvalues = 0, index = 0;
    if (const Place* p = nchars > 0 ? recall(name, nchars) : nullptr) {
        index = valueindex(*p);
        nvalues = static_cast<int>(p->desc.valuelength);
    } else {
        char work[NAMEFIELD];
        const int worksize = bbname(name, nchars, work);
        getventry(kmbbs.knmbbs, lsize, work, worksize, VALUESTRING, &nvalues, &index, nerr);
        if (*nerr != 0) return false;
        if (nchars > 0) keepplace(name, nchars);
    }
    // As getvvstring copies it: the stored words up to the field's length,
    // ended by a NUL should there be one, then the blanks after it dropped.
    std::size_t chars = static_cast<std::size_t>(nvalues) * 4;
    if (valuelen < 0) valuelen = 0;
    if (chars > static_cast<std::size_t>(valuelen)) chars = static_cast<std::size_t>(valuelen);
    const char* text = reinterpret_cast<const char*>(vvaluewords(index));
    chars = strnlen(text, chars);
    while (chars > 0 && text[chars - 1] == ' ') --chars;
    *value = std::string_view(text, chars);
    return true;
}

void unsetbbv(const char* name, int* nerr, int namelen) {
    *nerr = 0;
    ensurebbs();
    char work[NAMEFIELD];
    const int worksize = bbname(name, namechars(name, namelen), work);
    deletev(kmbbs.knmbbs, sizeof kmbbs.knmbbs, work, worksize, nerr);
}

namespace {

int length_of(size_t length) { return length > 0x7ffffffe ? 0x7ffffffe : static_cast<int>(length); }

}  // namespace

void setbbv_(const char* name, const char* value, int* nerr, size_t namelen, size_t valuelen) {
    setbbv(name, value, nerr, length_of(namelen), length_of(valuelen));
}

void getbbv_(const char* name, char* value, int* nerr, size_t namelen, size_t valuelen) {
    if (valuelen == 0) {  // no room even for the terminator
        char none[1];
        getbbv(name, none, nerr, length_of(namelen), 0);
        return;
    }
    getbbv(name, value, nerr, length_of(namelen), length_of(valuelen) - 1);
}

void unsetbbv_(const char* name, int* nerr, size_t namelen) { unsetbbv(name, nerr, length_of(namelen)); }

}  // namespace keb
