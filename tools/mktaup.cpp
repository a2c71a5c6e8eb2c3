// mktaup: writes KEB's travel-time model files from a published Earth
// model of shells with velocity polynomials.
//
//   mktaup MODEL.tsv OUT.hed OUT.tbl
//
// The model is cut into layers of at most 5 km in which eta = r / v follows
// a power of r; for every branch (a family of rays that turn in, or
// reflect from, one part of the Earth) the surface-focus intercept time
// tau(p) and distance X(p) are evaluated in closed form at slowness nodes
// placed close together at the ends of every stretch between two
// discontinuities. kebaux/tables/README.md describes the files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/taup.h"
#include "analysis/taup_layers.h"

using namespace keb;

namespace {

constexpr double RADIUS = 6371.0;
constexpr double DEG = 180.0 / 3.14159265358979323846;
constexpr int NODES = 400;  // nodes a branch aims at

std::vector<TaupShell> shells;
std::vector<TaupLayer> layers;
double rcore = 0.0, ricb = 0.0;

// Slowness of a wave just inside shell k at radius r.
double eta(int k, int wave, double r) {
    const TaupShell& s = shells[static_cast<size_t>(k)];
    double v = wave == WAVEP ? shellvp(s, r, RADIUS) : shellvs(s, r, RADIUS);
    return v > 0.0 ? r / v : 0.0;
}

// How the rays of a branch travel: two legs from the surface down, each
// to its turning point (stop 0) or to a reflector at radius stop.
struct Kind {
    int wave1, wave2;
    double stop;
};

bool raypath(const Kind& k, double p, double* tau, double* x) {
    TaupLeg a, b;
    if (!downleg(layers, p, k.wave1, k.stop, rcore, &a)) return false;
    if (!downleg(layers, p, k.wave2, k.stop, rcore, &b)) return false;
    *tau = a.tau + b.tau;
    *x = a.x + b.x;
    return true;
}

struct Def {
    const char* code;
    Kind kind;
    double pmin, pmax;
    bool openlow, openhigh;
    int depthphases;
};

// Slowness nodes between pmin and pmax: every slowness at which a shell
// boundary is grazed splits the range, and each stretch gets nodes that
// close up towards its ends (cosine spacing).
std::vector<double> nodes(const Def& d) {
    std::vector<double> cuts = {d.pmin, d.pmax};
    for (size_t k = 0; k + 1 < shells.size(); ++k) {
        double r = shells[k].rbot;
        for (int w : {d.kind.wave1, d.kind.wave2}) {
            for (int side : {0, 1}) {
                double e = eta(static_cast<int>(k) + side, r >= rcore - 1e-9 && w == WAVES ? WAVES : WAVEP, r);
                if (e > d.pmin && e < d.pmax) cuts.push_back(e);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end(), [](double a, double b) { return std::fabs(a - b) < 1e-9; }),
               cuts.end());
    double width = d.pmax - d.pmin;
    std::vector<double> p;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        double a = cuts[i], b = cuts[i + 1];
        int m = std::max(16, static_cast<int>(std::lround(NODES * (b - a) / width)));
        for (int j = 0; j <= m; ++j) {
            if (i > 0 && j == 0) continue;
            p.push_back(a + (b - a) * 0.5 * (1.0 - std::cos(3.14159265358979323846 * j / m)));
        }
    }
    // Open ends: a ray at the very end would take another path.
    double eps = 1e-9 * std::max(1.0, d.pmax);
    if (d.openlow) p.front() = d.pmin + eps;
    if (d.openhigh) p.back() = d.pmax - eps;
    return p;
}

// The slowness of the caustic of the rays that turn in the outer core: the
// least distance between pmin and pmax.
double caustic(const Kind& k, double pmin, double pmax) {
    auto xof = [&](double p) {
        double t = 0, x = 0;
        raypath(k, p, &t, &x);
        return x;
    };
    int n = 2000;
    int best = 1;
    double bx = 1e300;
    for (int i = 1; i < n; ++i) {
        double x = xof(pmin + (pmax - pmin) * i / n);
        if (x < bx) bx = x, best = i;
    }
    double a = pmin + (pmax - pmin) * (best - 1) / n, b = pmin + (pmax - pmin) * (best + 1) / n;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int it = 0; it < 200 && b - a > 1e-12; ++it) {
        double c = b - g * (b - a), e = a + g * (b - a);
        if (xof(c) < xof(e)) b = e;
        else a = c;
    }
    return 0.5 * (a + b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mktaup MODEL.tsv OUT.hed OUT.tbl\n");
        return 2;
    }
    std::string why;
    if (!readshells(argv[1], &shells, &why)) {
        std::fprintf(stderr, "mktaup: %s\n", why.c_str());
        return 1;
    }
    if (std::fabs(shells.front().rtop - RADIUS) > 1e-6) {
        std::fprintf(stderr, "mktaup: the model's radius is not %g km\n", RADIUS);
        return 1;
    }
    layers = makelayers(shells, RADIUS, 5.0);
    // The core: the fluid shell (no S velocity) and the solid one inside.
    int kcore = -1;
    for (size_t k = 0; k < shells.size(); ++k)
        if (shells[k].vs[0] == 0.0 && shells[k].vs[1] == 0.0 && shells[k].vs[2] == 0.0 && shells[k].vs[3] == 0.0) {
            kcore = static_cast<int>(k);
            break;
        }
    if (kcore < 4 || kcore + 2 != static_cast<int>(shells.size())) {
        std::fprintf(stderr, "mktaup: expected crust, mantle, a fluid outer and a solid inner core\n");
        return 1;
    }
    rcore = shells[static_cast<size_t>(kcore)].rtop;
    ricb = shells[static_cast<size_t>(kcore)].rbot;
    // The crust: the shells above the first P velocity of 7.6 km/s or more.
    int ncrust = 0;
    while (ncrust < kcore && shellvp(shells[static_cast<size_t>(ncrust)], shells[static_cast<size_t>(ncrust)].rtop, RADIUS) < 7.6)
        ++ncrust;
    if (ncrust < 2) {
        std::fprintf(stderr, "mktaup: expected an upper and a lower crust\n");
        return 1;
    }
    const int lid = ncrust;      // 0-based shell of Pn and Sn
    const int km = kcore - 1;    // lowest mantle shell

    const double pcmb = eta(km, WAVEP, rcore), scmb = eta(km, WAVES, rcore);
    const double pcore = eta(kcore, WAVEP, rcore), picbo = eta(kcore, WAVEP, ricb), picbi = eta(kcore + 1, WAVEP, ricb);
    const Kind P{WAVEP, WAVEP, 0}, S{WAVES, WAVES, 0};
    std::vector<Def> defs = {
        {"Pg", P, eta(0, WAVEP, shells[0].rbot), eta(0, WAVEP, RADIUS), true, false, 0},
        {"Pb", P, eta(1, WAVEP, shells[1].rbot), eta(1, WAVEP, shells[1].rtop), true, false, 0},
        {"Pn", P, eta(lid, WAVEP, shells[lid].rbot), eta(lid, WAVEP, shells[lid].rtop), true, false, 0},
        {"P", P, pcmb, eta(lid + 1, WAVEP, shells[lid + 1].rtop), false, false, 1},
        {"PcP", {WAVEP, WAVEP, rcore}, 0.0, pcmb, false, false, 0},
        {"PKPab", P, 0.0, pcmb, false, true, 0},
        {"PKPbc", P, picbo, 0.0, false, false, 0},
        {"PKPdf", P, 0.0, picbi, false, true, 0},
        {"PKiKP", {WAVEP, WAVEP, ricb}, 0.0, picbo, false, false, 0},
        {"ScP", {WAVES, WAVEP, rcore}, 0.0, pcmb, false, false, 0},
        {"PcS", {WAVEP, WAVES, rcore}, 0.0, pcmb, false, false, 0},
        {"Sg", S, eta(0, WAVES, shells[0].rbot), eta(0, WAVES, RADIUS), true, false, 0},
        {"Sb", S, eta(1, WAVES, shells[1].rbot), eta(1, WAVES, shells[1].rtop), true, false, 0},
        {"Sn", S, eta(lid, WAVES, shells[lid].rbot), eta(lid, WAVES, shells[lid].rtop), true, false, 0},
        {"S", S, scmb, eta(lid + 1, WAVES, shells[lid + 1].rtop), false, false, 1},
        {"ScS", {WAVES, WAVES, rcore}, 0.0, scmb, false, false, 0},
        {"SKSac", S, picbo, std::min(scmb, pcore), true, true, 0},
        {"SKSdf", S, 0.0, picbi, false, true, 0},
    };
    // The outer-core rays of P split at their caustic.
    double pb = caustic(P, picbo, pcmb);
    for (Def& d : defs) {
        if (std::strcmp(d.code, "PKPab") == 0) d.pmin = pb;
        if (std::strcmp(d.code, "PKPbc") == 0) d.pmax = pb;
    }

    TaupHeader h;
    h.version = 1;
    h.radius = static_cast<float>(RADIUS);
    h.rcore = static_cast<float>(rcore);
    h.zmax = 800.0f;
    h.maxnodes = TAUPMAXNODE;
    h.reclen = 24 * TAUPMAXNODE;
    h.ncrust = ncrust;
    h.nlid = lid + 1;
    h.shells = shells;
    h.layers = layers;
    h.nshells = static_cast<int>(shells.size());
    h.nlayers = static_cast<int>(layers.size());
    std::vector<std::vector<double>> records;
    for (const Def& d : defs) {
        std::vector<double> p = nodes(d), tau, x;
        std::vector<double> keep;
        for (double q : p) {
            double t = 0, xx = 0;
            if (!raypath(d.kind, q, &t, &xx)) continue;
            keep.push_back(q);
            tau.push_back(t);
            x.push_back(xx);
        }
        if (keep.size() < 2 || keep.size() > static_cast<size_t>(TAUPMAXNODE)) {
            std::fprintf(stderr, "mktaup: branch %s has %zu nodes\n", d.code, keep.size());
            return 1;
        }
        TaupBranch b{};
        std::memset(b.code, ' ', 8);
        std::memcpy(b.code, d.code, std::strlen(d.code));
        b.code[8] = '\0';
        b.pmin = keep.front();
        b.pmax = keep.back();
        b.xmin = *std::min_element(x.begin(), x.end()) * DEG;
        b.xmax = *std::max_element(x.begin(), x.end()) * DEG;
        b.record = static_cast<int>(records.size()) + 1;
        b.nodes = static_cast<int>(keep.size());
        b.downwave = d.kind.wave1;
        b.depthphases = d.depthphases;
        h.branches.push_back(b);
        std::vector<double> rec = keep;
        rec.insert(rec.end(), tau.begin(), tau.end());
        rec.insert(rec.end(), x.begin(), x.end());
        records.push_back(rec);
    }
    if (!writetaupfiles(argv[2], argv[3], h, records, &why)) {
        std::fprintf(stderr, "mktaup: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
