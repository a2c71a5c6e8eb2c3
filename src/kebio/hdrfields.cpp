// Text, enumerated and logical fields of the current header by field name,
// for user programs. The float and integer fields and the name look-up are
// the program's own (datafile/hdraccess).
#include "kebio/kebio.h"

#include <cstring>
#include <string>

#include "datafile/hdraccess.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

constexpr int KEVNMSLOT = 2;

// The given text up to a NUL within len characters.
std::string raw(const char* text, int len) {
    if (text == nullptr || len < 1) return std::string();
    return std::string(text, strnlen(text, static_cast<size_t>(len)));
}

// Eight characters of a text (fewer blank-filled) at p; no terminator.
void put8(char* p, const std::string& text) {
    size_t n = text.size() < 8 ? text.size() : 8;
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', 8 - n);
}

}  // namespace

}  // namespace keb

using namespace keb;

extern "C" {

void getkhv(const char* name, char* value, int* nerr, int nlen, int vsize) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.kkhdr, MKHDR, name, nlen);
    if (k == 0) {
        setfield(value, vsize, kmhdr.kundef);
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    // KEVNM gives the whole event name, as much of it as the value holds.
    std::string text = hdrtext(kmhdr.khdr[0], k);
    setfield(value, vsize, text);
    if (undeftext(text)) hdrnameerror(1336, name, nlen, nerr);
}

void setkhv(const char* name, const char* value, int* nerr, int nlen, int vlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.kkhdr, MKHDR, name, nlen);
    if (k == 0) {
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    std::string text = raw(value, vlen);
    if (k != KEVNMSLOT) {
        sethdrtext(kmhdr.khdr[0], k, text);
        return;
    }
    // The event name by halves: characters 1 to 8 always, 9 to 16 only
    // from a value longer than 8, so a short value keeps the second half.
    // The name runs on from its own slot into the next: it is reached from
    // the start of the text slots.
    char* event = reinterpret_cast<char*>(kmhdr.khdr) + (kevnm - kmhdr.khdr[0]);
    put8(event, text.substr(0, 8));
    if (text.size() > 8) put8(event + 8, text.substr(8));
    event[KEVNMLEN] = '\0';
}

void getihv(const char* name, char* value, int* nerr, int nlen, int vsize) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.kihdr, MIHDR, name, nlen);
    if (k == 0) {
        setfield(value, vsize, "ILLEGAL");
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    int code = Ihdr[k];
    if (code == cmhdr.iundef) {
        setfield(value, vsize, "UNDEFINED");
        hdrnameerror(1336, name, nlen, nerr);
        return;
    }
    // A code that the value-name table does not name is a value all the
    // same, only one without a name.
    std::string vname = ivname(code);
    setfield(value, vsize, vname.empty() ? "UNKNOWN" : vname);
}

void getlhv(const char* name, int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.klhdr, MLHDR, name, nlen);
    if (k == 0) {
        *value = 0;
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    *value = Lhdr[k];
}

void setlhv(const char* name, const int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.klhdr, MLHDR, name, nlen);
    if (k == 0) {
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    Lhdr[k] = *value;
}

void getkhv_(const char* name, char* value, int* nerr, size_t nlen, size_t vsize) {
    getkhv(name, value, nerr, textlength(nlen), textlength(vsize));
}
void setkhv_(const char* name, const char* value, int* nerr, size_t nlen, size_t vlen) {
    setkhv(name, value, nerr, textlength(nlen), textlength(vlen));
}
void getihv_(const char* name, char* value, int* nerr, size_t nlen, size_t vsize) {
    getihv(name, value, nerr, textlength(nlen), textlength(vsize));
}
void getlhv_(const char* name, int* value, int* nerr, size_t nlen) {
    getlhv(name, value, nerr, textlength(nlen));
}
void setlhv_(const char* name, const int* value, int* nerr, size_t nlen) {
    setlhv(name, value, nerr, textlength(nlen));
}

}  // extern "C"
