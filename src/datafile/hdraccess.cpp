/*
 * Reads and writes single fields of the current header by name. A getter or setter looks the name
 * up in a table of fixed-width names and uses the 1-based position found as the index into the
 * matching header array. Failures go through one reporter, which sets the caller's error number
 * and prints at once. The underscore twins only narrow the text lengths and forward.
 */
#include "datafile/hdraccess.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// The given text up to a NUL within len characters.
std::string raw(const char* text, int len) {
    // The length bounds the scan, so blank-padded text without a closing NUL is never read past
    // its end.
    if (text == nullptr || len < 1) return std::string();
    return std::string(text, strnlen(text, static_cast<size_t>(len)));
}

// A name as the tables hold it: at most 8 characters, trailing blanks cut,
// upper case, blank-padded to 8.
std::string key8(const char* name, int nlen) {
    std::string s = raw(name, nlen);
    // The cut comes before the blanks are trimmed, so characters past the eighth never affect the
    // match; "delta" with length 5 becomes "DELTA" and three blanks.
    if (s.size() > 8) s.resize(8);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    s.resize(8, ' ');
    return s;
}

}  // namespace

int hdrnameindex(const char (*table)[9], int count, const char* name, int nlen) {
    std::string k = key8(name, nlen);
    // A blank, null or zero-length name is refused here, so it can't match a blank slot in the
    // table.
    if (k == "        ") return 0;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i], k.data(), 8) == 0) return i + 1;
    return 0;
}

void hdrnameerror(int number, const char* name, int nlen, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    // The name is reported as the caller gave it, not cut to 8 characters or upper-cased; only the
    // padding goes.
    std::string n = raw(name, nlen);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    apcmsg(n);
    wrtmsg(stdout);
}

// Without the cap, a length above the int range could turn negative and be taken as an empty name.
int textlength(size_t length) { return length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length); }

extern "C" {

void getfhv(const char* name, float* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.kfhdr, MFHDR, name, nlen);
    if (k == 0) {
        *value = -12345.0f;
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    *value = Fhdr[k];
    // The undefined value has already been handed back, so the caller gets both it and error 1336.
    if (*value == cmhdr.fundef) hdrnameerror(1336, name, nlen, nerr);
}

void getnhv(const char* name, int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.knhdr, MNHDR, name, nlen);
    if (k == 0) {
        *value = -12345;
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    *value = Nhdr[k];
    if (*value == cmhdr.nundef) hdrnameerror(1336, name, nlen, nerr);
}

void setfhv(const char* name, const float* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.kfhdr, MFHDR, name, nlen);
    if (k == 0) {
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    Fhdr[k] = *value;
}

void setnhv(const char* name, const int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = hdrnameindex(kmlhf.knhdr, MNHDR, name, nlen);
    if (k == 0) {
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    Nhdr[k] = *value;
}

void setihv(const char* name, const char* vname, int* nerr, int nlen, int vlen) {
    *nerr = 0;
    int code = hdrnameindex(kmlhf.kiv, MIV, vname, vlen);
    if (code == 0) {
        // An unknown value name does not end the call: the field is still set, to undefined, and
        // 1365 stays in *nerr unless the field name fails too, when 1337 replaces it.
        code = cmhdr.iundef;
        hdrnameerror(1365, vname, vlen, nerr);
    }
    int k = hdrnameindex(kmlhf.kihdr, MIHDR, name, nlen);
    if (k == 0) {
        hdrnameerror(1337, name, nlen, nerr);
        return;
    }
    Ihdr[k] = code;
}

void getfhv_(const char* name, float* value, int* nerr, size_t nlen) {
    getfhv(name, value, nerr, textlength(nlen));
}
void getnhv_(const char* name, int* value, int* nerr, size_t nlen) {
    getnhv(name, value, nerr, textlength(nlen));
}
void setfhv_(const char* name, const float* value, int* nerr, size_t nlen) {
    setfhv(name, value, nerr, textlength(nlen));
}
void setnhv_(const char* name, const int* value, int* nerr, size_t nlen) {
    setnhv(name, value, nerr, textlength(nlen));
}
void setihv_(const char* name, const char* vname, int* nerr, size_t nlen, size_t vlen) {
    setihv(name, vname, nerr, textlength(nlen), textlength(vlen));
}

}  // extern "C"

}  // namespace keb
