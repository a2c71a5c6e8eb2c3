#include "datafile/libwriters.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/hdraccess.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

using namespace keb;

namespace {

void writearrays(BesideFile& file, const std::string& fn, const float* x, const float* y, int ncomp, int* nerr) {
    *nerr = 0;
    if (!file.open(fn, nerr)) return;
    float block[MHDRBLOCK];
    hdrtoblock(block);
    unsigned char disk[KEBHDRBYTES];
    map_hdr_out(block, disk);
    if (!file.write(disk, KEBHDRBYTES, nerr)) return;
    const int n = *npts > 0 ? *npts : 0;
    std::vector<float> words(static_cast<size_t>(n));
    const float* arrays[2] = {y, x};
    for (int c = 0; c < ncomp; ++c) {
        swapcopy(words.data(), arrays[c], static_cast<size_t>(n));
        if (!file.write(words.data(), 4 * words.size(), nerr)) return;
    }
}

// The components the header calls for, as READ takes them (the reader's
// rule, kept here since the user library holds the writers without the
// reader): two for an unevenly spaced time series or XY file and for
// every other kind but 3-D data, one otherwise.
int components() {
    const int kind = *iftype;
    if (kind == *itime || kind == *ixy || kind == *iunkn) return *leven ? 1 : 2;
    if (kind == *ixyz) return 1;
    return 2;
}

// Refuses, with 115 naming the file and the cause, what would make a file
// no reader takes back.
bool refuse(const std::string& fn, const std::string& why, int* nerr) {
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(fn);
    aplmsg(why);
    return false;
}

// A value as the message shows it: %g.
std::string floattext(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

}  // namespace

void keb::writecurrent(BesideFile& file, const std::string& fn, const float* x, const float* y, int* nerr) {
    writearrays(file, fn, x, y, *leven ? 1 : 2, nerr);
}

void keb::writecurrent(const std::string& fn, const float* x, const float* y, int* nerr) {
    BesideFile file;
    writecurrent(file, fn, x, y, nerr);
    if (*nerr == 0) file.commit(nerr);
}

extern "C" void wkeb0(const char* name, const float* x, const float* y, int* nerr, int namelen) {
    *nerr = 0;
    const std::string fn = filename_of(name, namelen);
    // The header says how many components the file holds: two for an
    // unevenly spaced file and for a spectrum (IFTYPE IRLIM or IAMPH), y
    // the first and x the second, as READ takes them back.
    const int ncomp = components();
    // A file READ refuses is not written either: a header version other
    // than the one written (READ refuses an unknown one and would take an
    // older one for a layout it is not), no samples (NPTS below 1 or
    // undefined), or an evenly spaced one whose DELTA breaks the rule for
    // intervals.
    if (*nvhdr != cmhdr.nvhdrc) {
        refuse(fn, "NVHDR " + std::to_string(*nvhdr) + ": the header is written in version " +
                       std::to_string(cmhdr.nvhdrc), nerr);
    } else if (*npts < 1) {
        refuse(fn, "NPTS " + std::to_string(*npts) + ": a file needs at least one sample", nerr);
    } else if (*leven && *iftype != *ixyz && !deltafits(*delta)) {
        refuse(fn, "DELTA " + floattext(*delta) + ": an evenly spaced file needs a positive DELTA", nerr);
    } else if (y == nullptr || (ncomp == 2 && x == nullptr)) {
        refuse(fn, ncomp == 2 ? "the header calls for two components; both arrays are needed"
                              : "no array of samples given", nerr);
    } else {
        BesideFile file;
        writearrays(file, fn, x, y, ncomp, nerr);
        if (*nerr == 0) file.commit(nerr);
    }
    if (*nerr != 0) wrtmsg(stdout);
}

extern "C" void wkeb0_(const char* name, const float* x, const float* y, int* nerr, size_t namelen) {
    wkeb0(name, x, y, nerr, textlength(namelen));
}

void keb::writeseries(const std::string& path, const float* y, int count, float begin, float interval,
                      int* nerr) {
    *nerr = 0;
    if (cmhdr.fundef != -12345.0f) {
        inihdr();
        inilhf();
        inimsg();
    }
    // No point means no first or last time: nothing is written, and the
    // current header and any file of that name stay as they were, as with
    // wkeb2.
    if (count < 1) {
        *nerr = 115;
        setmsg("ERROR", *nerr);
        apcmsg(path);
        return;
    }
    // Nor does an interval READ would refuse.
    if (!deltafits(interval)) {
        refuse(path, "DELTA " + floattext(interval) + ": an evenly spaced file needs a positive DELTA", nerr);
        return;
    }
    newhdr();
    *npts = count;
    *delta = interval;
    *b = begin;
    *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
    *leven = 1;
    writecurrent(path, nullptr, y, nerr);
}

extern "C" void wkeb1(const char* name, const float* y, const int* count, const float* begin,
                      const float* interval, int* nerr, int namelen) {
    writeseries(filename_of(name, namelen), y, *count, *begin, *interval, nerr);
    if (*nerr != 0) wrtmsg(stdout);
}

extern "C" void wkeb1_(const char* name, const float* y, const int* count, const float* begin,
                       const float* interval, int* nerr, size_t namelen) {
    wkeb1(name, y, count, begin, interval, nerr, textlength(namelen));
}
