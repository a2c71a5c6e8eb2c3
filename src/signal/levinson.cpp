/*
 * Finds prediction-error filters by recursion over the order, and runs such filters and their
 * inverse over series of any length. levin and both forms of levinD share one template and differ
 * only in the precision of their arrays. pef and predfl stream their input through the one global
 * buffer pefcom, so two calls must not overlap. dewit turns a recursion's filter into the
 * coefficients predfl takes and runs it in place. Failure is reported only as text in err, which
 * is left blank on success.
 */
#include "signal/levinson.h"

#include <algorithm>
#include <cstdio>

#include "signal/liberr.h"

namespace keb {

PefCom pefcom;

namespace {

constexpr int kMaxPredfl = 12;

template <class R, class A>
void levinson(const R* r, A* a, A* rc, int n, char* err, int errsize) {
    seterrtext(err, errsize, " ");
    if (r[0] == 0) {
        seterrtext(err, errsize, "LEVIN *** Zero autocorrelation at lag 0 ***");
        return;
    }
    a[0] = 1;
    if (n < 2) return;
    a[1] = static_cast<A>(-static_cast<double>(r[1]) / r[0]);
    rc[0] = a[1];
    // Each pass extends the filter by one coefficient. For r = {2, 1, 1}, a[1] starts at -0.5;
    // then g = 0.5, h = 1.5 and kappa = -1/3, which makes both a[1] and a[2] -1/3.
    for (int m = 2; m < n; ++m) {
        double g = r[m];
        double h = r[0];
        for (int k = 1; k < m; ++k) {
            g += static_cast<double>(a[k]) * r[m - k];
            h += static_cast<double>(a[k]) * r[k];
        }
        const double kappa = -g / h;
        rc[m - 1] = static_cast<A>(kappa);
        // a[k] and a[m-k] change together, each from the old pair.
        for (int k = 1, l = m - 1; k <= l; ++k, --l) {
            const A ak = a[k], al = a[l];
            a[k] = static_cast<A>(ak + kappa * al);
            if (k != l) a[l] = static_cast<A>(al + kappa * ak);
        }
        a[m] = static_cast<A>(kappa);
    }
}

}  // namespace

void levin(const float* r, float* a, float* rc, int n, char* err, int errsize) {
    levinson(r, a, rc, n, err, errsize);
}

void levinD(const double* r, float* a, float* rc, int n, char* err, int errsize) {
    levinson(r, a, rc, n, err, errsize);
}

void levinD(const double* r, double* a, double* rc, int n, char* err, int errsize) {
    levinson(r, a, rc, n, err, errsize);
}

void pef(const float* x, int nx, float* c, int order, int delay, double mu, float* y, char* err,
         int errsize) {
    const int mlen = order + delay;
    // A block needs room for at least one new sample: with mlen at 2000, k would be 0 and t would
    // never advance.
    if (mlen >= PEFBLOCK) {
        seterrtext(err, errsize, " PEF - Delay and/or filter too large ");
        return;
    }
    seterrtext(err, errsize, " ");
    float* in = pefcom.w;  // in[j] is input element j+1
    float* out = pefcom.w + PEFBLOCK;
    std::fill(pefcom.w, pefcom.w + 2 * PEFBLOCK, 0.0f);
    long count = 1;
    for (int t = 0; t < nx;) {
        // The last mlen inputs become the history of the next block, so in[j - delay - i] stays
        // inside it. Order 8 and delay 2 leave 1990 places for new samples.
        std::copy(in + PEFBLOCK - mlen, in + PEFBLOCK, in);
        const int k = std::min(PEFBLOCK - mlen, nx - t);
        std::copy(x + t, x + t + k, in + mlen);
        for (int j = mlen; j < mlen + k; ++j) {
            double s = 0.0;
            for (int i = 1; i <= order; ++i) s += c[i - 1] * in[j - delay - i];
            const double e = in[j] - s;
            // count numbers the current sample from 1, so adaptation waits until the mlen samples
            // before it are input, not leading zeros.
            if (mu != 0.0 && count > mlen) {
                for (int i = 1; i <= order; ++i) {
                    std::printf("New Coeficients\n");
                    c[i - 1] = static_cast<float>(c[i - 1] + 2.0 * mu * e * in[j - delay - i]);
                }
            }
            out[j] = static_cast<float>(e);
            ++count;
        }
        std::copy(out + mlen, out + mlen + k, y + t);
        t += k;
    }
}

void predfl(const float* x, int nx, const float* c, int order, float* y, char* err, int errsize) {
    if (order > kMaxPredfl) {
        seterrtext(err, errsize, " PREDFL - Filter too large ");
        return;
    }
    seterrtext(err, errsize, " ");
    float* in = pefcom.w;
    float* out = pefcom.w + PEFBLOCK;
    std::fill(pefcom.w, pefcom.w + 2 * PEFBLOCK, 0.0f);
    float s[kMaxPredfl + 1] = {};
    for (int t = 0; t < nx;) {
        const int k = std::min(PEFBLOCK, nx - t);
        std::copy(x + t, x + t + k, in);
        for (int j = 0; j < k; ++j) {
            double v = in[j];
            // Going from the oldest output down uses each s[i] before s[i - 1] replaces it. s
            // lives across blocks, so the feedback continues unbroken.
            for (int i = order; i >= 1; --i) {
                v += c[i - 1] * s[i];
                s[i] = s[i - 1];
            }
            out[j] = static_cast<float>(v);
            s[1] = out[j];
        }
        std::copy(out, out + k, y + t);
        t += k;
    }
}

void dewit(float* x, int nx, int order, const float* a, char* err, int errsize) {
    seterrtext(err, errsize, " ");
    if (order < 1 || order > kMaxPredfl) {
        seterrtext(err, errsize, "*** DEWIT  -  Predictor order out of bounds (1-12)  ***");
        return;
    }
    float c[kMaxPredfl];
    // predfl adds its terms, hence the sign change: a = {1, -0.5} gives c = {0.5}.
    for (int k = 0; k < order; ++k) c[k] = -a[k + 1];
    predfl(x, nx, c, order, x, err, errsize);
    if (liberror(err, errsize)) apperrtext(err, errsize, " from (DEWIT)");
}

}  // namespace keb
