// Writes kebaux/seismogram, the trace FUNCGEN SEISMOGRAM reads: KEB's own
// synthetic record of a small local earthquake, made here from a formula
// and seeded noise, not a recording of any real event.
//
// 20 s at 100 samples a second: background noise, a P wavelet at 3.0 s
// (6 Hz, decaying in 0.4 s), an S wavelet at 5.2 s (3 Hz, decaying in
// 0.8 s, 2.5 times larger) and an S coda of noise decaying in 3 s. The
// header names it as synthetic (KEVNM "KEB SYNTHETIC", KINST "SYNTHETC")
// and carries the P and S times as picks A and T0.
//
// Built with the program (target mkseismogram); run from the repository:
//   build/mkseismogram kebaux/seismogram
// The noise comes from KEB's own seeded generator, so the file is the same
// on every run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "signal/random.h"

using namespace keb;

namespace {

constexpr int npoints = 2000;
constexpr float dt = 0.01f;
constexpr double pi = 3.14159265358979;

// A wavelet starting at t0: a sine of frequency f under an envelope that
// rises within 20 ms and decays with time constant tau.
double wavelet(double t, double t0, double f, double tau, double amp) {
    if (t < t0) return 0.0;
    double s = t - t0;
    return amp * (1.0 - std::exp(-s / 0.02)) * std::exp(-s / tau) * std::sin(2.0 * pi * f * s);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "kebaux/seismogram";
    if (!std::getenv("KEBAUX")) setenv("KEBAUX", "kebaux", 1);
    iniam(&cmmem);
    inidfm();

    int nerr = 0, ndxh = 0, ndx1 = 0, ndx2 = 0;
    crkeb(1, 1, npoints, &ndxh, &ndx1, &ndx2, &nerr);
    if (nerr != 0) return 1;
    cmdfm.ndfl = 1;

    std::vector<float> y(npoints);
    int seed = 2027;
    for (int i = 0; i < npoints; i += 2) {
        float g1 = 0, g2 = 0;
        gauss(&seed, &g1, &g2);
        y[i] = g1;
        y[i + 1] = g2;
    }
    const double tp = 3.0, ts = 5.2;
    for (int i = 0; i < npoints; ++i) {
        double t = i * static_cast<double>(dt);
        double v = 0.02 * y[i];
        v += wavelet(t, tp, 6.0, 0.4, 1.0);
        v += wavelet(t, ts, 3.0, 0.8, 2.5);
        if (t >= ts) v += 0.6 * y[i] * std::exp(-(t - ts) / 3.0);
        y[i] = static_cast<float>(v);
    }
    int werr = 0;
    float* samples = ownblock(ndx1, &werr);
    if (samples == nullptr) return 1;
    std::memcpy(samples, y.data(), sizeof(float) * npoints);

    newhdr();
    *npts = npoints;
    *delta = dt;
    *b = 0.0f;
    *e = dt * (npoints - 1);
    *o = 0.0f;
    *a = static_cast<float>(tp);
    *t0 = static_cast<float>(ts);
    *iztype = *io;
    *idep = *ivel;
    *ievtyp = *iquake;
    const int when[6] = {2000, 1, 0, 0, 0, 0};
    for (int k = 1; k <= 6; ++k) Nzdttm[k] = when[k - 1];
    *evla = 37.0f;
    *evlo = -120.0f;
    *evdp = 8.0f;
    *stla = 37.15f;
    *stlo = -120.1f;
    *stel = 0.0f;
    *dist = *az = *baz = *gcarc = 0.0f;
    distaz(*evla, *evlo, stla, stlo, 1, dist, az, baz, gcarc, &nerr);
    if (nerr != 0) return 1;
    *cmpaz = 0.0f;
    *cmpinc = 0.0f;
    char* text = kmhdr.khdr[0];
    sethdrtext(text, 1, "SYN");
    putkevnm(text, "KEB SYNTHETIC");
    sethdrtext(text, 6, "P");      // KA
    sethdrtext(text, 7, "S");      // KT0
    sethdrtext(text, 21, "Z");     // KCMPNM
    sethdrtext(text, 24, "SYNTHETC");  // KINST
    extrma(y.data(), 1, npoints, depmin, depmax, depmen);
    putfil(1, &nerr);
    if (nerr != 0) return 1;
    wrkeb(1, out.c_str(), static_cast<int>(out.size()), 1, &nerr);
    if (nerr != 0) {
        std::fprintf(stderr, "mkseismogram: cannot write %s (error %d)\n", out.c_str(), nerr);
        return 1;
    }
    return 0;
}
