// The response dispatcher and the per-trace deconvolution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "response/evresp.h"
#include "response/icm.h"
#include "response/responses.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

// Replaces one response in a trace by another: the spectrum is multiplied by the TO response and
// by the inverse of the FROM response, inside a tapered band. transfer drives the work and calls
// dseis once per side, setting the transfer direction first because sources such as EVALRESP and
// DBASE look up their options by side. dseis picks a routine by name and has it fill xre and xim
// at multiples of delfrq. The transforms and the optional prewhitening are reached through
// icmhooks. One multiplier passes through both dseis calls and is applied as the samples are
// written back.
IcmHooks icmhooks;
namespace {
const NotSettings icmhooksset{{settingsof(icmhooks)}};  // set at start-up, by no command
}  // namespace

namespace {

// Matches a prefix, so text after the literal in name is ignored. A longer name must therefore be
// tested before a shorter one that begins it: WABN before WA, NORESSHF before NORESS, SANDIA3
// before SANDIA.
bool lit(const char* name, const char* literal) { return std::strncmp(name, literal, std::strlen(literal)) == 0; }

// Changes ASCII letters only, and stops at n characters or at the terminator, whichever comes
// first.
void upper_in_place(char* text, int n) {
    for (int i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}


}  // namespace

// Evaluates one side's response. Failures come back through nerr, and multiplier is passed on only
// to EVALRESP and DBASE, which may rescale the output.
void dseis(int nfreq, double delfrq, double* xre, double* xim, const float* params, int* nzeros, char* name,
           int fieldlen, float* multiplier, int* nerr) {
    *nerr = 0;
    // The flat response of 1 is the starting value, and it is also the result when no name below
    // matches.
    for (int k = 0; k < nfreq; ++k) {
        xre[k] = 1.0;
        xim[k] = 0.0;
    }
    // The subtype text sits one field after the name in the same buffer, so name must span at
    // least two fields of fieldlen characters. sublen leaves out the terminator.
    char* sub = name + fieldlen;
    const int sublen = fieldlen - 1;
    // The slots of params are shared between instruments: params[1] is a magnitude for ELMAG but
    // the last argument of GENERAL.
    const double t0 = params[0], mag = params[1], h = params[2], fc = params[3], fh = params[5];
    auto plain = [&](void (*f)(int, double, double*, double*)) { f(nfreq, delfrq, xre, xim); };
    if (lit(name, "ACC")) plain(acc);
    else if (lit(name, "POLEZERO")) polezero(nfreq, delfrq, xre, xim, sub, sublen, nerr);
    else if (lit(name, "BBDISP")) plain(bbdisp);
    else if (lit(name, "BBVEL")) plain(bbvel);
    else if (lit(name, "BENBOG")) plain(benbog);
    else if (lit(name, "DSS")) plain(dss);
    else if (lit(name, "DWWSSN")) plain(dwwssn);
    else if (lit(name, "EKALP6")) plain(ekalp6);
    else if (lit(name, "EKASP2")) plain(ekasp2);
    else if (lit(name, "ELMAG")) elmag(nfreq, delfrq, xre, xim, t0, mag, nerr);
    else if (lit(name, "IW")) eyeomg(nfreq, delfrq, xre, xim, *nzeros);
    else if (lit(name, "GBALP")) plain(gbalp);
    else if (lit(name, "GBASP")) plain(gbasp);
    else if (lit(name, "GENERAL")) general(nfreq, delfrq, xre, xim, *nzeros, t0, h, mag);
    else if (lit(name, "GSREF")) plain(gsref);
    else if (lit(name, "HFSLPWB")) plain(hfslpwb);
    else if (lit(name, "S750")) plain(hs3);
    else if (lit(name, "DRQ")) {
        // The subtype is folded in the caller's own buffer, so the change outlives this call.
        upper_in_place(sub, sublen);
        drq(nfreq, delfrq, xre, xim, sub, sublen, t0, h, nerr);
    } else if (lit(name, "VORQ")) plain(vorq);
    else if (lit(name, "LRSMLP")) plain(lrsmlp);
    else if (lit(name, "LRSMSP")) plain(lrsmsp);
    else if (lit(name, "NORESSHF")) plain(noresshf);
    else if (lit(name, "NORESS")) {
        upper_in_place(sub, sublen);
        noress(nfreq, delfrq, xre, xim, sub, sublen, nerr);
    } else if (lit(name, "OLDBB")) plain(oldbb);
    else if (lit(name, "OLDKIR")) plain(oldkir);
    else if (lit(name, "PORTABLE")) portable(nfreq, delfrq, xre, xim, t0, h, fc);
    else if (lit(name, "PTBLLP")) plain(ptbllp);
    else if (lit(name, "REDKIR")) plain(redkir);
    else if (lit(name, "REFTEK")) reftek(nfreq, delfrq, xre, xim, t0, h, fc, fh);
    else if (lit(name, "DRN")) {
        // Only two characters decide here, so they are folded in a local copy and the caller's
        // text keeps its case. "bb" or "BBx" selects the first set of constants, any other subtype
        // the second.
        char up[3] = {sub[0], sublen > 1 ? sub[1] : ' ', '\0'};
        upper_in_place(up, 2);
        if (up[0] == 'B' && up[1] == 'B') reftek(nfreq, delfrq, xre, xim, 15.0, 0.7, 6.0, 0.0);
        else reftek(nfreq, delfrq, xre, xim, 1.0, 0.7, 32.0, 0.0);
    } else if (lit(name, "RSTN")) {
        upper_in_place(sub, sublen);
        rstn(nfreq, delfrq, xre, xim, sub, sublen, nerr);
    } else if (lit(name, "SANDIA3")) plain(snla3);
    else if (lit(name, "SANDIA")) {
        upper_in_place(sub, sublen);
        sandia(nfreq, delfrq, xre, xim, sub, sublen, nerr);
    } else if (lit(name, "SRO")) {
        upper_in_place(sub, sublen);
        sro(nfreq, delfrq, xre, xim, sub, sublen);
    } else if (lit(name, "VEL")) plain(vel);
    else if (lit(name, "WIECH")) plain(wiech);
    else if (lit(name, "WABN")) plain(wabn);
    else if (lit(name, "WA")) plain(wa);
    else if (lit(name, "WWLPBN")) plain(wwlpbn);
    else if (lit(name, "WWSPBN")) plain(wwspbn);
    else if (lit(name, "WWSP")) plain(wwsp);
    else if (lit(name, "YKALP")) plain(ykalp);
    else if (lit(name, "YKASP")) plain(ykasp);
    else if (lit(name, "EVALRESP")) {
        *nerr = EvrespGateway(nfreq, delfrq, xre, xim, multiplier, nullptr);
        if (*nerr != 0) std::printf("No transfer function applied! \n");
    } else if (lit(name, "FAPFILE")) fap(nfreq, delfrq, xre, xim, sub, sublen, nerr);
    else if (lit(name, "DBASE")) dbaseResponse(nfreq, delfrq, xre, xim, multiplier, nerr);
}

// A cosine ramp whose direction follows the order of the corners. With fqh = 10 and fql = 20 it
// falls: 1 at 10, (1 + cos(pi/2))/2 = 0.5 at 15, and 0 at 20. With fql = 1 and fqh = 2 it rises
// from 0 at 1 to 1 at 2.
double taper(double f, double fqh, double fql) {
    const double pi = 6.283185307179586 / 2.0;
    if (fql > fqh) {
        if (f < fqh) return 1.0;
        if (f > fql) return 0.0;
        return (1.0 + std::cos(pi * (f - fqh) / (fql - fqh))) / 2.0;
    }
    if (f < fql) return 0.0;
    if (f > fqh) return 1.0;
    return (1.0 - std::cos(pi * (f - fql) / (fqh - fql))) / 2.0;
}

// Works in place on samples. nfft must be at least npts, because the write-back loop reads npts
// values from the nfft/2 pairs, and xre and xim must reach index nfft/2.
void transfer(float* samples, int npts, double delta, float* fromparams, int* fromnz, char* fromname,
              float* toparams, int* tonz, char* toname, int fieldlen, const float* limits, int* order, double* sre,
              double* sim, int nfft, double* xre, double* xim, int nfreq, int* nerr) {
    *nerr = 0;
    // Checked before anything else, so a missing transform leaves the samples and work arrays
    // untouched.
    if (icmhooks.drfft == nullptr || icmhooks.dirfft == nullptr) {
        *nerr = 2118;
        setmsg("ERROR", 2118);
        apcmsg2("TRANSFER: no transform", 22);
        return;
    }
    const double delfrq = 1.0 / (nfft * delta);
    float m = 1.0f;
    // The spectrum of the nfft real values is held by the real transforms
    // in nfft/2 complex values (signal/fft.h); the last frequency, half,
    // sits beside the first. Before the samples go in, the same arrays keep
    // the inverse FROM response at the frequencies below half, and
    // (lastre, lastim) at half.
    const int half = nfft / 2;

    // Both responses are evaluated before the samples are touched, so a
    // source that fails leaves the trace as it was.
    setTransferDirection(0);
    dseis(nfreq, delfrq, xre, xim, fromparams, fromnz, fromname, fieldlen, &m, nerr);
    if (*nerr != 0) return;
    const double tiny = 1.1754943508222875e-38;
    // The reciprocal is the conjugate over the squared magnitude: 3 + 4i has d = 25 and gives 0.12
    // - 0.16i. Where the response is practically zero (amplitude below about 1.1e-19) the inverse
    // is set to 0, which drops that frequency instead of dividing by zero.
    auto invert = [&](double re, double im, double& ire, double& iim) {
        const double d = re * re + im * im;
        if (d <= tiny) {
            ire = 0.0;
            iim = 0.0;
        } else {
            ire = re / d;
            iim = -im / d;
        }
    };
    // The inverse must be stored before the second dseis call, which overwrites xre and xim. The
    // last frequency goes to separate variables, so sre and sim need only nfreq - 1 values.
    for (int k = 0; k < nfreq - 1; ++k) invert(xre[k], xim[k], sre[k], sim[k]);
    double lastre, lastim;
    invert(xre[nfreq - 1], xim[nfreq - 1], lastre, lastim);
    setTransferDirection(1);
    dseis(nfreq, delfrq, xre, xim, toparams, tonz, toname, fieldlen, &m, nerr);
    if (*nerr != 0) return;
    const double f1 = limits[0], f2 = limits[1], f3 = limits[2], f4 = limits[3];
    for (int k = 0; k < nfreq; ++k) {
        const double f = k * delfrq;
        // The first taper opens the band from f1 to f2 and the second closes it from f3 to f4. The
        // factor delfrq here and delta on the samples multiply to 1/nfft: with nfft = 1024 and
        // delta = 0.01, 0.09765625 * 0.01 = 1/1024.
        const double w = delfrq * taper(f, f2, f1) * taper(f, f3, f4);
        const double ire = k < nfreq - 1 ? sre[k] : lastre, iim = k < nfreq - 1 ? sim[k] : lastim;
        const double pr = xre[k] * ire - xim[k] * iim;
        // In this loop pi is the imaginary part of the product, not the constant. Both parts are
        // formed before xre[k] is overwritten, since each needs the old values.
        const double pi = xre[k] * iim + xim[k] * ire;
        xre[k] = pr * w;
        xim[k] = pi * w;
    }

    float coeffs[13] = {};
    char msg[131];
    // The buffer is filled with blanks before each hook call, so a hook that writes no message
    // prints nothing. Only the first eight characters are tested.
    auto show = [&](const char* text) {
        bool blank = true;
        for (int i = 0; i < 8 && text[i] != '\0'; ++i)
            if (text[i] != ' ') blank = false;
        if (!blank) std::printf("%s \n", fieldtext(text, sizeof msg).c_str());
    };
    // Both hooks are required, so samples are never whitened without a way to undo it. coeffs
    // carries the filter from prewit to dewit and must stay unchanged in between.
    const bool whiten = *order > 0 && icmhooks.prewit != nullptr && icmhooks.dewit != nullptr;
    if (whiten) {
        std::memset(msg, ' ', sizeof msg - 1);
        msg[sizeof msg - 1] = '\0';
        icmhooks.prewit(samples, npts, *order, coeffs, "", msg, sizeof msg);
        show(msg);
    }
    if (half == 0) {
        // One value: its transform is itself, and the inverse's real part
        // is the value times the real part of the response.
        if (npts > 0) samples[0] = static_cast<float>(samples[0] * delta * xre[0] * m);
    } else {
        // Even samples into sre, odd ones into sim, zeros past npts.
        const int pairs = std::min(npts / 2, half);
        // The inverse FROM response is already folded into xre and xim, so sre and sim are free
        // for the samples. With npts = 5 and nfft = 8, the pairs are (s0, s1) and (s2, s3), then
        // (s4, 0) and one pair of zeros.
        for (int j = 0; j < pairs; ++j) {
            sre[j] = samples[2 * j] * delta;
            sim[j] = samples[2 * j + 1] * delta;
        }
        int j = pairs;
        if (j < half && 2 * j < npts) {
            sre[j] = samples[2 * j] * delta;
            sim[j] = 0.0;
            ++j;
        }
        for (; j < half; ++j) sre[j] = sim[j] = 0.0;
        if (!icmhooks.drfft(sre, sim, nfft, -1)) {
            *nerr = 301;
            setmsg("ERROR", 301);
            return;
        }
        // The values at 0 and half are real: only the real part of their
        // product reaches the real part of the inverse transform, the only
        // part kept.
        sre[0] *= xre[0];
        sim[0] *= xre[half];
        // Starts at 1 because element 0 packs two separate real values, which a complex product
        // would mix.
        for (int k = 1; k < half; ++k) {
            const double r = sre[k] * xre[k] - sim[k] * xim[k];
            const double i = sre[k] * xim[k] + sim[k] * xre[k];
            sre[k] = r;
            sim[k] = i;
        }
        if (!icmhooks.dirfft(sre, sim, nfft, 1)) {
            *nerr = 301;
            setmsg("ERROR", 301);
            return;
        }
        const double mm = m;
        // Unpacks in the order used for packing. An odd npts ends on a real part, and results in
        // the zero padding past npts are dropped.
        for (int k = 0; 2 * k < npts; ++k) {
            samples[2 * k] = static_cast<float>(sre[k] * mm);
            if (2 * k + 1 < npts) samples[2 * k + 1] = static_cast<float>(sim[k] * mm);
        }
    }
    // Runs after the multiplier has been applied. The buffer is blanked again so that the text
    // from prewit is not printed twice.
    if (whiten) {
        std::memset(msg, ' ', sizeof msg - 1);
        msg[sizeof msg - 1] = '\0';
        icmhooks.dewit(samples, npts, *order, coeffs, msg, sizeof msg);
        show(msg);
    }
}

}  // namespace keb
