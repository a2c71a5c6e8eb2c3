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

void keb::writecurrent(BesideFile& file, const std::string& fn, const float* x, const float* y, int* nerr) {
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
    const int ncomp = *leven ? 1 : 2;
    for (int c = 0; c < ncomp; ++c) {
        swapcopy(words.data(), arrays[c], static_cast<size_t>(n));
        if (!file.write(words.data(), 4 * words.size(), nerr)) return;
    }
}

void keb::writecurrent(const std::string& fn, const float* x, const float* y, int* nerr) {
    BesideFile file;
    writecurrent(file, fn, x, y, nerr);
    if (*nerr == 0) file.commit(nerr);
}

extern "C" void wkeb0(const char* name, const float* x, const float* y, int* nerr, int namelen) {
    writecurrent(filename_of(name, namelen), x, y, nerr);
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
