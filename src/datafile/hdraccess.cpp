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
    if (text == nullptr || len < 1) return std::string();
    return std::string(text, strnlen(text, static_cast<size_t>(len)));
}

// A name as the tables hold it: at most 8 characters, trailing blanks cut,
// upper case, blank-padded to 8.
std::string key8(const char* name, int nlen) {
    std::string s = raw(name, nlen);
    if (s.size() > 8) s.resize(8);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    s.resize(8, ' ');
    return s;
}

// 1-based position of a name in a table of 9-byte name slots; 0 if absent.
int lookup(const char (*table)[9], int count, const char* name, int nlen) {
    std::string k = key8(name, nlen);
    if (k == "        ") return 0;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i], k.data(), 8) == 0) return i + 1;
    return 0;
}

// Reports an error at once on standard output with the name appended.
void report(int number, const char* name, int nlen, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    std::string n = raw(name, nlen);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    apcmsg(n);
    wrtmsg(stdout);
}

char* textpart() { return kmhdr.khdr[0]; }

}  // namespace

extern "C" {

void getfhv(const char* name, float* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.kfhdr, MFHDR, name, nlen);
    if (k == 0) {
        *value = -12345.0f;
        report(1337, name, nlen, nerr);
        return;
    }
    *value = Fhdr[k];
    if (*value == cmhdr.fundef) report(1336, name, nlen, nerr);
}

void getnhv(const char* name, int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.knhdr, MNHDR, name, nlen);
    if (k == 0) {
        *value = -12345;
        report(1337, name, nlen, nerr);
        return;
    }
    *value = Nhdr[k];
    if (*value == cmhdr.nundef) report(1336, name, nlen, nerr);
}

void setfhv(const char* name, const float* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.kfhdr, MFHDR, name, nlen);
    if (k == 0) {
        report(1337, name, nlen, nerr);
        return;
    }
    Fhdr[k] = *value;
}

void setnhv(const char* name, const int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.knhdr, MNHDR, name, nlen);
    if (k == 0) {
        report(1337, name, nlen, nerr);
        return;
    }
    Nhdr[k] = *value;
}

void setihv(const char* name, const char* vname, int* nerr, int nlen, int vlen) {
    *nerr = 0;
    int code = lookup(kmlhf.kiv, MIV, vname, vlen);
    if (code == 0) {
        code = cmhdr.iundef;
        report(1365, vname, vlen, nerr);
    }
    int k = lookup(kmlhf.kihdr, MIHDR, name, nlen);
    if (k == 0) {
        report(1337, name, nlen, nerr);
        return;
    }
    Ihdr[k] = code;
}

void getkhv(const char* name, char* value, int* nerr, int nlen, int vsize) {
    *nerr = 0;
    int k = lookup(kmlhf.kkhdr, MKHDR, name, nlen);
    if (k == 0) {
        setfield(value, vsize, kmhdr.kundef);
        report(1337, name, nlen, nerr);
        return;
    }
    std::string text = hdrtext(textpart(), k);
    setfield(value, vsize, text);
    if (undeftext(text)) report(1336, name, nlen, nerr);
}

void setkhv(const char* name, const char* value, int* nerr, int nlen, int vlen) {
    *nerr = 0;
    int k = lookup(kmlhf.kkhdr, MKHDR, name, nlen);
    if (k == 0) {
        report(1337, name, nlen, nerr);
        return;
    }
    sethdrtext(textpart(), k, raw(value, vlen));
}

void getihv(const char* name, char* value, int* nerr, int nlen, int vsize) {
    *nerr = 0;
    int k = lookup(kmlhf.kihdr, MIHDR, name, nlen);
    if (k == 0) {
        setfield(value, vsize, "ILLEGAL");
        report(1337, name, nlen, nerr);
        return;
    }
    int code = Ihdr[k];
    if (code == cmhdr.iundef) {
        setfield(value, vsize, "UNDEFINED");
        report(1336, name, nlen, nerr);
        return;
    }
    std::string vname = ivname(code);
    if (vname.empty()) vname = std::to_string(code);  // a code beyond the table
    setfield(value, vsize, vname);
}

void getlhv(const char* name, int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.klhdr, MLHDR, name, nlen);
    if (k == 0) {
        *value = 0;
        report(1337, name, nlen, nerr);
        return;
    }
    *value = Lhdr[k];
}

void setlhv(const char* name, const int* value, int* nerr, int nlen) {
    *nerr = 0;
    int k = lookup(kmlhf.klhdr, MLHDR, name, nlen);
    if (k == 0) {
        report(1337, name, nlen, nerr);
        return;
    }
    Lhdr[k] = *value;
}

void getfhv_(const char* name, float* value, int* nerr, int nlen) { getfhv(name, value, nerr, nlen); }
void getnhv_(const char* name, int* value, int* nerr, int nlen) { getnhv(name, value, nerr, nlen); }
void setfhv_(const char* name, const float* value, int* nerr, int nlen) {
    setfhv(name, value, nerr, nlen);
}
void setnhv_(const char* name, const int* value, int* nerr, int nlen) {
    setnhv(name, value, nerr, nlen);
}
void setihv_(const char* name, const char* vname, int* nerr, int nlen, int vlen) {
    setihv(name, vname, nerr, nlen, vlen);
}
void getkhv_(const char* name, char* value, int* nerr, int nlen, int vsize) {
    getkhv(name, value, nerr, nlen, vsize);
}
void setkhv_(const char* name, const char* value, int* nerr, int nlen, int vlen) {
    setkhv(name, value, nerr, nlen, vlen);
}
void getihv_(const char* name, char* value, int* nerr, int nlen, int vsize) {
    getihv(name, value, nerr, nlen, vsize);
}
void getlhv_(const char* name, int* value, int* nerr, int nlen) { getlhv(name, value, nerr, nlen); }
void setlhv_(const char* name, const int* value, int* nerr, int nlen) {
    setlhv(name, value, nerr, nlen);
}

}  // extern "C"

}  // namespace keb
