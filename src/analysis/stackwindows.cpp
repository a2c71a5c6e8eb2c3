#include "analysis/stackwindows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "analysis/sss.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/convert.h"

namespace keb {

namespace {

// trunc(v) as an int, held within the int range (a window far from the
// file gives a large offset, never an overflow).
long long truncated(double v) {
    constexpr double big = 4.0e15;
    return static_cast<long long>(std::trunc(std::clamp(v, -big, big)));
}

// The whole samples from time a to time b at interval delta, cut toward
// zero; a place within the rounding of the single-precision times of a
// whole sample is that sample.
long long samplesbetween(double a, double b, double delta) {
    return truncated(wholeifnear((b - a) / delta, (std::fabs(a) + std::fabs(b)) / delta));
}

// A length, scale or width at the current token: a number above zero. One
// at or below zero is refused with the allowed range and the setting keeps
// its value; false then (the command's error is pending).
bool positivevalue(float* value) {
    const int j = cmcom.itok;
    const float v = Flnum(j);
    if (v > 0.0f && std::isfinite(v)) {
        cmcom.itok = j + 1;
        *value = v;
        return true;
    }
    cfmt("OUTSIDE ALLOWED RANGE:$", 23);
    showrange(1e-30, static_cast<double>(std::numeric_limits<float>::max()), 12);
    cresp();
    return false;
}

// A pair of distances at the current token: the second above the first.
bool ascendingpair(float first, float second) {
    if (second > first) return true;
    cfmt("OUTSIDE ALLOWED RANGE:$", 23);
    showrange(static_cast<double>(first), static_cast<double>(std::numeric_limits<float>::max()), 12);
    cresp();
    return false;
}

}  // namespace

void definelimits(double t1, double t2, double b, double e, double delta, int* windowOffset, int* fileOffset,
                  int* count) {
    *windowOffset = *fileOffset = *count = 0;
    if (!(delta > 0.0) || !std::isfinite(t1) || !std::isfinite(t2) || !std::isfinite(b) || !std::isfinite(e))
        return;
    const long long s = samplesbetween(b, t1, delta);
    const long long w = samplesbetween(b, t2, delta) + 1;
    const long long n = samplesbetween(b, e, delta) + 1;
    if (s > n || w < 1) return;
    long long wo = 0, fo = 0;
    if (s < 0) wo = -s;
    else fo = s;
    long long c = std::min(n, w) - fo;
    // Both window ends are rounded toward zero: a file beginning just
    // after the window's end would otherwise get one place past it.
    const long long length = samplesbetween(t1, t2, delta) + 1;
    c = std::min(c, length - wo);
    constexpr long long most = std::numeric_limits<int>::max();
    if (c <= 0 || wo > most || fo > most) return;
    *windowOffset = static_cast<int>(wo);
    *fileOffset = static_cast<int>(fo);
    *count = static_cast<int>(std::min(c, most));
}

long long windowsamples(double t1, double t2, double delta) { return samplesbetween(t1, t2, delta) + 1; }

void xtimewindow(int* nerr) {
    while (lcmore(nerr)) {
        const int j = cmcom.itok;
        if (optisnum(j) && optisnum(j + 1)) {
            const double t1 = Flnum(j), t2 = Flnum(j + 1);
            if (t2 <= t1) {
                // The end must lie after the start; the window stays.
                cmcom.itok = j + 1;
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                showrange(t1, static_cast<double>(std::numeric_limits<float>::max()), 12);
                cresp();
                continue;
            }
            cmcom.itok = j + 2;
            Twlim[1] = t1;
            Twlim[2] = t2;
            cmsss.ltimewin = 1;
        } else {
            illegaloption();
        }
    }
}

void xdistancewind(int* nerr) {
    while (lcmore(nerr)) {
        int unit = 0;
        float pair[2] = {0.0f, 0.0f};
        int got = 0;
        if (lckey("USEDATA$", 8)) {
            cmsss.idistwin = 1;
        } else if (lckey("WIDTH$", 6)) {
            float width = 0.0f;
            if (!optisnum(cmcom.itok)) {
                illegaloption();
            } else if (positivevalue(&width)) {
                cmsss.distwidth = width;
                cmsss.idistwin = 2;
            }
        } else if (lklist("UNITS$", 6, kmsss.kdwun[0], 9, 3, &unit)) {
            const int newunit = unit == 2 ? 2 : 1;  // KM counts as kilometres
            if (newunit != cmsss.idistunit) {
                for (int k = 1; k <= 2; ++k)
                    Dwlim[k] = newunit == 1 ? static_cast<float>(Dwlim[k] * STACKKMPERDEG)
                                            : static_cast<float>(Dwlim[k] / STACKKMPERDEG);
            }
            cmsss.idistunit = newunit;
        } else if (lckey("FIXED$", 6)) {
            const int at = cmcom.itok;
            if (lcra(2, 2, pair, &got) && got == 2 && (cmcom.itok = at + 1, ascendingpair(pair[0], pair[1]))) {
                cmcom.itok = at + 2;
                Dwlim[1] = pair[0];
                Dwlim[2] = pair[1];
                cmsss.idistwin = 3;
            }
        } else if (optisnum(cmcom.itok) && optisnum(cmcom.itok + 1)) {
            const float first = Flnum(cmcom.itok), second = Flnum(cmcom.itok + 1);
            ++cmcom.itok;
            if (!ascendingpair(first, second)) continue;
            Dwlim[1] = first;
            Dwlim[2] = second;
            ++cmcom.itok;
            cmsss.idistwin = 3;
        } else {
            illegaloption();
        }
    }
}

namespace {

// The options of TIMEAXIS and DISTANCEAXIS: a FIXED keyword with an
// optional length, a SCALED keyword with an optional scale.
void axisoptions(const char* const fixedwords[], int nfixed, const char* const scaledwords[], int nscaled,
                 int* mode, float* length, float* scale, int* nerr) {
    auto anyof = [](const char* const words[], int count) {
        for (int i = 0; i < count; ++i)
            if (lckey(words[i], static_cast<int>(std::char_traits<char>::length(words[i])))) return true;
        return false;
    };
    while (lcmore(nerr)) {
        // A length or a scale must be above zero; one refused leaves the
        // mode and the value as they were.
        if (anyof(fixedwords, nfixed)) {
            if (!optisnum(cmcom.itok) || positivevalue(length)) *mode = 1;
        } else if (anyof(scaledwords, nscaled)) {
            if (!optisnum(cmcom.itok) || positivevalue(scale)) *mode = 2;
        } else {
            illegaloption();
        }
    }
}

}  // namespace

void xtimeaxis(int* nerr) {
    static const char* const fixed[] = {"FIXED$"};
    static const char* const scaled[] = {"SCALED$"};
    axisoptions(fixed, 1, scaled, 1, &cmsss.itimeaxis, &cmsss.timeaxlen, &cmsss.timeaxscale, nerr);
}

void xdistanceaxis(int* nerr) {
    static const char* const fixed[] = {"FIXED$", "LENGTH$"};
    static const char* const scaled[] = {"SCALED$", "PERCM$"};
    axisoptions(fixed, 2, scaled, 2, &cmsss.idistaxis, &cmsss.distaxlen, &cmsss.distaxscale, nerr);
}

}  // namespace keb
