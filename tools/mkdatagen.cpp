// Writes the sample records that DATAGEN reads: kebaux/datagen/local,
// regional and teleseis, each with the three components cdv.z, cdv.n and
// cdv.e of one made-up station, CDV. They are KEB's own synthetic records,
// made here from formulas and seeded noise, not recordings of any real
// event.
//
// Each record holds background noise, a P wavelet and an S wavelet at the
// travel times of a simple model, and an S coda of decaying noise. Local and
// regional events: a homogeneous crust (P 6.0 km/s, S 3.5 km/s) along the
// straight ray from the hypocentre. Teleseismic event: a homogeneous earth
// of mean velocities (P 11.0 km/s, S 6.2 km/s) along the chord. The
// vertical component carries mostly P, the horizontals mostly S, split
// between north and east by the back azimuth. Headers are complete:
// station and event coordinates, distance and azimuths, origin time O,
// picks A (P) and T0 (S), component orientation, and names that say the
// records are synthetic (KEVNM "KEB SYNTH ...", KINST "SYNTHETC").
//
// Built with the program (target mkdatagen); run from the repository:
//   build/mkdatagen kebaux/datagen
// The noise comes from KEB's own seeded generator, so the files are the
// same on every run.
#include <sys/stat.h>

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
#include "signal/random.h"

using namespace keb;

namespace {

constexpr double pi = 3.14159265358979;
constexpr double earth_radius = 6371.0;  // km
constexpr float station_lat = 40.0f, station_lon = -110.0f;

struct Event {
    const char* folder;
    const char* name;      // KEVNM
    float lat, lon, depth, mag;
    float dt;              // sampling interval, s
    float before_p;        // record start before P, s
    float length;          // record length, s
    double fp, fs;         // wavelet frequencies, Hz
    double taup, taus;     // wavelet decay times, s
    double coda;           // S coda decay time, s
    bool teleseismic;
    int seed;
};

const Event events[] = {
    {"local", "KEB SYNTH LOCAL", 40.25f, -110.35f, 8.0f, 2.8f, 0.01f, 5.0f, 40.0f, 6.0, 3.0, 0.4, 0.8, 3.0,
     false, 3101},
    {"regional", "KEB SYNTH REGNL", 43.8f, -105.6f, 12.0f, 4.6f, 0.025f, 30.0f, 240.0f, 3.0, 1.5, 1.5, 3.0,
     15.0, false, 3202},
    {"teleseis", "KEB SYNTH TELE", 38.3f, 142.4f, 30.0f, 6.9f, 0.1f, 60.0f, 900.0f, 1.0, 0.25, 6.0, 15.0,
     60.0, true, 3303},
};

// A wavelet starting at t0: a sine of frequency f under an envelope that
// rises within a quarter period and decays with time constant tau.
double wavelet(double t, double t0, double f, double tau, double amp) {
    if (t < t0) return 0.0;
    const double s = t - t0;
    return amp * (1.0 - std::exp(-s * 4.0 * f)) * std::exp(-s / tau) * std::sin(2.0 * pi * f * s);
}

bool write_event(const Event& ev, const std::string& dir) {
    int nerr = 0;
    float km = 0, azimuth = 0, backazimuth = 0, arc = 0;
    const float slat = station_lat, slon = station_lon;
    distaz(ev.lat, ev.lon, &slat, &slon, 1, &km, &azimuth, &backazimuth, &arc, &nerr);
    if (nerr != 0) return false;

    double tp = 0, ts = 0;
    if (ev.teleseismic) {
        const double chord = 2.0 * earth_radius * std::sin(arc * pi / 360.0);
        tp = chord / 11.0;
        ts = chord / 6.2;
    } else {
        const double ray = std::hypot(static_cast<double>(km), static_cast<double>(ev.depth));
        tp = ray / 6.0;
        ts = ray / 3.5;
    }
    const int n = static_cast<int>(ev.length / ev.dt + 0.5);
    const double begin = tp - ev.before_p;
    const double rb = backazimuth * pi / 180.0;

    struct Component {
        const char* file;
        const char* kcmpnm;
        float cmpaz, cmpinc;
        double pamp, samp;
    };
    const Component comps[3] = {
        {"cdv.z", "Z", 0.0f, 0.0f, 1.0, 0.5},
        {"cdv.n", "N", 0.0f, 90.0f, 0.35 * std::cos(rb), 1.4 * std::sin(rb) + 0.3},
        {"cdv.e", "E", 90.0f, 90.0f, 0.35 * std::sin(rb), 1.4 * std::cos(rb) - 0.3},
    };

    int seed = ev.seed;
    for (const Component& c : comps) {
        std::vector<float> noise(static_cast<size_t>(n + 1));
        for (int i = 0; i < n; i += 2) {
            float g1 = 0, g2 = 0;
            gauss(&seed, &g1, &g2);
            noise[i] = g1;
            noise[i + 1] = g2;
        }
        int ndxh = 0, ndx1 = 0, ndx2 = 0;
        cleardfl(&nerr);
        crkeb(1, 1, n, &ndxh, &ndx1, &ndx2, &nerr);
        if (nerr != 0) return false;
        cmdfm.ndfl = 1;
        float* y = ownblock(ndx1, &nerr);
        if (y == nullptr) return false;
        for (int i = 0; i < n; ++i) {
            const double t = begin + i * static_cast<double>(ev.dt);
            double v = 0.03 * noise[i];
            v += wavelet(t, tp, ev.fp, ev.taup, c.pamp);
            v += wavelet(t, ts, ev.fs, ev.taus, c.samp);
            if (t >= ts) v += 0.3 * std::fabs(c.samp) * noise[i] * std::exp(-(t - ts) / ev.coda);
            y[i] = static_cast<float>(v);
        }

        newhdr();
        *npts = n;
        *delta = ev.dt;
        *b = static_cast<float>(begin);
        *e = *b + ev.dt * static_cast<float>(n - 1);
        *o = 0.0f;
        *a = static_cast<float>(tp);
        *t0 = static_cast<float>(ts);
        *iztype = *io;
        *idep = *ivel;
        *ievtyp = *iquake;
        const int when[6] = {2001, 152, 10, 30, 0, 0};
        for (int k = 1; k <= 6; ++k) Nzdttm[k] = when[k - 1];
        *evla = ev.lat;
        *evlo = ev.lon;
        *evdp = ev.depth;
        *mag = ev.mag;
        *stla = station_lat;
        *stlo = station_lon;
        *stel = 1500.0f;
        *dist = km;
        *az = azimuth;
        *baz = backazimuth;
        *gcarc = arc;
        *cmpaz = c.cmpaz;
        *cmpinc = c.cmpinc;
        *norid = 1;
        *nevid = 1;
        char* text = kmhdr.khdr[0];
        sethdrtext(text, 1, "CDV");
        putkevnm(text, ev.name);
        sethdrtext(text, 5, "O");       // KO
        sethdrtext(text, 6, "P");       // KA
        sethdrtext(text, 7, "S");       // KT0
        sethdrtext(text, 21, c.kcmpnm); // KCMPNM
        sethdrtext(text, 22, "XX");     // KNETWK: the code of test networks
        sethdrtext(text, 24, "SYNTHETC");  // KINST
        extrma(y, 1, n, depmin, depmax, depmen);
        putfil(1, &nerr);
        if (nerr != 0) return false;
        const std::string path = dir + "/" + ev.folder + "/" + c.file;
        wrkeb(1, path.c_str(), static_cast<int>(path.size()) + 1, 1, &nerr);
        if (nerr != 0) {
            std::fprintf(stderr, "mkdatagen: cannot write %s (error %d)\n", path.c_str(), nerr);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "kebaux/datagen";
    if (!std::getenv("KEBAUX")) setenv("KEBAUX", "kebaux", 1);
    iniam(&cmmem);
    inidfm();
    for (const Event& ev : events) {
        const std::string folder = out + "/" + ev.folder;
        ::mkdir(out.c_str(), 0777);
        ::mkdir(folder.c_str(), 0777);
        if (!write_event(ev, out)) return 1;
    }
    return 0;
}
