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

// The entry name of the field bbname made from n characters, as the vars
// routines take it from the field: without the blanks at its end (a name
// cut to 32 characters may end in one).
std::string_view bbentry(const char* work, int n) {
    while (n > 0 && work[n - 1] == ' ') --n;
    return std::string_view(work, static_cast<std::size_t>(n));
}

// The list's name as the vars routines take it from its field: up to its
// last non-blank (or a NUL), which need not be looked for again on every
// call. Worked out again whenever the field differs from the one it was
// worked out for.
std::string_view listname() {
    static char seen[sizeof kmbbs.knmbbs];
    static int length = -1;
    // Compared a word at a time, in place.
    static_assert(sizeof seen == 129);
    std::uint64_t differ = static_cast<unsigned char>(seen[128] ^ kmbbs.knmbbs[128]);
    for (int i = 0; i < 128; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, seen + i, 8);
        std::memcpy(&b, kmbbs.knmbbs + i, 8);
        differ |= a ^ b;
    }
    if (length < 0 || differ != 0) {
        std::memcpy(seen, kmbbs.knmbbs, sizeof seen);
        length = indexb(kmbbs.knmbbs, sizeof kmbbs.knmbbs);
        if (length < 0) length = 0;
    }
    return std::string_view(kmbbs.knmbbs, static_cast<std::size_t>(length));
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

void setbbv(const char* name, const char* value, int* nerr, int namelen, int valuelen) {
    *nerr = 0;
    ensurebbs();
    int n = valuelen > 0 ? indexb(value, valuelen + 1) : 0;
    if (n < 0) n = 0;
    char work[NAMEFIELD];
    const int nchars = namechars(name, namelen);
    bbname(name, nchars, work);
    putvvstring(listname(), bbentry(work, nchars), n, value, valuelen > 0 ? valuelen + 1 : 1, nerr);
}

void getbbv(const char* name, char* value, int* nerr, int namelen, int valuelen) {
    *nerr = 0;
    ensurebbs();
    char work[NAMEFIELD];
    const int worksize = bbname(name, namechars(name, namelen), work);
    int length = 0;
    if (valuelen < 0) valuelen = 0;
    getvvstring(kmbbs.knmbbs, sizeof kmbbs.knmbbs, work, worksize, &length, value, valuelen + 1, nerr);
    if (*nerr != 0) {
        static const char undefined[] = "UNDEFINED";
        size_t n = sizeof undefined - 1;
        if (n > static_cast<size_t>(valuelen)) n = static_cast<size_t>(valuelen);
        std::memcpy(value, undefined, n);
        value[n] = '\0';
    }
}

bool bbvalue(const char* name, int namelen, int valuelen, std::string_view* value, int* nerr) {
    *nerr = 0;
    *value = std::string_view();
    ensurebbs();
    char work[NAMEFIELD];
    const int nchars = namechars(name, namelen);
    bbname(name, nchars, work);
    int nvalues = 0, index = 0;
    getventry(listname(), bbentry(work, nchars), VALUESTRING, &nvalues, &index, nerr);
    if (*nerr != 0) return false;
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
