#include "datafile/vdffile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

KmShdr kmshdr;

namespace {

// 1-based word numbers of the header fields.
constexpr int WCLAS = 1, WFRMT = 2, WEVNM = 4, WSTNM = 6, WCHAN = 8, WCOM = 11, WDATE = 21, WTIME = 22,
              WDELT = 23, WNPTS = 24, WSEL = 25, WSLA = 26, WSLO = 27, WSDEP = 28, WCALG = 29, WREP = 30;

unsigned char* at(int word) { return kmshdr.bytes + 4 * (word - 1); }

int32_t getw(int word) {
    const unsigned char* p = at(word);
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

void putw(int word, int64_t value) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    unsigned char* p = at(word);
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

std::string gettext(int word, int count) { return std::string(reinterpret_cast<char*>(at(word)), count); }

// Sets text slot `slot` of the current header to `count` characters.
void settext(int slot, const std::string& text) { sethdrtext(kmhdr.khdr[0], slot, text); }

const float* block_of(int slot) { return cmmem.kebmem[slot]; }

bool defined(float v) { return v != cmhdr.fundef; }

bool defined_text(int slot) { return !undeftext(hdrtext(kmhdr.khdr[0], slot)); }

// A coordinate packed as degrees, minutes, seconds and hundredths.
double unpack_coordinate(int32_t v) {
    const int32_t c = v % 10000, d = v / 10000;
    const int32_t m = d % 100, g = d / 100;
    return g + m / 60.0 + c / 360000.0;
}

int64_t pack_coordinate(float x) {
    // Beyond a full turn no coordinate is meant: the word keeps its range.
    if (!(std::fabs(x) <= 360.0f)) return 0;
    const double g = std::trunc(static_cast<double>(x));
    const float f = x - static_cast<float>(g);
    const double m = std::trunc(static_cast<double>(f) * 60.0);
    const float f2 = static_cast<float>(static_cast<double>(f) * 60.0 - m);
    const double s = std::trunc(static_cast<double>(f2) * 60.0);
    const float f3 = static_cast<float>(static_cast<double>(f2) * 60.0 - s);
    const double c = std::trunc(static_cast<double>(f3) * 100.0 + 0.5);
    return static_cast<int64_t>(((g * 100 + m) * 100 + s) * 100 + c);
}

// A value x 100 truncated toward zero, within the 32-bit range.
// NaN gives 0. Without branches, so that the loop over the samples runs
// several at a time.
// A value rounded to the nearest hundredth as a header word, held to the
// 32-bit range of the word.
int64_t rounded_hundredths(double v) {
    const double h = std::trunc(v * 100.0 + 0.5);
    if (!(h == h)) return 0;
    return static_cast<int64_t>(std::min(std::max(h, -2147483648.0), 2147483647.0));
}

int32_t hundredths(double v) {
    const double h = std::min(std::max(v * 100.0, -2147483648.0), 2147483647.0);
    // The conversion to an integer truncates toward zero.
    return static_cast<int32_t>(h == h ? h : 0.0);
}

void fail(int number, int n, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    apcmsg(dflname(n));
}

}  // namespace

void rdshdr(int n, int handle, int* nerr) {
    *nerr = 0;
    zrabs(handle, kmshdr.bytes, VDFHDRWORDS, 0, nerr);
    if (*nerr != 0) {
        fail(114, n, nerr);
        return;
    }
    // The samples the header announces must be in the file.
    struct stat st;
    const long long count = getw(WNPTS);
    if (::fstat(-handle, &st) != 0 || count < 0 || 4 * (VDFHDRWORDS + count) > st.st_size) {
        fail(114, n, nerr);
        return;
    }
    if (getw(WDELT) == 0) {
        fail(1396, n, nerr);
        return;
    }
    // The rate is in hundredths of a hertz; a negative one gives no interval.
    if (!intervalok(dflname(n), 100.0 / getw(WDELT), nerr)) return;
    newhdr();
    char* text = kmhdr.khdr[0];
    putkevnm(text, gettext(WEVNM, 8));
    settext(1, gettext(WSTNM, 8));
    settext(21, gettext(WCHAN, 8));
    settext(24, gettext(WCHAN + 2, 4));

    *delta = static_cast<float>((1.0 / getw(WDELT)) * 100.0);
    *npts = getw(WNPTS);
    *stel = static_cast<float>(getw(WSEL) / 100.0);
    *stdp = static_cast<float>(getw(WSDEP) / 100.0);
    *stla = static_cast<float>(unpack_coordinate(getw(WSLA)));
    *stlo = static_cast<float>(unpack_coordinate(getw(WSLO)));

    const int32_t date = getw(WDATE), time = getw(WTIME);
    *nzyear = date / 10000;
    const int month = date / 100 - *nzyear * 100;
    const int day = date % 100;
    int jday = 0;
    kijdat(*nzyear, month, day, &jday, nerr);
    if (*nerr != 0) return;
    *nzjday = jday;
    *nzhour = time / 10000000;
    *nzmin = time / 100000 - *nzhour * 100;
    *nzsec = time / 1000 - (*nzhour * 100 + *nzmin) * 100;
    *nzmsec = time % 1000;

    int slot = 0;
    float* words = allamb(&cmmem, VDFXWORDS, &slot, nerr);
    if (*nerr != 0) return;
    cmdfr.nxvdf[n - 1] = slot;
    unsigned char* x = reinterpret_cast<unsigned char*>(words);
    std::memcpy(x, at(WCLAS), 8);       // class and format word
    std::memcpy(x + 8, at(WCALG), 4);   // word 29
    std::memcpy(x + 12, at(WCOM), 40);  // comment
    std::memcpy(x + 52, at(WREP), 600); // words 30 .. 179

    if (*nzyear >= 0 && *nzyear <= 99) *nzyear += 1900;
    *b = 0.0f;
    *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
    putfil(n, nerr);
}

void rdsdta(int n, int handle, int* nerr) {
    *nerr = 0;
    const int i = n - 1;
    const int nfillb = cmdfr.nfillb[i], nfille = cmdfr.nfille[i];
    const long r = static_cast<long>(cmdfr.nstop[i]) - cmdfr.nstart[i] - nfillb - nfille + 1;
    const long s = static_cast<long>(cmdfr.nstart[i]) + nfillb;
    float* data = ownblock(Ndxdta(n, 1), nerr);
    if (data == nullptr) return;
    if (nfillb > 0) std::memset(data, 0, sizeof(float) * static_cast<size_t>(nfillb));
    if (r > 0) {
        static Scratch<int32_t> room;  // the samples as read, kept between files
        int32_t* const words = room.get(static_cast<size_t>(r));
        zrabs(handle, words, static_cast<int>(r), VDFHDRWORDS + (s - 1), nerr);
        if (*nerr == 0) {
            swapwords(words, static_cast<size_t>(r));
            for (long k = 0; k < r; ++k) data[nfillb + k] = static_cast<float>(words[k] / 100.0);
        }
        room.trim();
        if (*nerr != 0) {
            fail(114, n, nerr);
            return;
        }
    }
    if (nfille > 0)
        std::memset(data + nfillb + (r > 0 ? r : 0), 0, sizeof(float) * static_cast<size_t>(nfille));
    *npts = Nlndta[n];
    extrmaNoted(data, *npts, depmin, depmax, depmen);
    *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
    putfil(n, nerr);
}

void wrvdf(int n, const char* name, int namelen, int ldata, int* nerr) {
    *nerr = 0;
    const std::string fn = filename_of(name, namelen);
    hdrfromblock(block_of(Ndxhdr[n]));

    // The header is built whole before the file is touched: a date that
    // cannot be written leaves no file behind.
    std::memset(kmshdr.bytes, ' ', 80);
    std::memset(kmshdr.bytes + 80, 0, sizeof kmshdr.bytes - 80);
    const char* text = kmhdr.khdr[0];
    if (defined_text(2)) std::memcpy(at(WEVNM), getkevnm(text).c_str(), std::min<size_t>(8, getkevnm(text).size()));
    auto put8 = [&](int word, int slot, size_t count) {
        const std::string v = hdrtext(text, slot);
        std::memcpy(at(word), v.data(), std::min(count, v.size()));
    };
    if (defined_text(1)) put8(WSTNM, 1, 8);
    if (defined_text(21)) put8(WCHAN, 21, 8);
    if (defined_text(24)) put8(WCHAN + 2, 24, 4);
    if (defined(*delta)) putw(WDELT, rounded_hundredths(1.0 / *delta));
    putw(WNPTS, *npts);
    if (defined(*stel)) putw(WSEL, rounded_hundredths(*stel));
    if (defined(*stdp)) putw(WSDEP, rounded_hundredths(*stdp));

    // The time of the first sample: the reference time moved by B, carried
    // into other days and years as far as it goes. Undefined time fields
    // give the time 0.
    const bool timeok = *nzhour != cmhdr.nundef && *nzmin != cmhdr.nundef && *nzsec != cmhdr.nundef &&
                        *nzmsec != cmhdr.nundef;
    long long t = timeok ? ((static_cast<long long>(*nzhour) * 60 + *nzmin) * 60 + *nzsec) * 1000 + *nzmsec : 0;
    int year = *nzyear, jday = *nzjday;
    if (defined(*b) && *b != 0.0f) {
        // A begin time more than ten thousand years away from the reference
        // gives no date the file can hold.
        const double shift = std::trunc(static_cast<double>(*b) * 1000.0 + 0.5);
        if (!(std::fabs(shift) < 1e4 * 366.0 * 86400000.0)) {
            fail(909, n, nerr);
            return;
        }
        t += static_cast<long long>(shift);
        constexpr long long day = 86400000;
        long long days = t >= 0 ? t / day : -((-t + day - 1) / day);
        t -= days * day;
        incdat(year, jday, static_cast<int>(days), &year, &jday);
    }
    const long long msec = t % 1000, sec = (t / 1000) % 60, min = (t / 60000) % 60, hour = t / 3600000;
    putw(WTIME, msec + ((hour * 100 + min) * 100 + sec) * 1000);
    // A file without a reference date has no date to write: it is refused
    // like an impossible one.
    if (*nzyear == cmhdr.nundef || *nzjday == cmhdr.nundef || jday < 1) {
        fail(909, n, nerr);
        return;
    }
    int month = 0, mday = 0;
    kidate(year, jday, &month, &mday, nerr);
    if (*nerr != 0) return;
    putw(WDATE, mday + (static_cast<int64_t>(year) * 100 + month) * 100);
    if (defined(*stla)) putw(WSLA, pack_coordinate(*stla));
    if (defined(*stlo)) putw(WSLO, pack_coordinate(*stlo));

    const int xslot = cmdfr.nxvdf[n - 1];
    if (xslot > 0) {
        const unsigned char* x = reinterpret_cast<const unsigned char*>(block_of(xslot));
        std::memcpy(at(WCLAS), x, 8);
        std::memcpy(at(WCALG), x + 8, 4);
        std::memcpy(at(WCOM), x + 12, 40);
        std::memcpy(at(WREP), x + 52, 600);
    }

    int handle = 1;
    if (ldata) znfile(&handle, fn.c_str(), static_cast<int>(fn.size()) + 1, "DATA", 4, nerr);
    else zopen(&handle, fn.c_str(), static_cast<int>(fn.size()) + 1, "DATA", 4, nerr);
    if (*nerr != 0) return;
    zwabs(handle, kmshdr.bytes, VDFHDRWORDS, 0, nerr);
    const int nlen = Nlndta[n] > 0 ? Nlndta[n] : 0;
    // The samples go out a piece at a time through a small area kept
    // between files, so that writing never holds a second copy of a file.
    static int32_t words[SAMPLEPIECE];
    for (int c = 1; ldata && *nerr == 0 && c <= Ncomp[n]; ++c) {
        const float* v = block_of(Ndxdta(n, c));
        for (int done = 0; *nerr == 0 && done < nlen;) {
            const int piece = std::min(nlen - done, SAMPLEPIECE);
            for (int k = 0; k < piece; ++k) words[k] = hundredths(v[done + k]);
            swapwords(words, static_cast<size_t>(piece));
            zwabs(handle, words, piece, VDFHDRWORDS + static_cast<long>(c - 1) * nlen + done, nerr);
            done += piece;
        }
    }
    // zwabs named the file and the system's reason when a write failed.
    if (*nerr != 0) {
        int cerr = 0;
        zclose(handle, &cerr);
    } else if (ldata) {
        zcommit(handle, nerr);
    } else if (::close(-handle) != 0) {
        writefailed(fn, errno, nerr);
    }
}

}  // namespace keb
