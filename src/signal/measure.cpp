#include "signal/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/eachfile.h"
#include "signal/smm.h"
#include "runtime/heldsettings.h"

namespace keb {

MeasureHooks measurehooks;
namespace {
const NotSettings measurehooksset{{settingsof(measurehooks)}};  // set at start-up, by no command
}  // namespace

namespace {

constexpr int kPosT0 = 8;   // T0 in the time-marker list N, Z, G, B, E, O, A, T0 .. T9, F
constexpr int kPosF = 18;

// The markers a TO option names: T0 .. T9 and F.
constexpr char kmarkers[11][9] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "F"};
constexpr char kusers[10][9] = {"USER0", "USER1", "USER2", "USER3", "USER4",
                                "USER5", "USER6", "USER7", "USER8", "USER9"};

// "TO" and one word of the first `count` entries of `list` into `field`
// (or, with index, its position); any other word is an illegal option.
bool tooption(const char (*list)[9], int count, char* field, int* index = nullptr) {
    if (!lckey("TO$", 3)) return false;
    int k = 0;
    if (lclist(list[0], 9, count, &k)) {
        if (field) setfield(field, 9, list[k - 1]);
        if (index) *index = k;
    } else {
        illegaloption();
    }
    return true;
}

// Position of a marker name in the time-marker list (T0 is 8, F is 18).
int markerpos(const char* name) {
    const std::string word = fieldtext(name, 9);
    for (int k = 0; k < 11; ++k)
        if (word == kmarkers[k]) return kPosT0 + k;
    return kPosT0;
}

// Header float and text of the marker at position p.
float& markertime(int p) { return cmhdr.fhdr[p + 2]; }
char* markertext(int p) { return kmhdr.khdr[p - 2]; }

void setmarker(int p, float time, const char* label) {
    markertime(p) = time;
    setfield(markertext(p), 9, label);
}

void errornaming(int number, const std::string& name, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    apcmsg(name);
}

// A window of the current file n of nlen samples, clipped to the samples:
// the first sample (from 0) and the count. With `on` off the whole file.
bool window(bool on, const char (*refs)[9], const double* offsets, int n, int nlen, int* first, int* count,
            int* nerr) {
    *first = 0;
    *count = nlen;
    if (!on) return true;
    float tmin = 0.0f, tmax = 0.0f;
    int start = 0, length = 0;
    getatw(refs[0], 9, offsets, &tmin, &tmax, &start, &length, nerr);
    if (*nerr != 0) {
        if (*nerr == 1313) apcmsg(dflname(n));
        return false;
    }
    const long long lo = std::max<long long>(start, 0);
    const long long hi = std::min<long long>(static_cast<long long>(start) + length, nlen);
    if (hi <= lo) {
        errornaming(1615, dflname(n), nerr);
        return false;
    }
    *first = static_cast<int>(lo);
    *count = static_cast<int>(hi - lo);
    return true;
}

bool measurewindow(int n, int nlen, int* first, int* count, int* nerr) {
    return window(cmsmm.lmtw != 0, kmsmm.kmtw, cmsmm.omtw, n, nlen, first, count, nerr);
}

// The measurements take no sample that is not a finite number: a NaN
// would pass unseen (no comparison holds for it) or make the value NaN, an
// infinity make it infinite. A file holding one is refused (2016, naming
// it) before any header changes.
bool measurable(int* nerr) {
    vffinite(1, nerr);
    return *nerr == 0;
}

}  // namespace

void xmarkvalue(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        float v = 0.0f;
        if (lkreal("GE$", 3, &v)) {
            cmsmm.valmark = v;
            cmsmm.lvalge = 1;
            continue;
        }
        if (lkreal("LE$", 3, &v)) {
            cmsmm.valmark = v;
            cmsmm.lvalge = 0;
            continue;
        }
        if (tooption(kmarkers, 11, kmsmm.kmvmark)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vftime, nerr)) return;
    if (!measurable(nerr)) return;
    const int p = markerpos(kmsmm.kmvmark);
    const bool ge = cmsmm.lvalge != 0;
    const float level = cmsmm.valmark;
    eachfile([&](int n, int nlen, int ndx1, int) {
        int first = 0, count = 0;
        if (!measurewindow(n, nlen, &first, &count, nerr)) return false;
        const float* y = block(ndx1);
        int found = -1;
        for (int i = first; i < first + count && found < 0; ++i)
            if (ge ? y[i] >= level : y[i] <= level) found = i;  // NaN never matches
        if (found >= 0) {
            setmarker(p, static_cast<float>(*b + static_cast<double>(found) * *delta), ge ? "GE" : "LE");
        } else {
            setmarker(p, cmhdr.fundef, "-12345");
            setmsg("WARNING", 1);
            apcmsg("Could not find value");
            apfmsg(level);
            apcmsg("in file");
            apcmsg(dflname(n));
            outmsg();
            clrmsg();
        }
        return true;
    }, nerr, InPlace::reads);
}

void xmarktimes(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("DISTANCE$", 9)) {
            float v = 0.0f;
            if (lckey("HEADER$", 7)) {
                cmsmm.ldistu = 0;
            } else if (lcreal(&v)) {
                if (!(v >= 0.0f)) {
                    // A travel time from a negative distance would come
                    // before the origin: refused, the distance held stays.
                    *nerr = 1038;
                    setmsg("ERROR", *nerr);
                    apcmsg("DISTANCE");
                    apfmsg(v);
                    return;
                }
                cmsmm.distu = v;
                cmsmm.ldistu = 1;
            } else {
                cfmt("ILLEGAL DISTANCE OPTION:$", 25);
                cresp();
            }
            continue;
        }
        if (lckey("ORIGIN$", 7)) {
            float v = 0.0f;
            int values[6] = {}, count = 0;
            if (lckey("HEADER$", 7)) {
                cmsmm.loriginu = 0;
                cmsmm.loriggmt = 0;
            } else if (lcreal(&v)) {
                cmsmm.originu = v;
                cmsmm.loriginu = 1;
                cmsmm.loriggmt = 0;
            } else if (lckey("GMT$", 4)) {
                // Fewer than six numbers have been reported by lcia.
                if (lcia(6, 6, values, &count) && count == 6) {
                    for (int k = 1; k <= 6; ++k) Iodttm(k) = values[k - 1];
                    cmsmm.loriginu = 1;
                    cmsmm.loriggmt = 1;
                }
            } else {
                cfmt("ILLEGAL ORIGIN OPTION:$", 23);
                cresp();
            }
            continue;
        }
        int count = 0;
        float vel[MVEL];
        if (lckey("VELOCIT$", 8)) {
            if (lcra(1, MVEL, vel, &count) && count >= 1) {
                // A travel time divides by each velocity: 0 is refused and
                // the list held stays.
                if (std::find(vel, vel + count, 0.0f) != vel + count) {
                    *nerr = 1701;
                    setmsg("ERROR", *nerr);
                    apcmsg("VELOCITY");
                    return;
                }
                // So is a negative velocity, whose time would come before
                // the origin.
                const float* negative = std::find_if(vel, vel + count, [](float v) { return !(v > 0.0f); });
                if (negative != vel + count) {
                    *nerr = 1038;
                    setmsg("ERROR", *nerr);
                    apcmsg("VELOCITY");
                    apfmsg(*negative);
                    return;
                }
                cmsmm.nvel = count;
                for (int k = 1; k <= count; ++k) Vel(k) = vel[k - 1];
            }
            continue;
        }
        if (tooption(kmarkers, 11, kmsmm.kmtmark)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vftime, nerr)) return;
    const int p = markerpos(kmsmm.kmtmark);
    if (p >= kPosF) {
        // The times go into T0 ... T9: from F no marker is left. The
        // marker held before stays (the dispatch puts it back).
        *nerr = 1039;
        setmsg("ERROR", *nerr);
        apcmsg(fieldtext(kmsmm.kmtmark, 9));
        return;
    }
    int ntimes = cmsmm.nvel;
    if (ntimes > kPosF - p) {
        ntimes = kPosF - p;
        setmsg("WARNING", 1);
        apcmsg("Not enough markers for requested travel times.");
        aplmsg("Number of travel times reduced to");
        apimsg(ntimes);
        outmsg();
        clrmsg();
    }
    // The distance and origin of file n from the current header. A field
    // the times need that the header leaves undefined (DIST, O), or a GMT
    // origin without the reference date and time to place it, stops the
    // command with the message of that cause.
    auto placed = [&](int n, float* distanceout, double* originout) {
        auto undefined = [&](const char* what) {
            *nerr = what[0] == 'G' ? 1392 : 1336;
            setmsg("ERROR", *nerr);
            if (*nerr == 1336) {
                apcmsg(what);
                apcmsg("in file");
            }
            apcmsg(dflname(n));
            return false;
        };
        const float distance = cmsmm.ldistu ? cmsmm.distu : *dist;
        if (!cmsmm.ldistu && *dist == cmhdr.fundef) return undefined("DIST");
        double origin = 0.0;
        if (cmsmm.loriggmt) {
            // The reference date and time is needed to place the origin.
            if (!ldttm(nzdttm)) return undefined("GMT");
            float diff = 0.0f;
            ddttm(cmsmm.iodttm, nzdttm, &diff);
            origin = diff;
        } else if (cmsmm.loriginu) {
            origin = cmsmm.originu;
        } else {
            if (*o == cmhdr.fundef) return undefined("O");
            origin = *o;
        }
        *distanceout = distance;
        *originout = origin;
        return true;
    };
    // Every file is checked before any marker is set.
    float distance = 0.0f;
    double origin = 0.0;
    if (!eachheader([&](int n) { return placed(n, &distance, &origin); }, nerr)) return;
    eachfile([&](int n, int, int, int) {
        if (!placed(n, &distance, &origin)) return false;
        for (int j = 1; j <= ntimes; ++j) {
            char label[16];
            std::snprintf(label, sizeof label, "%3.1f", static_cast<double>(Vel(j)));
            setmarker(p + j - 1, static_cast<float>(origin + distance / Vel(j)), label);
        }
        return true;
    }, nerr, InPlace::reads);
}

void ptp(const float* x, int n, int* L, float* amp, int* imin, int* imax) {
    if (*L > n) *L = n;
    else if (*L < 1) *L = n / 2;
    if (*L < 1) *L = 1;
    const int len = *L;
    *amp = 0.0f;
    *imin = *imax = 1;
    // Candidate positions in sliding order: values not increasing (for the
    // maximum) and not decreasing (for the minimum); an equal later value
    // stays behind an earlier one, so the front is the first occurrence.
    // NaN never becomes an extreme.
    std::deque<int> hi, lo;
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        if (v > -1.0e30f) {
            while (!hi.empty() && x[hi.back()] < v) hi.pop_back();
            hi.push_back(i);
        }
        if (v < 1.0e30f) {
            while (!lo.empty() && x[lo.back()] > v) lo.pop_back();
            lo.push_back(i);
        }
        const int start = i - len + 1;
        if (start < 0) continue;
        while (!hi.empty() && hi.front() < start) hi.pop_front();
        while (!lo.empty() && lo.front() < start) lo.pop_front();
        const float mx = hi.empty() ? -1.0e30f : x[hi.front()];
        const float mn = lo.empty() ? 1.0e30f : x[lo.front()];
        const float swing = mx - mn;
        // Both ends must be samples: a window whose values all lie beyond
        // a limit has no extreme on that side and gives no swing.
        if (swing > *amp && !hi.empty() && !lo.empty()) {
            *amp = swing;
            *imin = lo.front() + 1;
            *imax = hi.front() + 1;
        }
    }
}

void xmarkptp(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        // A window of no length, or of a negative one, measures nothing.
        if (lkrrc("LENGTH$", 7, 1e-30, 3.40282e38, &cmsmm.ptplen)) continue;
        // T0 .. T9 are read; a pair from T9 is refused below.
        if (tooption(kmarkers, 10, kmsmm.kmpmark)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    const int p = markerpos(kmsmm.kmpmark);
    if (p + 1 >= kPosF) {
        // The pair goes into two picks of T0 to T9: from T9 its second
        // would overwrite F, the end of the event. The marker held before
        // stays (the dispatch puts it back).
        *nerr = 1042;
        setmsg("ERROR", *nerr);
        apcmsg(fieldtext(kmsmm.kmpmark, 9));
        return;
    }
    if (!filesready(vfeven, nerr)) return;
    if (!measurable(nerr)) return;
    eachfile([&](int n, int nlen, int ndx1, int) {
        int first = 0, count = 0;
        if (!measurewindow(n, nlen, &first, &count, nerr)) return false;
        const float* y = block(ndx1);
        // Lengths beyond the window (or beyond int, with a tiny DELTA) all
        // mean the whole window.
        const float length = cmsmm.ptplen / *delta;
        int L = length > static_cast<float>(count) ? count + 1 : (length > 0.0f ? static_cast<int>(length) : 0);
        float amp = 0.0f;
        int imin = 1, imax = 1;
        ptp(y + first, count, &L, &amp, &imin, &imax);
        const float tmin = static_cast<float>(*b + static_cast<double>(first + imin - 1) * *delta);
        const float tmax = static_cast<float>(*b + static_cast<double>(first + imax - 1) * *delta);
        setmarker(p, tmin, "PTPMIN");
        setmarker(p + 1, tmax, "PTPMAX");
        *user0 = amp;
        setfield(kuser0, 9, "PTPAMP");
        if (measurehooks.ptppick) {
            const float vmin = y[first + imin - 1], vmax = y[first + imax - 1];
            if (tmin <= tmax) measurehooks.ptppick(tmin, vmin, tmax - tmin, vmax);
            else measurehooks.ptppick(tmax, vmax, tmin - tmax, vmin);
        }
        return true;
    }, nerr, InPlace::reads);
}

void xrms(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lkrtw("NOISE$", 6, &cmsmm.lnoisewin, kmsmm.knoisewin[0], 9, cmsmm.onoisemtw)) continue;
        if (tooption(kusers, 10, nullptr, &cmsmm.irmsto)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    if (!measurable(nerr)) return;
    eachfile([&](int n, int nlen, int ndx1, int) {
        int first = 0, count = 0;
        if (!measurewindow(n, nlen, &first, &count, nerr)) return false;
        const float* y = block(ndx1);
        // The sums of squares in double: in single precision a long window
        // of large values runs away.
        auto meansquare = [&](int from, int k) { return summedsquares(y + from, k) / k; };
        double ms = meansquare(first, count);
        if (cmsmm.lnoisewin) {
            int nfirst = 0, ncount = 0;
            if (!window(true, kmsmm.knoisewin, cmsmm.onoisemtw, n, nlen, &nfirst, &ncount, nerr)) return false;
            ms -= meansquare(nfirst, ncount);
        }
        float& result = cmhdr.fhdr[40 + cmsmm.irmsto - 1];
        if (ms < 0.0) {
            // More noise than signal: no root to take.
            result = 0.0f;
            setmsg("WARNING", 1);
            apcmsg("Noise window holds more energy than the signal; RMS set to 0 in file");
            apcmsg(dflname(n));
            outmsg();
            clrmsg();
        } else {
            result = static_cast<float>(std::sqrt(ms));
        }
        // USER0 .. USER2 have labels: MARKPTP's "PTPAMP" no longer names
        // the value once RMS has replaced it. Other labels are the user's.
        if (cmsmm.irmsto <= 3) {
            char* label = kmhdr.khdr[17 + cmsmm.irmsto - 1];
            if (fieldtext(label, 9) == "PTPAMP") setfield(label, 9, "-12345");
        }
        return true;
    }, nerr, InPlace::reads);
}

}  // namespace keb
