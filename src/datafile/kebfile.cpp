#include "datafile/kebfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr size_t STAGEBYTES = size_t{1} << 19;  // staging area of the sample reads and writes

const float* block_of(int slot) { return cmmem.kebmem[slot]; }

bool isundef(float v) { return v == cmhdr.fundef; }

// Reads exactly `bytes` bytes at `offset`; false on any shortfall.
bool readall(int fd, void* to, size_t bytes, off_t offset) {
    auto* p = static_cast<unsigned char*>(to);
    while (bytes > 0) {
        ssize_t got = ::pread(fd, p, bytes, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        bytes -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// swapcopy of samples that also takes the converted samples into the run
// of extrema, in order, a few thousand at a time while they are still in
// the nearest cache, so that the samples are read from memory once on
// their way in rather than converted in one pass and read again by extrma.
void swapcopyextrema(float* to, const void* from, size_t n, ExtremaRun* run) {
    if (n == 0) return;
    const auto* f = static_cast<const unsigned char*>(from);
    constexpr size_t kChunk = 4096;
    for (size_t i = 0; i < n; i += kChunk) {
        const size_t m = std::min(kChunk, n - i);
        swapcopy(to + i, f + 4 * i, m);
        run->take(to + i, m);
    }
}

// Writes exactly `bytes` bytes at `offset`; false on any failure.
bool writeall(int fd, const void* from, size_t bytes, off_t offset) {
    const auto* p = static_cast<const unsigned char*>(from);
    while (bytes > 0) {
        ssize_t put = ::pwrite(fd, p, bytes, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        p += put;
        bytes -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

void bad_header(const char* name, const char* line, int* nerr) {
    *nerr = 1318;
    setmsg("ERROR", *nerr);
    apcmsg(name);
    aplmsg(line);
}

// The 8 characters of a 9-byte text slot up to a NUL, blank-padded.
std::string slot8(const char* slot) {
    std::string s(slot, strnlen(slot, 8));
    s.resize(8, ' ');
    return s;
}

void setslot(char* slot, const char* text8) {
    std::memcpy(slot, text8, 8);
    slot[8] = '\0';
}

// Truncation toward zero of a double into an int; undefined when it does
// not fit.
int truncated(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return cmhdr.nundef;
    return static_cast<int>(v);
}

// The component orientation that an old instrument code gave, for the
// upgrade of version 2 headers.
void orientation_from_instrument(int code, float oldf) {
    struct Station {
        const char* name;
        float az23;
        float az24;
    };
    static const Station stations[] = {
        {"ELKO", 10.4699f, 280.4699f},
        {"KANA", 93.01f, 3.01f},
        {"LAND", 185.25f, 95.25f},
        {"MINA", 307.71f, 217.71f},
    };
    const float undef = cmhdr.fundef;
    switch (code) {
        case 23:
        case 24: {
            *cmpaz = undef;
            for (const Station& s : stations)
                if (std::memcmp(kstnm, s.name, 4) == 0) *cmpaz = code == 23 ? s.az23 : s.az24;
            *cmpinc = 90.0f;
            *lpspol = code == 23 ? 1 : 0;
            break;
        }
        case 25:
        case 26:
        case 29:
            *cmpaz = oldf;
            *cmpinc = 90.0f;
            *lpspol = 1;
            break;
        case 27:
            *cmpaz = 0.0f;
            *cmpinc = 90.0f;
            *lpspol = 1;
            break;
        case 28:
            *cmpaz = 90.0f;
            *cmpinc = 90.0f;
            *lpspol = 1;
            break;
        case 30:
            *cmpaz = 0.0f;
            *cmpinc = 180.0f;
            *lpspol = 0;
            break;
        case 31:
            *cmpaz = 0.0f;
            *cmpinc = 0.0f;
            *lpspol = 1;
            break;
        default:
            *cmpaz = undef;
            *cmpinc = undef;
            *lpspol = 1;
            break;
    }
}

// The text slots of the header in memory, 0-based as the upgrades number
// them (0 KSTNM, 1-2 KEVNM, 3 KHOLE ... 23 KINST).
char* kslot(int i) { return kmhdr.khdr[i]; }

void upgrade_3_to_4() {
    *nzmin = *nzsec;
    *nzsec = *nzmsec;
    *nzmsec = cmhdr.nundef;
    *lovrok = 1;
    // The event name takes the old slots 3 and 4 whole.
    std::string name = slot8(kslot(3)) + slot8(kslot(4));
    putkevnm(kmhdr.khdr[0], name);
    for (int i = 3; i <= 7; ++i) std::memcpy(kslot(i), kslot(i + 3), 9);
    for (int i = 8; i <= 11; ++i) std::memcpy(kslot(i), kslot(i + 4), 9);
    setslot(kslot(12), "UNDEF   ");
    for (int i = 13; i <= 23; ++i) setslot(kslot(i), "        ");
}

void upgrade_4_to_5() {
    std::string kept = slot8(kslot(12));
    if (kept == "UNDEF   ") kept = "-12345  ";
    for (int i = 4; i <= 23; ++i) setslot(kslot(i), "-12345  ");
    setslot(kslot(17), kept.c_str());
    *nsnpts = *npts;
    *npts = *nzyear;
    *nzyear = *nzjday;
    *nzjday = *nzhour;
    *nzhour = *nzmin;
    *nzmin = *nzsec;
    // The old ODELTA held the seconds with their fraction.
    const float od = *odelta;
    if (od > -2147483648.0f && od < 2147483648.0f) {
        *nzsec = static_cast<int>(od);
        const float fraction = od - static_cast<float>(*nzsec);
        *nzmsec = truncated(static_cast<double>(fraction) * 1000.0 + 0.5);
    } else {
        *nzsec = *nzmsec = cmhdr.nundef;
    }
    *odelta = cmhdr.fundef;
    *f = *mag;
    *mag = cmhdr.fundef;
}

// Refuses a file that does not hold the samples its header announces:
// NPTS below 0, or fewer bytes than the header and every component need.
bool holds_its_samples(long long filesize) {
    if (*npts < 0) return false;
    long long need = KEBHDRBYTES + 4LL * hdrcomponents() * static_cast<long long>(*npts);
    return filesize >= need;
}

// Rewrites the 158 header words of a file whose header was upgraded, and
// warns about it (warning 1318 with what happened; a file that cannot be
// opened for writing or written is named with the system's reason).
// `handle` is closed and reopened read-only.
void rewrite_upgraded(int n, int* handle, const char* name, int* nerr) {
    setmsg("WARNING", 1318);
    apcmsg(name);
    zclosec(*handle);
    int rw = 1, status = 0;
    zopenc(&rw, name, 0, 0, &status, static_cast<int>(std::strlen(name)));
    auto notupdated = [](int why) {
        aplmsg("Could not update header in disk file (" + std::string(std::strerror(why)) + ").");
        aplmsg("Header in memory has been updated.");
    };
    if (status != 0) {
        // zopenc leaves the failed open's errno as it was.
        notupdated(errno);
    } else {
        unsigned char disk[KEBHDRBYTES];
        map_hdr_out(block_of(Ndxhdr[n]), disk);
        if (!writeall(-rw, disk, sizeof disk, 0)) {
            notupdated(errno);
        } else {
            aplmsg("Headers in memory and on disk have been updated.");
        }
        zclosec(rw);
    }
    outmsg();
    clrmsg();
    // Open again for the samples; a failure shows as the data read's 114.
    zopenc(handle, name, 0, 1, &status, static_cast<int>(std::strlen(name)));
    *nerr = 0;
}

void read_header(int n, int* handle, const char* name, bool may_write, int* nerr) {
    *nerr = 0;
    const long long filesize = zsize(*handle);
    unsigned char disk[KEBHDRBYTES];
    if (filesize < KEBHDRBYTES || !readall(-*handle, disk, sizeof disk, 0)) {
        *nerr = 114;
        setmsg("ERROR", *nerr);
        apcmsg(name);
        return;
    }
    float* block = ownblock(Ndxhdr[n], nerr);
    if (block == nullptr) return;
    map_hdr_in(block, disk);
    hdrfromblock(block);

    bool upgraded = false;
    if (*nvhdr >= 1 && *nvhdr <= 5) {
        updhdr(nerr);
        if (*nerr == 0) putfil(n, nerr);
        if (*nerr != 0) {
            bad_header(name, "File is bad. Header could not be updated.", nerr);
            return;
        }
        upgraded = true;
    } else if (*nvhdr != 6) {
        bad_header(name, "Header version number is incorrect.", nerr);
        return;
    }

    // Numbers of the header are trusted only as far as the file bears them.
    if (!holds_its_samples(filesize)) {
        *nerr = 1320;
        setmsg("ERROR", *nerr);
        apcmsg(name);
        return;
    }
    if (upgraded && may_write) rewrite_upgraded(n, handle, name, nerr);

    // Distance and azimuths from the event to the station.
    if (!isundef(*stla) && !isundef(*stlo) && !isundef(*evla) && !isundef(*evlo) && *lcalda) {
        float dlat = *stla - *evla;
        float dlon = *stlo - *evlo;
        if (std::fabs(static_cast<double>(dlat)) < 0.000001 &&
            std::fabs(static_cast<double>(dlon)) < 0.000001) {
            *dist = *az = *baz = *gcarc = cmhdr.fundef;
        } else {
            *dist = *az = *baz = *gcarc = 0.0f;
            int derr = 0;
            distaz(*evla, *evlo, stla, stlo, 1, dist, az, baz, gcarc, &derr);
            if (derr != 0) {
                *dist = *az = *baz = *gcarc = cmhdr.fundef;
                clrmsg();
            }
        }
    }
    newstn(kstnm, kstnm, 9);
    if (*nzyear >= 0 && *nzyear <= 99) *nzyear += 1900;
    if (*leven) *e = evenend();
    putfil(n, nerr);
}

}  // namespace

int hdrcomponents() {
    const int kind = *iftype;
    if (kind == *itime || kind == *ixy || kind == *iunkn) return *leven ? 1 : 2;
    if (kind == *ixyz) return 1;
    return 2;
}

void rdhdr(int n, int* handle, const char* name, int* nerr) {
    read_header(n, handle, name, true, nerr);
}

void rdhdrprobe(int n, int handle, const char* name, int* nerr) {
    read_header(n, &handle, name, false, nerr);
}

void updhdr(int* nerr) {
    *nerr = 0;
    while (*nvhdr < 6) {
        switch (*nvhdr) {
            case 1:
            case -12345:
                *nvhdr = 2;
                break;
            case 2: {
                const int oldcode = *ihdr4;
                const float oldf = *f;
                *ihdr4 = cmhdr.iundef;
                *f = cmhdr.fundef;
                orientation_from_instrument(oldcode, oldf);
                *nvhdr = 3;
                break;
            }
            case 3:
                upgrade_3_to_4();
                *nvhdr = 4;
                break;
            case 4:
                upgrade_4_to_5();
                *nvhdr = 5;
                break;
            case 5:
                *lcalda = 1;
                *nvhdr = 6;
                break;
            default:
                *nerr = 106;
                setmsg("ERROR", *nerr);
                outmsg();
                return;
        }
    }
}

void newstn(const char* oldname, char* newname, int len) {
    if (len < 1) return;
    std::string name(oldname, strnlen(oldname, static_cast<size_t>(len - 1)));
    for (int i = 0; i < kmsnf.nsnf && i < MSNF; ++i) {
        if (name.size() >= 4 && std::memcmp(name.data(), kmsnf.ksnf[i], 4) == 0) {
            name.assign(kmsnf.ksnf[MSNF + i], 4);
            break;
        }
    }
    setfield(newname, len, name);
}

void rddta(int n, int handle, int* nerr) {
    *nerr = 0;
    const int nstart = cmdfr.nstart[n - 1];
    const int nstop = cmdfr.nstop[n - 1];
    const int nfillb = cmdfr.nfillb[n - 1];
    const int nfille = cmdfr.nfille[n - 1];
    const int ntotal = cmdfr.ntotal[n - 1];
    const long r = static_cast<long>(nstop) - nstart - nfillb - nfille + 1;
    const long s = static_cast<long>(nstart) + nfillb;
    // The extrema of a component read whole, with no zeros filled around
    // it, are taken as its samples are converted; the rest by extrma after.
    const bool whole = nfillb == 0 && nfille == 0 && r == Nlndta[n];
    ExtremaRun runs[2];
    for (int c = 1; c <= Ncomp[n]; ++c) {
        ExtremaRun* run = whole && (c == 1 || (c == 2 && !*leven)) ? &runs[c - 1] : nullptr;
        float* data = ownblock(Ndxdta(n, c), nerr);
        if (data == nullptr) return;
        if (nfillb > 0) std::memset(data, 0, sizeof(float) * static_cast<size_t>(nfillb));
        if (r > 0) {
            long long word = KEBHDRWORDS + static_cast<long long>(c - 1) * ntotal + (s - 1);
            size_t bytes = sizeof(float) * static_cast<size_t>(r);
            // The window arrives in one read into a staging area that stays
            // mapped between files (a window longer than the area in reads
            // of its size), and is converted on its way into the block,
            // which is written once.
            prefault(data + nfillb, bytes);
            static unsigned char stage[STAGEBYTES];
            size_t done = 0;
            bool ok = handle < 0;
            while (ok && done < bytes) {
                size_t piece = std::min(bytes - done, sizeof stage);
                ok = readall(-handle, stage, piece, static_cast<off_t>(4 * word + done));
                if (ok && run != nullptr) swapcopyextrema(data + nfillb + done / 4, stage, piece / 4, run);
                else if (ok) swapcopy(reinterpret_cast<unsigned char*>(data + nfillb) + done, stage, piece / 4);
                done += piece;
            }
            if (!ok) {
                *nerr = 114;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(n));
                return;
            }
        }
        if (nfille > 0) {
            long at = nfillb + (r > 0 ? r : 0);
            std::memset(data + at, 0, sizeof(float) * static_cast<size_t>(nfille));
        }
    }
    *npts = Nlndta[n];
    // The extrema of the first component, and of the second of an uneven
    // file, its x values, as B and E.
    auto extrema = [&](int c, float* minimum, float* maximum, float* mean) {
        const float* y = block_of(Ndxdta(n, c));
        if (!whole) {
            extrmaNoted(y, *npts, minimum, maximum, mean);
            return;
        }
        runs[c - 1].finish(*npts, minimum, maximum, mean);
        noteRun(y, *npts, runs[c - 1], *minimum, *maximum, *mean);
    };
    extrema(1, depmin, depmax, depmen);
    if (*leven) {
        *e = evenend();
    } else if (Ncomp[n] >= 2) {
        float mean = 0.0f;
        extrema(2, b, e, &mean);
    }
    putfil(n, nerr);
}

void rdkeb(int n, const char* name, int namelen, int lname, int ldata, int* nlen, int* ndxh,
           int* ndx1, int* ndx2, int* nerr, bool rewrite) {
    *nerr = 0;
    *nlen = 0;
    *ndxh = 0;
    *ndx1 = 0;
    *ndx2 = 0;
    int handle = 1;
    std::string fn(name, strnlen(name, namelen > 0 ? static_cast<size_t>(namelen) : 0));
    while (!fn.empty() && fn.back() == ' ') fn.pop_back();
    zopen(&handle, fn.c_str(), static_cast<int>(fn.size()) + 1, "RODATA", 6, nerr);
    if (*nerr != 0) return;

    allamb(&cmmem, MHDRBLOCK, ndxh, nerr);
    if (*nerr == 0) {
        cmdfm.idflc = n;
        Ndxhdr[n] = *ndxh;
        if (lname) putcl(kmdfm.kdfl, MDFLNAMES + 1, fn.c_str(), static_cast<int>(fn.size()) + 1, nerr);
    }
    if (*nerr == 0) {
        if (rewrite) rdhdr(n, &handle, fn.c_str(), nerr);
        else rdhdrprobe(n, handle, fn.c_str(), nerr);
    }
    if (*nerr == 0) deltaok(fn, nerr);
    if (*nerr == 0 && ldata) {
        defmem(n, 1, nerr);
        for (int c = 1; *nerr == 0 && c <= Ncomp[n]; ++c) allamb(&cmmem, Nlndta[n], &Ndxdta(n, c), nerr);
        if (*nerr == 0) rddta(n, handle, nerr);
        if (*nerr == 0) {
            *nlen = Nlndta[n];
            *ndx1 = Ndxdta(n, 1);
            *ndx2 = Ncomp[n] == 2 ? Ndxdta(n, 2) : 0;
        }
    }
    int cerr = 0;
    zclose(handle, &cerr);
}

void wrkeb(int n, const char* name, int namelen, int ldata, int* nerr) {
    *nerr = 0;
    int handle = 1;
    std::string fn(name, strnlen(name, namelen > 0 ? static_cast<size_t>(namelen) : 0));
    while (!fn.empty() && fn.back() == ' ') fn.pop_back();
    if (ldata) znfile(&handle, name, namelen, "DATA", 4, nerr);
    else zopen(&handle, name, namelen, "DATA", 4, nerr);
    if (*nerr != 0) return;

    // The file goes out through a small staging area kept between calls:
    // the header, then each component converted to disk order a piece at a
    // time, so that writing a file never takes a second copy of its samples.
    static unsigned char stage[STAGEBYTES];
    const int ncomp = ldata ? Ncomp[n] : 0;
    const size_t nlen = ldata ? static_cast<size_t>(Nlndta[n] > 0 ? Nlndta[n] : 0) : 0;
    map_hdr_out(block_of(Ndxhdr[n]), stage);
    off_t at = 4 * KEBHDRWORDS;
    bool ok = writeall(-handle, stage, static_cast<size_t>(at), 0);
    for (int c = 1; ok && c <= ncomp; ++c) {
        const float* from = block_of(Ndxdta(n, c));
        for (size_t done = 0; ok && done < nlen;) {
            const size_t words = std::min(nlen - done, STAGEBYTES / 4);
            swapcopy(stage, from + done, words);
            ok = writeall(-handle, stage, 4 * words, at);
            at += static_cast<off_t>(4 * words);
            done += words;
        }
    }
    if (!ok) {
        // A whole new file is dropped and the old one kept; a header
        // rewritten in place says why it could not be.
        writefailed(fn, errno, nerr);
        int cerr = 0;
        zclose(handle, &cerr);
        return;
    }
    if (ldata) {
        zcommit(handle, nerr);
    } else if (::close(-handle) != 0) {
        writefailed(fn, errno, nerr);
    }
}

}  // namespace keb
