#include "plot/picker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/picks.h"

namespace keb {

namespace {

// v has the sign of r: v is 0, or both are positive (r = 0 counting as
// positive), or both negative.
bool samesign(double v, double r) { return v == 0.0 || (v > 0.0 && r >= 0.0) || (v < 0.0 && r < 0.0); }

// A time as a whole number of samples, plus one; kept within int for any
// interval (a DELTA of 0 counts as endless).
int samplecount(float seconds, double delta) {
    const double n = seconds / delta + 1.0;
    if (!(n < 1e9)) return 1000000000;
    return n > -1e9 ? static_cast<int>(n) : -1000000000;
}

// The state the scanners carry from sample to sample.
struct Scan {
    float yf = 0.0f, ymean = 0.0f, sta = 0.0f, lta = 0.0f, cf = 0.0f;

    // Filter and energy steps on input x; returns the previous filtered value.
    float step(double x) {
        const float prev = yf;
        pkfilt(x, prev, &yf, &ymean);
        pkfunc(prev, yf, &sta, &lta, &cf);
        return prev;
    }
    float filter(double x) {
        const float prev = yf;
        pkfilt(x, prev, &yf, &ymean);
        return prev;
    }
};

// Input of the filter at 1-based sample i of a scan that began at `first`:
// the raw sample at the first step, the first difference after it.
double input(const float* y, int i, int first) {
    return i == first ? static_cast<double>(y[i - 1]) : static_cast<double>(y[i - 1]) - y[i - 2];
}

}  // namespace

void pkfilt(double x, double yprev, float* yf, float* ymean) {
    *yf = static_cast<float>(x + static_cast<double>(cmeam.c1) * yprev);
    *ymean = static_cast<float>(*ymean + static_cast<double>(cmeam.c6) * (std::fabs(*yf) - *ymean));
}

void pkfunc(double yprev, double y, float* sta, float* lta, float* cf) {
    const float d = static_cast<float>(y - yprev);
    *cf = static_cast<float>(y * y + static_cast<double>(cmeam.c2) * d * d);
    *sta = static_cast<float>(*sta + static_cast<double>(cmeam.c3) * (*cf - *sta));
    *lta = static_cast<float>(*lta + static_cast<double>(cmeam.c4) * (*cf - *lta));
}

void pkdet(const float* y, int n, double delta, int istart, int* ipick, bool* c7blocked) {
    *ipick = 0;
    if (c7blocked != nullptr) *c7blocked = false;
    cmeam.nmin = samplecount(cmeam.d5, delta);
    cmeam.nwarm = samplecount(cmeam.d9, delta);
    if (istart < 1 || istart > n) return;
    Scan s;
    // The warm-up covers at least the first sample and never reaches past
    // the data, whatever interval the header gives.
    const int lastwarm =
        static_cast<int>(std::clamp(static_cast<long long>(istart) + cmeam.nwarm - 1, static_cast<long long>(istart),
                                    static_cast<long long>(n)));
    for (int i = istart; i <= lastwarm; ++i) s.step(input(y, i, istart));
    double t = static_cast<double>(cmeam.c5) * s.lta;

    int i = lastwarm + 1;
    while (i <= n) {
        const double tprev = t;
        double x = input(y, i, istart);
        s.step(x);
        t = static_cast<double>(cmeam.c5) * s.lta;
        if (!(s.ymean <= cmeam.c7 && s.sta >= t)) {
            // A trigger that only the running mean's bound held back.
            if (c7blocked != nullptr && s.sta >= t && !(s.ymean <= cmeam.c7)) *c7blocked = true;
            ++i;
            continue;
        }
        // A trigger at sample k: validate the signal that follows.
        const int k = i;
        double amin = std::max(static_cast<double>(s.ymean), std::fabs(x / 3.0));
        double ymax = std::fabs(s.yf);
        bool firsthalf = true;
        double v = tprev;
        const double dv = t / 50000.0;
        float yl = s.yf;
        int ncross = 1, npeak = 0, nweak = 0;
        int j = k + 1;
        bool accepted = false;
        for (;; ++j) {
            if (j > n) return;
            x = input(y, j, istart);
            const float prev = s.step(x);
            if (std::fabs(s.yf) >= amin && !samesign(s.yf, yl)) {
                ++npeak;
                yl = s.yf;
            }
            if (firsthalf) ymax = std::max(ymax, static_cast<double>(std::fabs(s.yf)));
            if (samesign(s.yf, prev)) continue;
            ++ncross;
            v += dv;
            nweak = s.sta > v ? 0 : nweak + 1;
            if (firsthalf) {
                amin = std::max(amin, ymax / 3.0);
                firsthalf = false;
            }
            const int limit = cmeam.i3 + (cmeam.i3 != 0 ? ncross / cmeam.i3 : 0);
            if (ncross < cmeam.i4 && nweak < limit) continue;
            accepted = npeak >= cmeam.i6 && (ncross >= cmeam.i4 || j - k >= cmeam.nmin);
            break;
        }
        if (accepted) {
            *ipick = k;
            return;
        }
        i = j + 1;
    }
}

void pkchar(const float* y, int n, double delta, int ipick, char* kie, char* kdir, char* kqual) {
    (void)delta;
    *kie = 'E';
    *kdir = ' ';
    *kqual = '3';
    if (ipick < 1 || ipick > n) return;
    // Noise level: the running mean of the filtered trace up to the onset.
    Scan s;
    for (int i = 1; i <= ipick; ++i) s.filter(input(y, i, 1));
    const double noise = 1.6 * s.ymean;
    const double scale = noise > 0.0 ? 1.0 / noise : std::numeric_limits<double>::infinity();
    auto at = [&](int i) { return static_cast<double>(y[i - 1]); };

    // First motion: the run of first differences with the onset's sign.
    const double d0 = at(ipick) - (ipick > 1 ? at(ipick - 1) : 0.0);
    int r = 1, j = ipick + 1;
    while (j <= n && (at(j) - at(j - 1)) * d0 > 0.0) {
        ++r;
        ++j;
    }
    if (r > 1) {
        const double d1 = at(ipick + 1) - at(ipick);
        const bool big = r > 3 || std::fabs(at(ipick) - at(j - 1)) * scale > 4.0;
        *kdir = d1 > 0.0 ? (big ? 'U' : '+') : (big ? 'D' : '-');
    }

    // The peaks of the first half-cycles after the onset. A half-cycle
    // the samples never complete, and a fourth one, count as 0.
    double peaks[4] = {0.0, 0.0, 0.0, 0.0};
    int npeaks = 0;
    double running = 0.0;
    for (int i = ipick + 1; i <= n && npeaks < 3; ++i) {
        const float prev = s.filter(input(y, i, 1));
        if (!samesign(s.yf, prev)) {
            peaks[npeaks++] = running;
            running = 0.0;
        }
        running = std::max(running, static_cast<double>(std::fabs(s.yf)));
    }
    const double p1 = peaks[0];
    const int first = p1 > std::fabs(at(ipick)) ? 0 : 1;
    // Infinite scale over a zero peak stays 0 rather than NaN.
    auto scaled = [&](double v) { return v == 0.0 ? 0.0 : v * scale; };
    const double q1 = scaled(peaks[first]), q2 = scaled(peaks[first + 1]), q3 = scaled(peaks[first + 2]);
    const double rr = scaled(std::fabs(d0));

    static constexpr double kfloor[3] = {0.0, 0.0, 0.0};
    static constexpr char kquals[] = "0123";
    int quality = 3;
    if (q1 > 4.0 && (q2 > 6.0 || q3 > 6.0) && rr > 0.5 && p1 > kfloor[0]) quality = 0;
    else if (q1 > 3.0 && (q2 > 3.0 || q3 > 3.0) && rr > 0.5 && p1 > kfloor[1]) quality = 1;
    else if (q1 > 2.0 && rr > 0.5 && p1 > kfloor[2]) quality = 2;
    if ((*kdir == 'U' || *kdir == 'D') && quality > 0) --quality;
    *kqual = kquals[quality];
    *kie = quality <= 1 ? 'I' : 'E';
}

void pkeval(const float* y, int n, double delta, int ipick, int* iend) {
    *iend = 0;
    cmeam.nquiet = samplecount(cmeam.d8, delta);
    Scan s;
    double level = 0.0;
    int quiet = 0;
    for (int i = 1; i < n; ++i) {
        s.filter(input(y, i, 1));
        if (i == ipick) {
            cmeam.nmin = samplecount(cmeam.d5, delta);
            level = cmeam.c8 > 0.0f ? 2.0 * cmeam.c8 * s.ymean : -static_cast<double>(cmeam.c8);
            quiet = 0;
            *iend = cmeam.nmin;
        } else if (ipick >= 1 && static_cast<long long>(i) > static_cast<long long>(ipick) + cmeam.nmin) {
            ++*iend;
            quiet = s.ymean < level ? quiet + 1 : 0;
            if (quiet == cmeam.nquiet) {
                *iend -= cmeam.nquiet;
                if (*iend <= cmeam.nmin) *iend = 0;
                return;
            }
        }
    }
    *iend = 0;
}

}  // namespace keb
