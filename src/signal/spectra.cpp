#include "signal/spectra.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <vector>

#include "signal/correlation.h"
#include "signal/fft.h"
#include "signal/levinson.h"
#include "signal/liberr.h"
#include "signal/responses.h"

namespace keb {

namespace {

// Forward transform of (re, im) of length n; a length that is no power of
// two cannot come from the callers, who round their counts up.
void forward(double* re, double* im, int n) {
    if (!dcpft(re, im, n, 1, -1)) std::fill(re, re + n, 0.0);
}

void levinson(const double* r, double* a, double* rc, int n, char* err, int errsize) {
    levinD(r, a, rc, n, err, errsize);
}

// The lag window over x[start-1 .. start+len-2] of n values, zero outside
// it, in place: the single-precision weights (the window of ones)
// multiplied in double.
void lagwindow(double* x, int n, const char* wtype, int start, int len, char* err, int errsize) {
    std::vector<float> w(static_cast<std::size_t>(n), 1.0f);
    window(w.data(), n, wtype, start, len, w.data(), err, errsize);
    if (liberror(err, errsize)) return;
    for (int i = 0; i < n; ++i) x[i] *= w[static_cast<std::size_t>(i)];
}

template <class T>
void pdsT(const T* acf, int nfft, int nlags, int* lagwin, const char* wtype, int nspec, T* spec,
          char* err, int errsize, T* aux) {
    seterrtext(err, errsize, " ");
    const int len = 2 * (*lagwin / 2) + 1;
    *lagwin = len;
    if (nlags < len) {
        seterrtext(err, errsize, "PDS *** Correlation window length exceeds #lags ***");
        return;
    }
    // Lags -(nlags/2) .. nlags/2 at aux[0 .. nlags-1], lag 0 at aux[z-1].
    shift(acf, nfft, nlags / 2, "Circular", aux, err, errsize);
    if (liberror(err, errsize)) {
        apperrtext(err, errsize, " (FROM PDS)");
        return;
    }
    const int z = nlags / 2 + 1;
    lagwindow(aux, nfft, wtype, z - len / 2, len, err, errsize);
    if (liberror(err, errsize)) {
        apperrtext(err, errsize, " (FROM PDS)");
        return;
    }
    alias(aux, z, nlags, nspec, spec);
    std::fill(aux, aux + nspec, T(0));
    forward(spec, aux, nspec);
    for (int i = 0; i <= nspec / 2; ++i) spec[i] = std::fabs(spec[i]);
}

template <class T>
void memT(const T* acf, int m, int nspec, T* spec, char* err, int errsize, T* aux) {
    seterrtext(err, errsize, " ");
    std::vector<T> a, rc;
    try {
        a.assign(static_cast<std::size_t>(m), T(0));
        rc.assign(static_cast<std::size_t>(m), T(0));
    } catch (const std::bad_alloc&) {
        seterrtext(err, errsize, "error allocating memory--mem");
        return;
    }
    std::fill(spec, spec + nspec, T(0));
    std::fill(aux, aux + nspec, T(0));
    levinson(acf, a.data(), rc.data(), m, err, errsize);
    if (liberror(err, errsize)) return;
    std::copy(a.begin(), a.end(), spec);
    forward(spec, aux, nspec);
    double power = 0.0;  // the prediction-error power of the filter
    for (int i = 0; i < m; ++i) power += static_cast<double>(acf[i]) * a[i];
    for (int i = 0; i < nspec; ++i) {
        const double d = static_cast<double>(spec[i]) * spec[i] + static_cast<double>(aux[i]) * aux[i];
        spec[i] = static_cast<T>(power / d);
    }
}

template <class T>
void mlmT(const T* acf, int m, int nspec, T* spec, char* err, int errsize, T* aux) {
    seterrtext(err, errsize, " ");
    if (acf[0] == 0) {
        seterrtext(err, errsize, "MLM *** Zero autocorrelation at lag 0 ***");
        return;
    }
    std::vector<T> v, u, w, q;
    try {
        v.assign(static_cast<std::size_t>(m), T(0));
        u.assign(static_cast<std::size_t>(m), T(0));
        w.assign(static_cast<std::size_t>(m), T(0));
        q.assign(static_cast<std::size_t>(m), T(0));
    } catch (const std::bad_alloc&) {
        seterrtext(err, errsize, "error allocating memory--mlm");
        return;
    }
    // 1-based views as the sums are written: Q(k) is q[k-1], W(j) is w[j-1].
    auto Q = [&](int k) -> T& { return q[static_cast<std::size_t>(k - 1)]; };
    auto W = [&](int j) { return w[static_cast<std::size_t>(j - 1)]; };
    unit(acf, v.data(), m);
    w = v;
    // By the persymmetry of the inverse the first half of its columns
    // gives every diagonal sum: q(m - d) is the sum of the d-th diagonal.
    for (int i = 1; i <= m / 2; ++i) {
        if (i > 1) step(acf, v.data(), u.data(), w.data(), m);
        for (int j = i; j <= m; ++j) Q(m + i - j) += W(j);
        for (int j = 1; j <= i; ++j) Q(m + j - i) += W(j);
        u = w;
    }
    if (m % 2 == 1) {
        const int i = m / 2 + 1;
        if (i > 1) step(acf, v.data(), u.data(), w.data(), m);
        for (int j = i; j <= m; ++j) Q(m + i - j) += W(j);
    }
    // The symmetric sequence of the diagonal sums, lag k at k and -k at
    // nspec - k. Lags from nspec/2 on fold onto bins another lag holds:
    // each is added there, so that the transform samples the sum over
    // every lag rather than the last lag written.
    std::fill(spec, spec + nspec, T(0));
    spec[0] = Q(m);
    for (int k = 1; k <= m - 1; ++k) {
        const int at = k % nspec;
        spec[at] += Q(m - k);
        spec[(nspec - at) % nspec] += Q(m - k);
    }
    std::fill(aux, aux + nspec, T(0));
    forward(spec, aux, nspec);
    const T fm = static_cast<T>(m);
    for (int j = 0; j < nspec; ++j) spec[j] = fm / spec[j];
}

template <class T>
void spectrT(const T* acf, int nfft, int nlags, const char* kind, int* order, int nspec,
             const char* wtype, const float* prew, int nprew, T* spec, char* err, int errsize,
             T* aux, int nfftmax) {
    seterrtext(err, errsize, " ");
    const std::string_view k(kind, 3);
    if (k == "PDS") {
        pdsT(acf, nfft, nlags, order, wtype, nspec, spec, err, errsize, aux);
    } else if (k == "MLM") {
        mlmT(acf, *order, nspec, spec, err, errsize, aux);
    } else if (k == "MEM") {
        memT(acf, *order, nspec, spec, err, errsize, aux);
    } else {
        seterrtext(err, errsize, "SPECTR *** Invalid spectral estimator type ***");
        return;
    }
    if (liberror(err, errsize)) {
        apperrtext(err, errsize, " from (SPECTR)");
        return;
    }
    if (nprew == 0) return;
    // The spectrum of the prewhitened trace over the power response of
    // the prewhitening filter.
    T* re = aux;
    T* im = aux + nfftmax;
    std::fill(re, re + nspec, T(0));
    std::fill(im, im + nspec, T(0));
    std::copy(prew, prew + std::min(nprew + 1, nspec), re);
    forward(re, im, nspec);
    for (int i = 0; i < nspec; ++i) {
        const double p = static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i];
        spec[i] = static_cast<T>(spec[i] / p);
    }
}

template <class T>
void critT(const T* acf, int nlags, float* out) {
    constexpr int kOut = 100;
    std::fill(out, out + kOut, 0.0f);
    const int mm = std::min(nlags, kOut);
    out[0] = 1.0f;
    if (mm < 2) return;
    T a[kOut] = {}, rc[kOut] = {};
    char err[81];
    levinson(acf, a, rc, mm, err, sizeof err);
    if (liberror(err, sizeof err)) return;
    for (int i = 2; i <= mm; ++i) {
        const double k = rc[i - 2];
        // A reflection coefficient of magnitude 1 or more (no valid
        // autocorrelation) leaves no error to predict.
        out[i - 1] = static_cast<float>(out[i - 2] * std::sqrt(std::max(0.0, 1.0 - k * k)));
    }
}

// An estimate of nspec values in double, with a work array of auxsize
// doubles, rounded once into spec. With `keep` the double array starts from
// what spec holds (an estimator stopped by an error then leaves spec
// holding what it held where the estimator wrote nothing), else from zeros.
template <class Estimate>
void intofloat(int nspec, std::size_t auxsize, bool keep, float* spec, char* err, int errsize,
               const char* nomemory, Estimate estimate) {
    std::vector<double> s, aux;
    try {
        if (keep) s.assign(spec, spec + nspec);
        else s.assign(static_cast<std::size_t>(nspec), 0.0);
        aux.assign(auxsize, 0.0);
        estimate(s.data(), aux.data());
    } catch (const std::bad_alloc&) {
        seterrtext(err, errsize, nomemory);
        return;
    }
    for (int i = 0; i < nspec; ++i) spec[i] = static_cast<float>(s[static_cast<std::size_t>(i)]);
}

}  // namespace

void spectr(const double* acf, int nfft, int nlags, const char* kind, int* order, int nspec,
            const char* wtype, const float* prew, int nprew, float* spec, char* err, int errsize) {
    intofloat(nspec, static_cast<std::size_t>(std::max(nfft, 2 * nspec)), false, spec, err, errsize,
              "error allocating memory--spectr", [&](double* s, double* aux) {
                  spectrT(acf, nfft, nlags, kind, order, nspec, wtype, prew, nprew, s, err, errsize, aux, nspec);
              });
}

void mem(const double* acf, int m, int nspec, float* spec, char* err, int errsize) {
    intofloat(nspec, static_cast<std::size_t>(nspec), true, spec, err, errsize, "error allocating memory--mem",
              [&](double* s, double* aux) { memT(acf, m, nspec, s, err, errsize, aux); });
}

void mlm(const double* acf, int m, int nspec, float* spec, char* err, int errsize) {
    intofloat(nspec, static_cast<std::size_t>(nspec), true, spec, err, errsize, "error allocating memory--mlm",
              [&](double* s, double* aux) { mlmT(acf, m, nspec, s, err, errsize, aux); });
}

void crit(const double* acf, int nlags, float* out) { critT(acf, nlags, out); }

}  // namespace keb
