// BEAM: the delay-and-sum beam of the time series in memory for a plane
// wave of given back azimuth and apparent velocity, optionally corrected
// for station elevation, written as a new data file; memory is unchanged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/fks.h"
#include "analysis/fks_offsets.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/convert.h"

namespace keb {

namespace {

// beam[i] += trace[i - shift] for the beam samples whose source lies in
// the trace's own ntrace samples. The bounds are formed in 64 bits: a
// shift clamped to the int range (a huge delay) leaves the trace outside
// the beam instead of wrapping.
void addshifted(const float* trace, int ntrace, float* beam, int count, int shift) {
    const long long first = std::max<long long>(shift, 0);
    const long long last = std::min<long long>(static_cast<long long>(ntrace) + shift, count);  // one past
    for (long long i = first; i < last; ++i) beam[i] += trace[i - shift];
}

// A span of samples that is a whole number up to rounding.
int samplecount(double samples) { return clampcount(std::round(samples)); }

// Nearest whole sample, halves away from zero.
int nearestshift(double samples) {
    return clampcount(samples >= 0.0 ? samples + 0.5 : samples - 0.5);
}

struct BeamFile {
    const std::vector<float>* beam;
    float b, delta;
};

void fillbeam(float* data, void* ctx) {
    const BeamFile& f = *static_cast<const BeamFile*>(ctx);
    const int n = static_cast<int>(f.beam->size());
    std::memcpy(data, f.beam->data(), sizeof(float) * f.beam->size());
    *iftype = *itime;
    *npts = n;
    *b = f.b;
    *delta = f.delta;
    extrma(data, 1, n, depmin, depmax, depmen);
    *user7 = *user8 = *user9 = 0.0f;
}

// Reads BEAM's options; false when the command is to end.
bool readoptions(int* lec, int* nerr) {
    while (lcmore(nerr)) {
        float values[3] = {};
        int count = 0, index = 0;
        char text[129] = {};
        if (lkreal("B#EARING$", 9, &cmfks.bearing)) {
        } else if (lkreal("V#ELOCITY$", 10, &cmfks.velocity)) {
        } else if (lckey("E#C$", 4)) {
            optreals(0, 2, values, &count, true);
            *lec = 1;
            if (count >= 1) cmfks.ecangle = values[0];
            if (count >= 2) cmfks.ecvelocity = values[1];
        } else if (lckey("C#ENTER$", 8)) {
            optreals(2, 3, values, &count, true);
            if (count >= 2) {
                for (int k = 0; k < count; ++k) cmfks.center[k] = values[k];
                cmfks.ncenter = count;
            }
        } else if (lklist("O#FFSET$", 8, cmfks.koffsetmodes[0], 9, 5, &index)) {
            if (index > 0) cmfks.ioffset = index - 1;
        } else if (int mode = -1; lklogra("REF#ERENCE$", 11, 2, 3, &mode, values, &count, nerr)) {
            if (*nerr != 0) return false;  // the parser has shown the error
            if (mode == 2) {
                cmfks.lreference = 1;
                cmfks.refpoint[0] = values[0];
                cmfks.refpoint[1] = values[1];
                cmfks.refpoint[2] = count >= 3 ? values[2] : 0.0f;
                cmfks.nreference = count;
            } else if (mode >= 0) {
                cmfks.lreference = mode;
            }
        } else if (int nchar = 0; lkname("W#RITE$", 7, 128, text, 129, &nchar)) {
            if (nchar > 0) setfield(cmfks.kbeamfile, 129, std::string(text, static_cast<size_t>(nchar)));
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return false;
    if (*lec && cmfks.ncenter == 2) {
        std::fputs("ERR: If EC is desired, you must specify z for CENTER.\n", stdout);
        *nerr = 1001;
        return false;
    }
    return true;
}

}  // namespace

void beamadd(const float* trace, float* beam, int count, int shift) { addshifted(trace, count, beam, count, shift); }

void xbeam(int* nerr) {
    *nerr = 0;
    int lec = 0;
    if (!readoptions(&lec, nerr)) return;
    vflist(nerr);
    if (*nerr != 0) return;
    // The delays divide by the velocity, and the elevation corrections by
    // theirs: 0 gives no beam at all.
    const char* zero = cmfks.velocity == 0.0f ? "VELOCITY" : lec && cmfks.ecvelocity == 0.0f ? "EC" : nullptr;
    if (zero != nullptr) {
        *nerr = 1701;
        setmsg("ERROR", *nerr);
        apcmsg(zero);
        return;
    }

    const float bearing = static_cast<float>(cmfks.bearing * 3.14159265 / 180.0);
    const float ecangle = static_cast<float>(cmfks.ecangle * 3.14159265 / 180.0);
    const std::string name = fieldtext(cmfks.kbeamfile, 129);

    const int nfiles = cmdfm.ndfl;
    std::vector<float> east(static_cast<size_t>(nfiles)), north(static_cast<size_t>(nfiles)),
        elev(static_cast<size_t>(nfiles));
    calcBeamOffsets(nfiles, lec, east.data(), north.data(), elev.data(), nerr);
    if (*nerr != 0) return;

    // First pass: the window and the sampling interval.
    int npts1 = 0;
    float bmin = 0.0f, emax = 0.0f, delta1 = 0.0f;
    bool aligned = true;
    for (int i = 1; i <= nfiles; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (i == 1) {
            npts1 = *npts;
            bmin = *b;
            emax = *e;
            delta1 = *delta;
            continue;
        }
        if (*delta != delta1) {
            *nerr = 1801;
            setmsg("OUTPUT", *nerr);
            apcmsg("DELTA");
            apcmsg(" - can be fixed using INTERPOLATE command");
            typmsg("ERROR");
            return;
        }
        if (*npts != npts1 || *b != bmin) aligned = false;
        if (*b < bmin) bmin = *b;
        if (*e > emax) emax = *e;
    }
    if (!aligned) {
        std::fputs("\a\nCAUTION:  Waveforms not properly aligned.", stdout);
        std::fputs("  Filling with zeros and proceding.\n", stdout);
    }

    // Samples are counted to the nearest whole number: the window's float
    // times need not be exact multiples of DELTA (59.95 / 0.05 is
    // 1198.99...), and a truncated count would lose the extra sample or
    // place a trace one sample early.
    const int length = samplecount((static_cast<double>(emax) - bmin) / delta1) + 2;
    std::vector<float> beam, filled;
    try {
        beam.assign(static_cast<size_t>(length > 0 ? length : 0), 0.0f);
    } catch (const std::bad_alloc&) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        apimsg(length);
        return;
    }

    int used = 0;
    for (int i = 1; i <= nfiles; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*iftype != *itime) break;
        const float* trace = cmmem.kebmem[ndx1];
        int ntrace = nlen;
        if (!aligned) {
            try {
                filled.assign(static_cast<size_t>(length), 0.0f);
            } catch (const std::bad_alloc&) {
                std::fputs("error allocating filled waveform--xbeam\n", stdout);
                *nerr = 301;
                setmsg("ERROR", *nerr);
                return;
            }
            const int at = samplecount((static_cast<double>(*b) - bmin) / delta1);
            for (int k = 0; k < nlen && at + k < length; ++k)
                if (at + k >= 0) filled[static_cast<size_t>(at + k)] = trace[k];
            trace = filled.data();
            ntrace = length;
        }
        const size_t f = static_cast<size_t>(i - 1);
        float t = (std::cos(bearing) * (north[f] - cmfks.center[1]) + std::sin(bearing) * (east[f] - cmfks.center[0])) /
                  cmfks.velocity;
        if (lec) t -= (elev[f] - cmfks.center[2]) / (cmfks.ecvelocity * std::cos(ecangle));
        addshifted(trace, ntrace, beam.data(), length, nearestshift(static_cast<double>(t) / delta1));
        ++used;
    }
    std::printf("NUM TIME-SERIES FILES FROM THE START OF DFL:%ld \n", static_cast<long>(used));
    if (used == 0) return;
    for (float& v : beam) v /= static_cast<float>(used);

    BeamFile file{&beam, bmin, delta1};
    writetempfile(name.c_str(), length, fillbeam, &file, nerr);
}

}  // namespace keb
