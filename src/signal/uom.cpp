#include "signal/uom.h"

#include <cmath>
#include <functional>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/eachfile.h"
#include "signal/uom_dif.h"
#include "runtime/heldsettings.h"

namespace keb {

CmUom cmuom;
KmUom kmuom;

namespace {

const HoldSettings uomheld{7, 0, {settingsof(cmuom), settingsof(kmuom)}};
}  // namespace

namespace {

// The samples of one file made current by the per-file loop: the first
// component and, for an unevenly spaced file, the x values (else null).
struct Samples {
    int n;      // file number
    int nlen;   // samples per component
    float* y;
    float* x;
};

// Each file made current with its data (the shared per-file loop), changed
// by `change` (which brings the current header up to date); then the plot
// range. An error ends the loop at that file.
template <typename Change>
void changefiles(Change change, int* nerr) {
    *nerr = 0;
    eachfile([&](int n, int nlen, int ndx1, int ndx2) {
        float* y = ownblock(ndx1, nerr);
        float* x = *nerr == 0 && Ncomp[n] >= 2 ? ownblock(ndx2, nerr) : nullptr;
        if (*nerr != 0) return;
        Samples s{n, nlen, y, x};
        change(s);
    }, nerr);
    if (*nerr == 0) setrng();
}

// Refuses, before anything changes, a file of fewer than `least` samples:
// the rule would leave it without samples. Error 1613 with the minimum and
// the file's name.
bool checklength(int least, int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (Nlndta[n] < least) {
            *nerr = 1613;
            setmsg("ERROR", *nerr);
            apimsg(least);
            apcmsg(dflname(n));
            return false;
        }
    }
    return true;
}

// The rule of every arithmetic command: a finite sample that the command
// would make an infinity or NaN refuses the command before any file
// changes, with error 2018 naming the file. `result(n, y)` gives file n's
// new value of sample y, in the arithmetic the command uses.
template <typename Result>
bool staysfinite(Result result, int* nerr) {
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        const float* y = cmmem.kebmem[Ndxdta(n, 1)];
        const int nlen = Nlndta[n];
        for (int i = 0; i < nlen; ++i) {
            if (!std::isfinite(y[i]) || std::isfinite(result(n, y[i]))) continue;
            *nerr = 2018;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return false;
        }
    }
    return true;
}

// ADD, SUB, MUL, DIV: the numbers of the command into the list from entry
// 1 on, the last one repeated up to entry 1000 (numbers beyond the 1000th
// are ignored). With `nozero` a 0.0 ends the command with 1701, the
// entries before it kept. False when the command must end.
bool readconstants(float* list, bool nozero, int* nerr) {
    int count = 0;
    float last = 0.0f;
    while (lcmore(nerr)) {
        float v = 0.0f;
        if (lcreal(&v)) {
            if (nozero && v == 0.0f) {
                *nerr = 1701;
                setmsg("ERROR", *nerr);
                return false;
            }
            if (count < MUOMCON) list[count] = v;
            ++count;
            last = v;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return false;
    for (int i = count; count > 0 && i < MUOMCON; ++i) list[i] = last;
    return true;
}

// Adds (ADD) or subtracts (SUB) file n's constant q: the samples and the
// extrema alike.
template <typename Op>
void shift(const OneBased<float>& list, Op op, int* nerr) {
    changefiles(
        [&](Samples& s) {
            const float q = list[s.n];
            for (int i = 0; i < s.nlen; ++i) s.y[i] = op(s.y[i], q);
            *depmin = op(*depmin, q);
            *depmax = op(*depmax, q);
            *depmen = op(*depmen, q);
        },
        nerr);
}

// Multiplies the samples and the extrema by the factor of each file; a
// negative factor swaps DEPMIN and DEPMAX. `factor` gives file n's factor.
template <typename Factor>
void multiply(Factor factor, int* nerr) {
    changefiles(
        [&](Samples& s) {
            const float q = factor(s.n);
            for (int i = 0; i < s.nlen; ++i) s.y[i] *= q;
            *depmen *= q;
            const float lo = *depmin * q, hi = *depmax * q;
            if (q < 0.0f) {
                *depmin = hi;
                *depmax = lo;
            } else {
                *depmin = lo;
                *depmax = hi;
            }
        },
        nerr);
}

// SQR .. EXP10: every sample through f in double precision, rounded back
// to float; then the extrema over the new samples.
template <typename F>
void applyfunction(F fn, bool positive, int* nerr) {
    if (!filesready(vftime, nerr)) return;
    if (positive) {
        vfrng(0.0, REALMAX, nerr);
        if (*nerr != 0) return;
    }
    if (!staysfinite([&](int, float y) { return static_cast<float>(fn(static_cast<double>(y))); }, nerr)) return;
    changefiles(
        [&](Samples& s) {
            for (int i = 0; i < s.nlen; ++i) s.y[i] = static_cast<float>(fn(static_cast<double>(s.y[i])));
            extrma(s.y, 1, s.nlen, depmin, depmax, depmen);
        },
        nerr);
}

}  // namespace

void iniuom() {
    for (int i = 0; i < MUOMCON; ++i) {
        cmuom.conadd[i] = 0.0f;
        cmuom.consub[i] = 0.0f;
        cmuom.conmul[i] = 1.0f;
        cmuom.condiv[i] = 1.0f;
    }
    cmuom.ndiftp = 3;
    cmuom.idiftp = 1;
    cmuom.ltrap = 1;
    setfield(kmuom.kdiftp[0], 9, "TWO");
    setfield(kmuom.kdiftp[1], 9, "THREE");
    setfield(kmuom.kdiftp[2], 9, "FIVE");
}

void xuomc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xadd(nerr); break;
        case 2: xsub(nerr); break;
        case 3: xmul(nerr); break;
        case 4: xdiv(nerr); break;
        case 5: xsqr(nerr); break;
        case 6: xsqrt(nerr); break;
        case 7: xint(nerr); break;
        case 8: xabs(nerr); break;
        case 9: xlog(nerr); break;
        case 10: xlog10(nerr); break;
        case 11: xexp(nerr); break;
        case 12: xexp10(nerr); break;
        case 13: xdif(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XUOMC");
            break;
    }
}

void xadd(int* nerr) {
    if (!readconstants(cmuom.conadd, false, nerr)) return;
    if (!filesready(vftime, nerr)) return;
    if (!staysfinite([](int n, float y) { return y + Conadd[n]; }, nerr)) return;
    shift(Conadd, std::plus<float>(), nerr);
}

void xsub(int* nerr) {
    if (!readconstants(cmuom.consub, false, nerr)) return;
    if (!filesready(vftime, nerr)) return;
    if (!staysfinite([](int n, float y) { return y - Consub[n]; }, nerr)) return;
    shift(Consub, std::minus<float>(), nerr);
}

void xmul(int* nerr) {
    if (!readconstants(cmuom.conmul, false, nerr)) return;
    if (!filesready(vftime, nerr)) return;
    if (!staysfinite([](int n, float y) { return y * Conmul[n]; }, nerr)) return;
    multiply([](int n) { return Conmul[n]; }, nerr);
}

void xdiv(int* nerr) {
    if (!readconstants(cmuom.condiv, true, nerr)) return;
    if (!filesready(vftime, nerr)) return;
    const auto factor = [](int n) { return static_cast<float>(1.0 / static_cast<double>(Condiv[n])); };
    if (!staysfinite([&](int n, float y) { return y * factor(n); }, nerr)) return;
    multiply(factor, nerr);
}

void xsqr(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return powi(y, 2); }, false, nerr);
}

void xsqrt(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::sqrt(y); }, true, nerr);
}

void xabs(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::fabs(y); }, false, nerr);
}

void xlog(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::log(y); }, true, nerr);
}

void xlog10(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::log10(y); }, true, nerr);
}

void xexp(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::exp(y); }, false, nerr);
}

void xexp10(int* nerr) {
    if (nooptions(nerr)) applyfunction([](double y) { return std::pow(10.0, y); }, false, nerr);
}

void xint(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("T#RAPEZOIDAL$", 13)) cmuom.ltrap = 1;
        else if (lckey("R#ECTANGULAR$", 13)) cmuom.ltrap = 0;
        else illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vftime, nerr)) return;
    // The running sum carries a NaN or an infinity (in the samples, or in
    // the x values of an unevenly spaced file) to every later sample.
    vffinite(2, nerr);
    if (*nerr != 0) return;
    const bool trap = cmuom.ltrap != 0;
    if (trap && !checklength(2, nerr)) return;

    changefiles(
        [&](Samples& s) {
            float* y = s.y;
            const int n = s.nlen;
            const bool even = *leven || s.x == nullptr;
            // The running sums are kept in double: in single precision a day
            // of samples on a large offset runs away.
            if (even) {
                const double dt = *delta;
                if (trap) {
                    const double h = dt * 0.5;
                    double sum = 0.0;
                    for (int k = 0; k + 1 < n; ++k) {
                        sum += h * (static_cast<double>(y[k]) + y[k + 1]);
                        y[k] = static_cast<float>(sum);
                    }
                } else {
                    double sum = 0.0;
                    for (int k = 0; k < n; ++k) {
                        sum += dt * y[k];
                        y[k] = static_cast<float>(sum);
                    }
                }
            } else {
                float* x = s.x;
                if (trap) {
                    double sum = 0.0;
                    for (int k = 0; k + 1 < n; ++k) {
                        const double h = (static_cast<double>(x[k + 1]) - x[k]) * 0.5;
                        sum += h * (static_cast<double>(y[k]) + y[k + 1]);
                        y[k] = static_cast<float>(sum);
                        x[k] = static_cast<float>(x[k] + h);  // the result sits at the interval's midpoint
                    }
                } else {
                    double sum = y[0];
                    for (int k = 1; k < n; ++k) {
                        sum += (static_cast<double>(x[k]) - x[k - 1]) * y[k];
                        y[k] = static_cast<float>(sum);
                    }
                }
            }

            if (*idep == *iacc) *idep = *ivel;
            else if (*idep == *ivel) *idep = *idisp;
            else *idep = *iunkn;

            if (trap) {
                *npts = n - 1;
                Nlndta[s.n] = *npts;
                if (even) {
                    *b = static_cast<float>(*b + *delta * 0.5);
                    *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
                } else {
                    *b = s.x[0];
                    *e = s.x[*npts - 1];
                }
            }
            extrma(y, 1, *npts, depmin, depmax, depmen);
        },
        nerr);
}

void xdif(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int k = 0;
        if (lclist(kmuom.kdiftp[0], 9, cmuom.ndiftp, &k)) {
            if (k > 0) cmuom.idiftp = k;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    const int rule = cmuom.idiftp;
    if (!checklength(rule == 1 ? 2 : 3, nerr)) return;

    changefiles(
        [&](Samples& s) {
            const double dt = *delta;
            int lost = 2;
            switch (rule) {
                case 1:
                    dif2(s.y, s.nlen, dt, s.y);
                    lost = 1;
                    break;
                case 2: dif3(s.y, s.nlen, dt, s.y); break;
                default: dif5(s.y, s.nlen, dt, s.y); break;
            }
            *npts = s.nlen - lost;
            Nlndta[s.n] = *npts;
            if (rule == 1) *b = static_cast<float>(*b + *delta * 0.5);
            else *b = *b + *delta;
            *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));

            if (*idep == *idisp) *idep = *ivel;
            else if (*idep == *ivel) *idep = *iacc;
            else *idep = *iunkn;

            extrma(s.y, 1, *npts, depmin, depmax, depmen);
        },
        nerr);
}

}  // namespace keb
