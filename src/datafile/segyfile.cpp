#include "datafile/segyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/beside.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/dates.h"
#include "runtime/messages.h"
#include "runtime/binfile.h"

namespace keb {

namespace {

// ---- big-endian fields of the trace header -------------------------------

void put16(unsigned char* h, int at, long long v) {
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    h[at] = static_cast<unsigned char>(u >> 8);
    h[at + 1] = static_cast<unsigned char>(u);
}

void put32(unsigned char* h, int at, long long v) {
    const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<unsigned char>(u >> (24 - 8 * k));
}

void putfloat(unsigned char* h, int at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(h, at, static_cast<int32_t>(u));
}

int get16(const unsigned char* h, int at) { return static_cast<int16_t>((h[at] << 8) | h[at + 1]); }

int32_t get32(const unsigned char* h, int at) {
    return static_cast<int32_t>((uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) |
                                (uint32_t{h[at + 2]} << 8) | h[at + 3]);
}

float getfloat(const unsigned char* h, int at) {
    const uint32_t u = static_cast<uint32_t>(get32(h, at));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

bool defined(float v) { return v != cmhdr.fundef; }

// Half away from zero, truncated, within the 32-bit range.
long long rounded(double v) {
    const double r = std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<long long>(r);
}

long long truncated(double v) {
    const double r = std::trunc(v);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<long long>(r);
}

int orzero(int v) { return v == cmhdr.nundef ? 0 : v; }

// A time of the trace header at `at` (year, day, hour, minute, second at
// at .. at+8; the millisecond at `msat`): the reference time moved by
// `offset` (B or O; none when undefined), normalised.
void put_time(unsigned char* h, int at, int msat, float offset) {
    long long year = orzero(*nzyear), day = orzero(*nzjday);
    long long sec = orzero(*nzsec), msec = orzero(*nzmsec);
    if (defined(offset)) {
        const double whole = std::trunc(static_cast<double>(offset));
        const double frac = (static_cast<double>(offset) - whole) * 1000.0;
        sec += truncated(whole);
        msec += truncated(offset > 0.0f ? frac + 0.5 : frac - 0.5);
    }
    long long total = (((orzero(*nzhour) * 60LL) + orzero(*nzmin)) * 60 + sec) * 1000 + msec;
    constexpr long long oneday = 86400000;
    const long long days = total >= 0 ? total / oneday : -((-total + oneday - 1) / oneday);
    total -= days * oneday;
    if (days != 0) {
        int y = 0, d = 0;
        incdat(static_cast<int>(year), static_cast<int>(day), static_cast<int>(days), &y, &d);
        year = y;
        day = d;
    }
    put16(h, at, year);
    put16(h, at + 2, day);
    put16(h, at + 4, total / 3600000);
    put16(h, at + 6, (total / 60000) % 60);
    put16(h, at + 8, (total / 1000) % 60);
    put16(h, msat, total % 1000);
}

void error_name(int number, const std::string& name, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    apcmsg(name);
}

}  // namespace

void convlat(float* y, float* x) {
    constexpr double k = 6080.2 * 60.0 * 0.9144 / 3.0;
    constexpr double pi = 3.1415927;
    const double s = *x < 0.0f ? -1.0 : 1.0;
    const float r2 = *x * *x + *y * *y;
    const double r = std::sqrt(static_cast<double>(r2));
    const double lat = *y / k;
    // On the meridian the ratio is 1 but for rounding; it is kept within
    // the arc cosine's range.
    const double ratio = std::cos(r / k * pi / 180.0) / std::cos(lat * pi / 180.0);
    const double lon = s * std::acos(std::clamp(ratio, -1.0, 1.0)) * 180.0 / pi;
    *y = static_cast<float>(lat);
    *x = static_cast<float>(lon);
}

bool DoTime(const int ref[6], const int other[6], float* reffield, float* otherfield, const char* name) {
    if (ref[0] == 0 || ref[1] == 0) return false;
    *iztype = cmdfm.iztype;
    *reffield = 0.0f;
    short t[6];
    for (int k = 0; k < 6; ++k) t[k] = static_cast<short>(ref[k]);
    timecheck(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    *nzyear = t[0];
    *nzjday = t[1];
    *nzhour = t[2];
    *nzmin = t[3];
    *nzsec = t[4];
    *nzmsec = t[5];
    if (other[0] == 0 || other[1] == 0) {
        setmsg("WARNING", 907);
        if (*iztype == *ib) {
            apcmsg(std::string(" Cannot determine origin time for ") + name);
            aplmsg("Setting ORIGIN to BEGIN.");
        } else {
            apcmsg(std::string(" Cannot determine begin time for ") + name);
            aplmsg("Setting BEGIN to ORIGIN.");
        }
        outmsg();
        clrmsg();
        *otherfield = 0.0f;
        return true;
    }
    const int earlier = other[0] < *nzyear ? other[0] : *nzyear;
    const double year_days = isLeapYear(earlier) ? 366.0 : 365.0;
    const double v = (other[5] - *nzmsec) / 1000.0 + (other[4] - *nzsec) + (other[3] - *nzmin) * 60.0 +
                     (other[2] - *nzhour) * 3600.0 + (other[1] - *nzjday) * 3600.0 * 24.0 +
                     (other[0] - *nzyear) * 3600.0 * 24.0 * year_days;
    *otherfield = static_cast<float>(v);
    return true;
}

void wrsegy(int n, const char* name, int namelen, int* nerr) {
    *nerr = 0;
    // The name ends at its first white space (at most 128 characters).
    std::string fn(name, strnlen(name, static_cast<size_t>(namelen < 128 ? (namelen > 0 ? namelen : 0) : 128)));
    for (size_t k = 0; k < fn.size(); ++k)
        if (std::isspace(static_cast<unsigned char>(fn[k]))) {
            fn.resize(k);
            break;
        }

    unsigned char h[SEGYHDRBYTES] = {};
    if (*iftype != *itime || !*leven) {
        setmsg("WARNING", 1306);
        apcmsg("or spectral file.  File: ");
        apcmsg(fn);
        apcmsg(" filenumber: ");
        apimsg(n);
        outmsg();
        clrmsg();
    }
    // Event number: a KEVNM that is a number of at most 9 characters.
    {
        std::string ev = getkevnm(kmhdr.khdr[0]);
        while (!ev.empty() && std::isspace(static_cast<unsigned char>(ev.back()))) ev.pop_back();
        const size_t digit = (!ev.empty() && ev[0] == '-') ? 1 : 0;
        if (ev.size() <= 9 && digit < ev.size() && std::isdigit(static_cast<unsigned char>(ev[digit]))) {
            long long v = 0;
            for (size_t k = digit; k < ev.size() && std::isdigit(static_cast<unsigned char>(ev[k])); ++k)
                v = v * 10 + (ev[k] - '0');
            put32(h, 8, digit ? -v : v);
        }
    }
    for (int at : {28, 68, 70, 118, 120}) put16(h, at, 1);
    put16(h, 88, 2);
    if (defined(*dist)) put32(h, 36, truncated(*dist + 0.5));
    if (defined(*stel)) put32(h, 40, rounded(*stel));
    if (defined(*evel)) put32(h, 44, rounded(*evel));
    if (defined(*evdp)) put32(h, 48, truncated(*evdp + 0.5));
    if (defined(*evlo)) put32(h, 72, rounded(*evlo * 3600.0f));
    if (defined(*evla)) put32(h, 76, rounded(*evla * 3600.0f));
    if (defined(*stlo)) put32(h, 80, rounded(*stlo * 3600.0));
    if (defined(*stla)) put32(h, 84, rounded(*stla * 3600.0));

    const int count = *npts == cmhdr.nundef ? 0 : *npts;
    put16(h, 114, count > 32767 ? 32767 : count);
    put32(h, 228, count);
    if (defined(*delta)) {
        const float us = *delta * 1000000.0f;
        put16(h, 116, us >= 32767.0f ? 1 : truncated(us + 0.5));
        put32(h, 200, truncated(*delta * 1000000.0 + 0.5));
    }
    put_time(h, 156, 206, *b);
    put_time(h, 208, 218, *o);
    // A trace whose first-sample and trigger dates are both absent (no
    // reference date) is one that no reader can place in time: it is not
    // written, rather than written as a file READ SEGY refuses.
    auto absent = [&](int at) { return get16(h, at) == 0 || get16(h, at + 2) == 0; };
    if (absent(156) && absent(208)) {
        error_name(907, fn, nerr);
        aplmsg("A SEG-Y trace needs a reference date (NZYEAR and NZJDAY); the file has none. Not written.");
        return;
    }
    const std::string station = hdrtext(kmhdr.khdr[0], 1);
    if (station.compare(0, 6, "-12345") != 0) std::memcpy(h + 180, station.data(), std::min<size_t>(6, station.size()));
    const std::string component = hdrtext(kmhdr.khdr[0], 21);
    if (component.compare(0, 6, "-12345") != 0)
        std::memcpy(h + 194, component.data(), std::min<size_t>(4, component.size()));
    put16(h, 204, 1);

    // The samples fill the 32-bit range; the extremes are scaled the same
    // way before they are rounded, so that small values keep their size.
    const int nlen = Nlndta[n] > 0 ? Nlndta[n] : 0;
    const int nout = count < nlen ? (count > 0 ? count : 0) : nlen;
    const float* y = nlen > 0 ? cmmem.kebmem[Ndxdta(n, 1)] : nullptr;
    // The largest finite magnitude (NaN and infinities left out, which the
    // integers cannot hold), in eight running maxima so that each does not
    // wait for the one before.
    float runs[8] = {};
    for (int k = 0; k < nout; ++k) {
        const float a = std::fabs(y[k]);
        runs[k & 7] = std::max(runs[k & 7], a <= FLT_MAX ? a : 0.0f);
    }
    const double largest = *std::max_element(runs, runs + 8);
    // The stored factor 1/scale stays a normal float: samples so small that
    // the full range would need a smaller one take the smallest normal
    // factor, 2^-126, and fill fewer bits of the integers.
    constexpr double kFullRange = 2147483600.0;
    float scale = 1.0f;
    if (largest >= kFullRange * FLT_MIN) scale = static_cast<float>(kFullRange / largest);
    else if (largest > 0.0) scale = 0x1p126f;
    putfloat(h, 220, 1.0f / scale);
    if (defined(*depmax)) put32(h, 232, rounded(*depmax * scale));
    if (defined(*depmin)) put32(h, 236, rounded(*depmin * scale));
    // The samples as written, a piece at a time through a small area kept
    // between files, so that writing never holds a second copy of a file.
    static int32_t words[SAMPLEPIECE];
    auto convert = [&](int first, int count) {
        for (int k = 0; k < count; ++k) {
            // Half away from zero and within the 32-bit range; the conversion
            // to an integer truncates toward zero, and NaN gives 0. Written
            // without branches, which random signs would keep mispredicting
            // (-0 takes -0.5, which gives 0 as well).
            const double v = static_cast<double>(y[first + k] * scale);
            double d = v + std::copysign(0.5, v);
            d = std::min(std::max(d, -2147483648.0), 2147483647.0);
            words[k] = static_cast<int32_t>(d == d ? d : 0.0);
        }
        swapwords(words, static_cast<size_t>(count));
    };

    BesideFile file;
    if (!file.open(fn, nerr)) return;
    if (!file.write(h, SEGYHDRBYTES, nerr)) return;
    for (int first = 0; first < nout;) {
        const int count = std::min(nout - first, SAMPLEPIECE);
        convert(first, count);
        if (!file.write(words, 4 * static_cast<size_t>(count), nerr)) return;
        first += count;
    }
    file.commit(nerr);
}

void rdsegy(int n, const char* name, int namelen, int* nerr) {
    *nerr = 0;
    std::string fn(name, strnlen(name, static_cast<size_t>(namelen > 0 ? namelen : 0)));
    while (!fn.empty() && std::isspace(static_cast<unsigned char>(fn.back()))) fn.pop_back();
    struct stat look {};
    const int fd = fn.empty() ? -1 : openwithoutwaiting(fn.c_str(), O_RDONLY | O_CLOEXEC, &look);
    if (fd < 0) {
        error_name(101, fn, nerr);
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    unsigned char h[SEGYHDRBYTES];
    if (::pread(fd, h, SEGYHDRBYTES, 0) != SEGYHDRBYTES) {
        error_name(114, fn, nerr);
        return;
    }
    // A file that begins with the reel headers of a SEG-Y tape (3,200 bytes
    // of text, then a 400-byte binary header with a sample format code of 1
    // to 16) holds no trace header where one is read: refused rather than
    // read as garbage. The reel is told by its text ("C 1" or "C01" in
    // EBCDIC or ASCII), or, when the text is blank or says nothing, by its
    // binary header: a sample interval and a sample count per trace that
    // the first trace header, at byte 3,600, repeats.
    {
        const bool ebcdic = h[0] == 0xC3 && ((h[1] == 0x40 && h[2] == 0xF1) || (h[1] == 0xF0 && h[2] == 0xF1));
        const bool ascii = h[0] == 'C' && ((h[1] == ' ' && h[2] == '1') || (h[1] == '0' && h[2] == '1'));
        unsigned char reel[400 + SEGYHDRBYTES];
        const bool whole = ::pread(fd, reel, sizeof reel, 3200) == static_cast<ssize_t>(sizeof reel);
        unsigned char format[2];
        const bool hasformat = whole || ::pread(fd, format, 2, 3224) == 2;
        const int code = whole ? get16(reel, 24) : hasformat ? get16(format, 0) : 0;
        bool isreel = (ebcdic || ascii) && code >= 1 && code <= 16;
        if (!isreel && whole && code >= 1 && code <= 16) {
            const unsigned char* trace = reel + 400;
            const int interval = get16(reel, 16), samples = get16(reel, 20);
            const int traceSamples = get16(trace, 114), traceInterval = get16(trace, 116);
            isreel = interval > 0 && samples > 0 && traceInterval == interval && traceSamples == samples;
        }
        if (isreel) {
            *nerr = 1037;
            setmsg("ERROR", *nerr);
            apcmsg(fn);
            return;
        }
    }
    int count = get16(h, 114);
    if (count == 32767 || count == 0) count = get32(h, 228) != 0 ? get32(h, 228) : cmhdr.nundef;
    if (count < 0) {
        error_name(1340, fn, nerr);
        return;
    }
    // The sampling interval in microseconds: the short field, or the int
    // field when the short one holds 0 or 1. Neither may be 0 or negative.
    const int us16 = get16(h, 116);
    const long long us = us16 == 1 || us16 == 0 ? get32(h, 200) : us16;
    if (!intervalok(fn, static_cast<double>(us) / 1000000.0, nerr)) return;
    // The samples the header announces must be in the file.
    const int width = get16(h, 204) == 1 ? 4 : 2;
    struct stat st;
    if (::fstat(fd, &st) != 0 || SEGYHDRBYTES + static_cast<long long>(width) * count > st.st_size) {
        error_name(114, fn, nerr);
        return;
    }
    putcl(kmdfm.kdfl, MDFLNAMES + 1, fn.c_str(), static_cast<int>(fn.size()) + 1, nerr);
    if (*nerr != 0) {
        *nerr = 1387;
        setmsg("ERROR", *nerr);
        return;
    }
    allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], nerr);
    if (*nerr != 0) return;
    Nlndta[n] = count;
    Ndsndx[n] = 1;
    newhdr();
    for (int& v : cmhdr.lhdr) v = 0;
    putkevnm(kmhdr.khdr[0], "-12345");
    *npts = count;
    allamb(&cmmem, count > 0 ? count : 1, &Ndxdta(n, 1), nerr);
    if (*nerr != 0) return;
    Ncomp[n] = 1;

    auto orundef = [](int32_t v) { return v == 0 ? cmhdr.fundef : static_cast<float>(v); };
    *dist = orundef(get32(h, 36));
    *stel = orundef(get32(h, 40));
    *evel = orundef(get32(h, 44));
    *evdp = orundef(get32(h, 48));
    *delta = static_cast<float>(static_cast<double>(us) / 1000000.0);
    const float stored = getfloat(h, 220);
    const int gain = get16(h, 120) != 0 ? get16(h, 120) : 1;
    *scale = stored != 0.0f ? stored / static_cast<float>(gain) : 1.0f;
    float factor = 1.0f;
    if (cmdfm.lscale) {
        factor = *scale;
        *scale = 1.0f;
    }
    *depmax = get32(h, 232) == 0 ? cmhdr.fundef : static_cast<float>(get32(h, 232)) * factor;
    *depmin = get32(h, 236) == 0 ? cmhdr.fundef : static_cast<float>(get32(h, 236)) * factor;

    float* data = ownblock(Ndxdta(n, 1), nerr);
    if (data == nullptr) return;
    if (count > 0) {
        const size_t bytes = static_cast<size_t>(width) * count;
        static Scratch<int32_t> room;  // the samples as read, kept between files
        int32_t* const raw = room.get((bytes + 3) / 4);
        const bool read = ::pread(fd, raw, bytes, SEGYHDRBYTES) == static_cast<ssize_t>(bytes);
        if (read && width == 4) {
            swapwords(raw, static_cast<size_t>(count));
            for (int k = 0; k < count; ++k) data[k] = static_cast<float>(raw[k]) * factor;
        } else if (read) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(raw);
            for (int k = 0; k < count; ++k) data[k] = static_cast<float>(get16(p, 2 * k)) * factor;
        }
        room.trim();
        if (!read) {
            error_name(114, fn, nerr);
            return;
        }
    }

    int first[6], trigger[6];
    for (int k = 0; k < 5; ++k) {
        first[k] = get16(h, 156 + 2 * k);
        trigger[k] = get16(h, 208 + 2 * k);
    }
    first[5] = get16(h, 206);
    trigger[5] = get16(h, 218);
    bool found = false;
    if (cmdfm.iztype == 11) {
        found = DoTime(trigger, first, o, b, fn.c_str()) || DoTime(first, trigger, b, o, fn.c_str());
    } else {
        found = DoTime(first, trigger, b, o, fn.c_str()) || DoTime(trigger, first, o, b, fn.c_str());
    }
    if (!found) {
        *nerr = 907;
        setmsg("ERROR", *nerr);
        apcmsg(" Cannot determine BEGIN or ORIGIN time for " + fn);
        aplmsg("Skipping file.");
        return;
    }
    *e = static_cast<float>(sampletime(*b, count - 1, *delta));

    {
        char cmp[9];
        std::snprintf(cmp, sizeof cmp, "      %d", get32(h, 12));
        std::string c(cmp);
        if (h[194] != 0 && std::memcmp(h + 194, "    ", 4) != 0)
            c = std::string(reinterpret_cast<const char*>(h + 194), 4) + "    ";
        sethdrtext(kmhdr.khdr[0], 21, c);
        sethdrtext(kmhdr.khdr[0], 1,
                   std::string(reinterpret_cast<const char*>(h + 180), strnlen(reinterpret_cast<const char*>(h + 180), 6)));
        if (get32(h, 8) != 0) putkevnm(kmhdr.khdr[0], std::to_string(get32(h, 8)));
    }

    // Coordinates: a scalar c multiplies, a negative one divides; 0 is
    // taken as 1 (it would make every coordinate 0).
    int c = get16(h, 70);
    const float cf = c == 0 ? 1.0f : (c < 0 ? -1.0f / static_cast<float>(c) : static_cast<float>(c));
    float sx = static_cast<float>(get32(h, 72)) * cf, sy = static_cast<float>(get32(h, 76)) * cf;
    float rx = static_cast<float>(get32(h, 80)) * cf, ry = static_cast<float>(get32(h, 84)) * cf;
    if (get16(h, 88) == 1) {
        convlat(&ry, &rx);
        convlat(&sy, &sx);
    } else {
        sx /= 3600.0f;
        sy /= 3600.0f;
        rx /= 3600.0f;
        ry /= 3600.0f;
    }
    *stla = ry;
    *stlo = rx;
    *evla = sy;
    *evlo = sx;
    *leven = *lpspol = *lovrok = 1;
    *lcalda = defined(*stla) && defined(*stlo) && defined(*evla) && defined(*evlo);

    const int i = n - 1;
    cmdfr.nstart[i] = 1;
    cmdfr.nstop[i] = cmdfr.ntotal[i] = count;
    cmdfr.nfillb[i] = cmdfr.nfille[i] = 0;
    cmdfm.idflc = n;
    putfil(n, nerr);
}

}  // namespace keb
