/*
 * Evaluates pole-zero responses at evenly spaced frequencies, with the poles and zeros coming
 * either from lists built in code or from a text file. getran does the arithmetic for both routes:
 * PzList::eval hands it the lists that chained calls have filled, and polezero hands it the arrays
 * it has parsed. polezero finds and opens the file, reads it line by line under the current POLES
 * or ZEROS header, and calls getran only once the whole file has been accepted. On an error it
 * returns with nerr set and xre and xim unwritten.
 */
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include "datafile/header.h"
#include "response/responses.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

// Writes constant * prod(s - zero) / prod(s - pole) at s = i*omega for nfreq points from 0 in
// steps of delfrq, so xre and xim need room for nfreq values. An empty list leaves its product at
// 1. With constant 2, one zero at the origin and no poles, the result is 0 + i*2*omega.
void getran(int nfreq, double delfrq, double constant, int nzero, const complexf* zeros, int npole,
            const complexf* poles, double* xre, double* xim) {
    // Two pi in float precision, then widened; a full double value would shift each omega slightly
    // and change the results.
    const double twopi = static_cast<double>(6.2831855f);
    for (int k = 0; k < nfreq; ++k) {
        const double omega = k * twopi * delfrq;
        double nr = 1.0, ni = 0.0;
        for (int j = 0; j < nzero; ++j) {
            const double tr = -static_cast<double>(zeros[j].re), ti = omega - zeros[j].im;
            // The new real part waits in r because the imaginary part still needs the old nr.
            const double r = nr * tr - ni * ti;
            ni = nr * ti + ni * tr;
            nr = r;
        }
        double dr = 1.0, di = 0.0;
        for (int j = 0; j < npole; ++j) {
            const double tr = -static_cast<double>(poles[j].re), ti = omega - poles[j].im;
            const double r = dr * tr - di * ti;
            di = dr * ti + di * tr;
            dr = r;
        }
        // Multiplying by the conjugate of the denominator leaves a real divisor, its squared
        // magnitude.
        const double g = constant / (dr * dr + di * di);
        xre[k] = g * (nr * dr + ni * di);
        xim[k] = g * (ni * dr - nr * di);
    }
}

// Entries beyond kMax are dropped without an error, here and in zero() and pole().
PzList& PzList::origin(int n) {
    for (int i = 0; i < n && nz < kMax; ++i) z[nz++] = complexf{0.0f, 0.0f};
    return *this;
}
PzList& PzList::zero(double re, double im) {
    if (nz < kMax) z[nz++] = flttocmplx(re, im);
    return *this;
}
PzList& PzList::pole(double re, double im) {
    if (np < kMax) p[np++] = flttocmplx(re, im);
    return *this;
}
PzList& PzList::poles(double re, int n) {
    for (int i = 0; i < n; ++i) pole(re);
    return *this;
}
PzList& PzList::pair(double re, double im) { return pole(re, im).pole(re, -im); }
// Same two poles as pair() but with the conjugate first; getran multiplies in list order, so the
// order can affect rounding.
PzList& PzList::pairm(double re, double im) { return pole(re, -im).pole(re, im); }
void PzList::eval(int nfreq, double delfrq, double* xre, double* xim) const {
    getran(nfreq, delfrq, constant, nz, z, np, p, xre, xim);
}

namespace {

constexpr int kMaxPz = 30;
constexpr int kLine = 1002;  // 1001 characters and the terminator

// Blank-delimited tokens of a line (tabs already turned into blanks).
std::string token(const char* line, int which) {
    const char* c = line;
    for (int n = 0;; ++n) {
        while (*c == ' ') ++c;
        if (*c == '\0') return {};
        const char* start = c;
        while (*c != '\0' && *c != ' ') ++c;
        if (n == which) return std::string(start, static_cast<size_t>(c - start));
    }
}

std::string upper(std::string s) {
    // The cast matters because toupper is undefined for negative char values.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

void fail(int number, const std::string& a, const std::string& b, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    if (!a.empty()) apcmsg2(a.c_str(), static_cast<int>(a.size()));
    if (!b.empty()) apcmsg2(b.c_str(), static_cast<int>(b.size()));
}

// A float of a data line; false (with the converter's code as error) when
// the token does not convert.
bool tofloat(const std::string& t, float* v, int* nerr) {
    int code = 0;
    if (t.empty()) {
        *v = 0.0f;
        return true;
    }
    cnvatf(t.c_str(), static_cast<int>(t.size()) + 1, v, 0, &code);
    if (code != 0) {
        fail(2118, "Unreadable number:", t, nerr);
        return false;
    }
    return true;
}

}  // namespace

void polezero(int nfreq, double delfrq, double* xre, double* xim, const char* name, int namelen, int* nerr) {
    *nerr = 0;
    char field[129];
    setfield(field, sizeof field, std::string_view(name, strnlen(name, static_cast<size_t>(std::max(namelen, 0)))));
    const std::string fname = filename_of(field, sizeof field);
    std::string path = fname;
    int exists = 0;
    if (!fname.empty()) zinquire(fname.c_str(), &exists);
    if (!exists) {
        char aux[129];
        zbasename(aux, sizeof aux);
        crname(aux, sizeof aux, '/', "polezeros", 10, nerr);
        if (*nerr == 0) crname(aux, sizeof aux, '/', field, sizeof field, nerr);
        if (*nerr != 0) return;
        path = fieldtext(aux, sizeof aux);
        zinquire(path.c_str(), &exists);
        // An empty name fails even if the path built from the directory exists.
        if (!exists || fname.empty()) {
            fail(108, fname, "", nerr);
            return;
        }
    }
    FILE* f = nullptr;
    zopensdata(&f, path.c_str(), static_cast<int>(path.size()) + 1, nerr);
    if (*nerr != 0) return;

    double constant = 1.0;
    // Entries start at 0 + 0i and getran gets the declared counts, not the rows read. "ZEROS 3"
    // followed by one row therefore gives that zero and two at the origin.
    complexf zeros[kMaxPz]{}, poles[kMaxPz]{};
    int nzero = 0, npole = 0, nread = 0;
    enum { none, inpoles, inzeros } section = none;
    char buf[kLine];
    int lineno = 0;
    while (std::fgets(buf, sizeof buf, f) != nullptr) {
        ++lineno;
        char* line = buf;
        while (*line == ' ' || *line == '\t' || *line == '\n') ++line;
        if (*line == '\0') continue;
        // token() splits on blanks only, so a tab or carriage return left here would become part
        // of a token.
        for (char* c = line; *c != '\0'; ++c)
            if (*c == '\t' || *c == '\n' || *c == '\r') *c = ' ';
        // Only keywords are matched in upper case, so "poles" works too; a comment line needs "*"
        // as a separate first token.
        const std::string first = upper(token(line, 0));
        if (first == "CONSTANT") {
            const std::string t = token(line, 1);
            const double v = std::strtod(t.c_str(), nullptr);
            // strtod gives 0 for missing or unreadable text, so this test rejects those together
            // with a literal zero.
            if (v == 0.0 || !std::isfinite(v)) {
                fail(2118, "Unrecognized Constant: " + t, "", nerr);
                break;
            }
            constant = v;
        } else if (first == "POLES" || first == "ZEROS") {
            const bool p = first == "POLES";
            const std::string t = token(line, 1);
            int n = 0, code = 0;
            cnvati(t.c_str(), static_cast<int>(t.size()) + 1, &n, 0, &code);
            if (code != 0 || t.empty() || n < 0) {
                fail(2118, "Unreadable count:", t, nerr);
                break;
            }
            if (n > kMaxPz) {
                fail(p ? 2108 : 2109, fname, "30", nerr);
                break;
            }
            (p ? npole : nzero) = n;
            section = p ? inpoles : inzeros;
            nread = 0;
            // A new header fills its list from the first position again.
            for (complexf& c : p ? poles : zeros) c = complexf{0.0f, 0.0f};
        } else if (first == "*") {
        } else if (section == none) {
            fail(2110, fname, first.substr(0, 8), nerr);
            break;
        } else {
            // The limit is the array size, not the declared count; rows past the count are stored
            // but getran never reads them.
            if (nread >= kMaxPz) {
                fail(section == inpoles ? 2108 : 2109, fname, "30", nerr);
                break;
            }
            // Checked before conversion because tofloat turns an empty token into 0, which would
            // let a lone real part through.
            if (token(line, 1).empty()) {
                fail(2118, fname + ", line " + std::to_string(lineno) + ":",
                     std::string(section == inpoles ? "a pole" : "a zero") + " needs a real and an imaginary part",
                     nerr);
                break;
            }
            float re = 0.0f, im = 0.0f;
            if (!tofloat(token(line, 0), &re, nerr) || !tofloat(token(line, 1), &im, nerr)) break;
            (section == inpoles ? poles : zeros)[nread++] = complexf{re, im};
        }
    }
    // fgets returns null both at the end of the file and on a read error, so ferror tells them
    // apart while the stream is still open. An earlier parse error keeps its own number.
    if (*nerr == 0 && std::ferror(f)) fail(114, path, "", nerr);
    std::fclose(f);
    if (*nerr != 0) return;
    std::printf(" Extracting polezero response for %s, %s...\n", fieldtext(kstnm, 9).c_str(),
                fieldtext(kcmpnm, 9).c_str());
    getran(nfreq, delfrq, constant, nzero, zeros, npole, poles, xre, xim);
}

}  // namespace keb
