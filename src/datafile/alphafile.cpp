#include "datafile/alphafile.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/beside.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MAXLINE = 1000;  // characters of a header line that count

std::string nameof(const char* name, int namelen) { return filename_of(name, namelen); }

// ---- writing ---------------------------------------------------------------

// Output gathered in memory and written in large pieces.
class Out {
public:
    explicit Out(FILE* f) : f_(f) { buf_.reserve(1 << 16); }
    void add(const char* s, size_t n) {
        buf_.append(s, n);
        if (buf_.size() >= (1 << 16)) flush();
    }
    void addf(const char* format, double v) {
        // Room for a conversion of width and precision 99.
        char cell[256];
        int k = std::snprintf(cell, sizeof cell, format, v);
        if (k > 0) add(cell, static_cast<size_t>(k < static_cast<int>(sizeof cell) ? k : sizeof cell - 1));
    }
    void addi(int v) {
        char cell[24];
        int k = std::snprintf(cell, sizeof cell, "%10d", v);
        add(cell, static_cast<size_t>(k));
    }
    void adds(const char* format, const std::string& s) {
        char cell[64];
        int k = std::snprintf(cell, sizeof cell, format, s.c_str());
        add(cell, static_cast<size_t>(k < static_cast<int>(sizeof cell) ? k : sizeof cell - 1));
    }
    void newline() { add("\n", 1); }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) failed_ = true;
        buf_.clear();
    }
    bool failed() const { return failed_; }

private:
    FILE* f_;
    std::string buf_;
    bool failed_ = false;
};

// Values five to a line, the values left over on a last, shorter line. A
// value whose text fills the format's width and so would meet the text of
// the value before it is set off from it by a blank: values run together
// could not be read back.
void write_floats(Out& out, const char* format, const float* v, int n) {
    char cell[256];  // room for a conversion of width and precision 99
    bool ends_in_text = false;  // the line's last character is no blank
    for (int k = 0; k < n; ++k) {
        int len = std::snprintf(cell, sizeof cell, format, static_cast<double>(v[k]));
        if (len > 0) {
            if (len >= static_cast<int>(sizeof cell)) len = sizeof cell - 1;
            if (ends_in_text && !std::isspace(static_cast<unsigned char>(cell[0]))) out.add(" ", 1);
            out.add(cell, static_cast<size_t>(len));
            ends_in_text = !std::isspace(static_cast<unsigned char>(cell[len - 1]));
        }
        if (k % 5 == 4 || k == n - 1) {
            out.newline();
            ends_in_text = false;
        }
    }
}

// ---- reading ---------------------------------------------------------------

// Lines of a text file, read one by one into a buffer reused for each.
class Lines {
public:
    explicit Lines(FILE* f) : f_(f) {}
    ~Lines() { std::free(buf_); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    // The next line without its newline; false at the end of the file.
    bool next(std::string_view* line) {
        ssize_t n = ::getline(&buf_, &cap_, f_);
        if (n < 0) return false;
        if (n > 0 && buf_[n - 1] == '\n') --n;
        *line = std::string_view(buf_, static_cast<size_t>(n));
        return true;
    }

private:
    FILE* f_;
    char* buf_ = nullptr;
    size_t cap_ = 0;
};

// Up to `max` tokens of a line; only blanks separate them.
int tokens(std::string_view line, std::string_view* out, int max) {
    int count = 0;
    size_t i = 0;
    const size_t n = line.size();
    while (count < max) {
        while (i < n && line[i] == ' ') ++i;
        if (i >= n) break;
        size_t j = i;
        while (j < n && line[j] != ' ') ++j;
        out[count++] = line.substr(i, j - i);
        i = j;
    }
    return count;
}

// A token read as a decimal number the way the C library's atof reads it:
// the longest leading part that is a number (a sign allowed), 0 when there
// is none. A token "1.5\t2" thus reads 1.5.
float tofloat(std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    float v = 0.0f;
    auto r = std::from_chars(p, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the float range: parse again in double and let it round.
        double d = std::strtod(std::string(p, end).c_str(), nullptr);
        v = static_cast<float>(d);
    } else if (r.ec != std::errc()) {
        v = 0.0f;
    }
    return negative ? -v : v;
}

// The same for an integer (its leading digits; 0 when there are none,
// the int range's end when it is beyond it).
int toint(std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    if (p < end && *p == '+') ++p;
    long long v = 0;
    auto r = std::from_chars(p, end, v);
    if (r.ec == std::errc::result_out_of_range) return (p < end && *p == '-') ? INT_MIN : INT_MAX;
    if (r.ec != std::errc()) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Columns first .. first + count - 1 (1-based) of a line, blanks where the
// line is shorter, into `to`, a NUL after them.
void columns(std::string_view line, int first, int count, char* to) {
    for (int k = 0; k < count; ++k) {
        size_t at = static_cast<size_t>(first - 1 + k);
        to[k] = at < line.size() ? line[at] : ' ';
    }
    to[count] = '\0';
}

void error_1319(const std::string& name, int* nerr) {
    *nerr = 1319;
    setmsg("ERROR", *nerr);
    apcmsg(name);
}

// True when the token begins with a number (a sign allowed), as a field of
// a numeric header line must.
bool numeric(std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    if (p < end && (*p == '+' || *p == '-')) ++p;
    double v = 0.0;
    const auto r = std::from_chars(p, end, v);
    return r.ptr != p;
}

// Reads the 30 header lines into the current header. False with *nerr set
// when a line is missing.
bool read_header(Lines& lines, const std::string& name, int* nerr) {
    std::string_view line;
    std::string_view tok[5];
    for (int l = 0; l < 22; ++l) {
        if (!lines.next(&line)) {
            error_1319(name, nerr);
            return false;
        }
        if (line.size() > MAXLINE) line = line.substr(0, MAXLINE);
        const int got = tokens(line, tok, 5);
        // A word that is no number (a text line where a numeric one
        // belongs: the header is a line short) would shift every field
        // after it.
        for (int k = 0; k < got; ++k) {
            if (!numeric(tok[k])) {
                error_1319(name, nerr);
                aplmsg("header line " + std::to_string(l + 1) + " holds \"" + std::string(tok[k]) +
                       "\" where a number belongs");
                return false;
            }
        }
        for (int k = 0; k < got; ++k) {
            if (l < 14) {
                cmhdr.fhdr[5 * l + k] = tofloat(tok[k]);
            } else {
                const int w = 5 * (l - 14) + k;  // word among the 40 integer words
                const int v = toint(tok[k]);
                if (w < MNHDR) cmhdr.nhdr[w] = v;
                else if (w < MNHDR + MIHDR) cmhdr.ihdr[w - MNHDR] = v;
                else cmhdr.lhdr[w - MNHDR - MIHDR] = v == 1 ? 1 : 0;
            }
        }
    }
    // KSTNM and KEVNM. The writer right-justifies the 16 characters of the
    // event name in 17 columns: the blank before them is the field's, not
    // the name's, and is left out, so that a file read and written again
    // keeps its event name where it was. A field that begins with another
    // character is taken from its first column.
    char* text = &kmhdr.khdr[0][0];
    if (!lines.next(&line)) {
        error_1319(name, nerr);
        return false;
    }
    columns(line, 1, 8, text);
    char event[18];
    columns(line, 9, 17, event);
    putkevnm(text, std::string_view(event[0] == ' ' ? event + 1 : event, KEVNMLEN));
    for (int l = 0; l < 7; ++l) {
        if (!lines.next(&line)) {
            error_1319(name, nerr);
            return false;
        }
        for (int k = 0; k < 3; ++k) columns(line, 1 + 8 * k, 8, kmhdr.khdr[3 + 3 * l + k]);
    }
    return true;
}

// Reads n values five to a line into v (zero-filled by its allocation: a
// line with fewer values leaves the rest of its samples at 0). False when a
// line is missing, or, with `last` (the file's last component), when its
// last line holds fewer values than it must: the file was cut inside it.
bool read_floats(Lines& lines, float* v, int n, bool last) {
    std::string_view line;
    std::string_view tok[5];
    for (int k = 0; k < n; k += 5) {
        if (!lines.next(&line)) return false;
        const int want = n - k < 5 ? n - k : 5;
        const int got = tokens(line, tok, want);
        if (last && k + 5 >= n && got < want) return false;
        for (int j = 0; j < got; ++j) v[k + j] = tofloat(tok[j]);
    }
    return true;
}

}  // namespace

bool floatformatok(const std::string& format) {
    size_t pct = format.find('%');
    if (pct == std::string::npos) return false;
    size_t i = pct + 1;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 2) ++i, ++digits;
    if (i < format.size() && format[i] == '.') {
        ++i;
        digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 2) ++i, ++digits;
    }
    if (i >= format.size() || std::strchr("eEfFgG", format[i]) == nullptr) return false;
    return format.find('%', i + 1) == std::string::npos;
}

void wrci(int n, const char* name, int namelen, const char* format, int* nerr, const char* hdrformat) {
    *nerr = 0;
    const std::string fmt(format);
    if (!floatformatok(fmt)) {
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in WRCI: not a float format:");
        apcmsg(fmt);
        return;
    }
    const std::string fn = nameof(name, namelen);
    BesideFile file;
    if (!file.open(fn, nerr)) return;
    FILE* f = file.stream();

    int nlen = 0, s1 = 0, s2 = 0;
    getfil(n, 1, &nlen, &s1, &s2, nerr);
    if (*nerr == 0) {
        Out out(f);
        for (int k = 0; k < MFHDR; ++k) {
            out.addf(hdrformat != nullptr ? hdrformat : fmt.c_str(), cmhdr.fhdr[k]);
            if (k % 5 == 4) out.newline();
        }
        int words[MNHDR + MIHDR + MLHDR];
        std::memcpy(words, cmhdr.nhdr, sizeof cmhdr.nhdr);
        std::memcpy(words + MNHDR, cmhdr.ihdr, sizeof cmhdr.ihdr);
        for (int k = 0; k < MLHDR; ++k) words[MNHDR + MIHDR + k] = cmhdr.lhdr[k] ? 1 : 0;
        for (int k = 0; k < MNHDR + MIHDR + MLHDR; ++k) {
            out.addi(words[k]);
            if (k % 5 == 4) out.newline();
        }
        const char* text = &kmhdr.khdr[0][0];
        out.adds("%8s", hdrtext(text, 1));
        out.adds("%17s", getkevnm(text));
        out.newline();
        for (int slot = 4; slot <= MKHDR; ++slot) {
            out.adds("%8s", hdrtext(text, slot));
            if ((slot - 4) % 3 == 2) out.newline();
        }
        const int npts_out = *npts < nlen ? (*npts > 0 ? *npts : 0) : nlen;
        write_floats(out, fmt.c_str(), cmmem.kebmem[s1], npts_out);
        if (Ncomp[n] >= 2) write_floats(out, fmt.c_str(), cmmem.kebmem[s2], npts_out);
        out.flush();
    }
    // A failed write is reported by the commit, with its reason.
    if (*nerr == 0) file.commit(nerr);
}

void rdci(int n, const char* name, int namelen, int* nlen, int* ndx1, int* ndx2, int* nerr) {
    *nerr = 0;
    *nlen = 0;
    *ndx1 = 0;
    *ndx2 = 0;
    const std::string fn = nameof(name, namelen);
    FILE* f = nullptr;
    zopens(&f, fn.c_str(), static_cast<int>(fn.size()) + 1, "ROTEXT", 6, nerr);
    if (*nerr != 0) return;

    Lines lines(f);
    if (!read_header(lines, fn, nerr)) {
        int status = 0;
        zcloses(f, &status);
        return;
    }
    if (*nvhdr < cmhdr.nvhdrc) updhdr(nerr);
    if (*nerr == 0 && (*npts == cmhdr.nundef || *b == cmhdr.fundef)) error_1319(fn, nerr);
    if (*nerr == 0) deltaok(fn, nerr);

    // The samples take at least one line per five values; a count the rest
    // of the file cannot hold is refused before any memory is taken for it.
    const int ncomp = *nerr == 0 ? hdrcomponents() : 0;
    if (*nerr == 0) {
        struct stat st;
        const long here = std::ftell(f);
        const long long rest =
            (::fstat(fileno(f), &st) == 0 && here >= 0) ? static_cast<long long>(st.st_size) - here : 0;
        if (*npts < 1 || static_cast<long long>(ncomp) * ((static_cast<long long>(*npts) + 4) / 5) > rest)
            error_1319(fn, nerr);
    }
    if (*nerr == 0) allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], nerr);
    if (*nerr == 0) {
        Ndsndx[n] = 1;
        putfil(n, nerr);
    }
    if (*nerr == 0) putcl(kmdfm.kdfl, MDFLNAMES + 1, fn.c_str(), static_cast<int>(fn.size()) + 1, nerr);
    if (*nerr == 0) {
        cmdfm.idflc = n;
        Nlndta[n] = *npts;
        Ncomp[n] = ncomp;
        const int i = n - 1;
        cmdfr.nstart[i] = 1;
        cmdfr.nstop[i] = *npts;
        cmdfr.ntotal[i] = *npts;
        cmdfr.nfillb[i] = cmdfr.nfille[i] = 0;
        *nlen = *npts;
        for (int c = 1; *nerr == 0 && c <= ncomp; ++c) allamb(&cmmem, *npts, &Ndxdta(n, c), nerr);
    }
    for (int c = 1; *nerr == 0 && c <= ncomp; ++c) {
        float* y = ownblock(Ndxdta(n, c), nerr);
        if (y != nullptr && !read_floats(lines, y, *npts, c == ncomp)) error_1319(fn, nerr);
    }
    if (*nerr == 0) {
        *ndx1 = Ndxdta(n, 1);
        *ndx2 = ncomp >= 2 ? Ndxdta(n, 2) : 0;
    }
    int status = 0;
    zcloses(f, &status);
}

}  // namespace keb
