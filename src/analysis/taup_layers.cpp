/*
 * Integrates tau and distance along a ray through a layered sphere in closed form. Inside a layer
 * eta, radius over velocity, is taken as a power of the radius, so a layer's two end values fix
 * all between. Shell polynomials read from text are sampled into thin layers, outermost first, and
 * the ray sums walk that list downwards, comparing slowness with eta to see whether the ray passes
 * or turns.
 */
#include "analysis/taup_layers.h"

#include <cmath>
#include <sstream>
#include "runtime/textfile.h"

namespace keb {

namespace {

// sqrt(u^2 - p^2) - p acos(p / u): the tau integrand's antiderivative in u.
double taupart(double p, double u) {
    // At the turning point u equals p and the value is zero; below it the root would be of a
    // negative number. The factored form keeps digits when u is close to p.
    if (u <= p) return 0.0;
    return std::sqrt((u - p) * (u + p)) - p * std::acos(p / u);
}

// acos(p / u): the distance integrand's antiderivative in u.
double xpart(double p, double u) {
    if (u <= p) return 0.0;
    return std::acos(p / u);
}

}  // namespace

double layereta(double r, double rtop, double rbot, double eta_top, double eta_bot) {
    if (rbot <= 0.0 || eta_bot <= 0.0) return eta_top * r / rtop;
    // With radii 6000 and 3000 and eta 800 and 200, b is ln 4 / ln 2 = 2, so at 4500 eta is 800 *
    // 0.75^2 = 450.
    double b = std::log(eta_top / eta_bot) / std::log(rtop / rbot);
    return eta_top * std::pow(r / rtop, b);
}

int layerpass(double p, double rtop, double rbot, double eta_top, double eta_bot, TaupLeg* leg) {
    leg->tau = 0.0;
    leg->x = 0.0;
    // The result is 0 for a ray that does not enter, 1 for one that passes and 2 for one that
    // turns.
    if (p >= eta_top || rtop <= rbot) return 0;
    // The centre: eta grows as r (B = 1) and reaches 0.
    double b = 1.0;
    if (rbot > 0.0 && eta_bot > 0.0) {
        double lr = std::log(rtop / rbot);
        double le = std::log(eta_top / eta_bot);
        b = le / lr;
        // A b near zero would divide one vanishing difference by another.
        if (std::fabs(le) < 1e-12) {
            // eta constant through the layer: the integrands are constant
            // in ln r.
            double q = std::sqrt((eta_top - p) * (eta_top + p));
            leg->tau = q * lr;
            leg->x = p / q * lr;
            return 1;
        }
    } else {
        eta_bot = 0.0;
    }
    bool turns = eta_bot <= p;
    double low = turns ? p : eta_bot;
    // One pass, not down and up. With p = 6, eta 10 above 5 and rtop twice rbot, b is 1 and the
    // ray turns: tau is 8 - 6 * 0.927 = 2.44 and x is 0.927. Where eta grows downwards, b and both
    // differences are negative.
    leg->tau = (taupart(p, eta_top) - taupart(p, low)) / b;
    leg->x = (xpart(p, eta_top) - xpart(p, low)) / b;
    return turns ? 2 : 1;
}

// S values apply to layers wholly outside the core; inside it an S ray goes on as P.
double layertop(const TaupLayer& l, int wave, double rcore) {
    return (wave == WAVES && l.rbot >= rcore) ? l.etas_top : l.etap_top;
}

double layerbot(const TaupLayer& l, int wave, double rcore) {
    return (wave == WAVES && l.rbot >= rcore) ? l.etas_bot : l.etap_bot;
}

bool downleg(const std::vector<TaupLayer>& layers, double p, int wave, double rstop, double rcore,
             TaupLeg* leg) {
    leg->tau = 0.0;
    leg->x = 0.0;
    for (const TaupLayer& l : layers) {
        if (rstop > 0.0 && l.rbot < rstop - 1e-9) break;
        TaupLeg part;
        int how = layerpass(p, l.rtop, l.rbot, layertop(l, wave, rcore), layerbot(l, wave, rcore), &part);
        // A ray that cannot enter ends at the layer's top, a full leg only if no stopping radius
        // was given.
        if (how == 0) return rstop <= 0.0;
        leg->tau += part.tau;
        leg->x += part.x;
        if (how == 2) return rstop <= 0.0 || l.rbot >= rstop - 1e-9;
    }
    return true;
}

double shellvp(const TaupShell& s, double r, double radius) {
    double x = r / radius;
    return s.vp[0] + x * (s.vp[1] + x * (s.vp[2] + x * s.vp[3]));
}

double shellvs(const TaupShell& s, double r, double radius) {
    double x = r / radius;
    return s.vs[0] + x * (s.vs[1] + x * (s.vs[2] + x * s.vs[3]));
}

bool readshells(const std::string& path, std::vector<TaupShell>* shells, std::string* why) {
    shells->clear();
    FILE* f = fopenwithoutwaiting(path.c_str());
    std::string text;
    if (f == nullptr || !readwhole(f, &text)) {
        *why = "cannot open " + path;
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        TaupShell s{};
        fields >> s.rbot >> s.rtop;
        for (double& c : s.vp) fields >> c;
        for (double& c : s.vs) fields >> c;
        if (!fields || s.rtop <= s.rbot || s.rbot < 0.0) {
            *why = path + ": bad line " + std::to_string(lineno);
            return false;
        }
        shells->push_back(s);
    }
    if (shells->empty()) {
        *why = path + ": no shells";
        return false;
    }
    // Outermost first, each shell's bottom the next one's top.
    std::vector<TaupShell> sorted = *shells;
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = i + 1; j < sorted.size(); ++j)
            if (sorted[j].rtop > sorted[i].rtop) std::swap(sorted[i], sorted[j]);
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
        if (std::fabs(sorted[i].rbot - sorted[i + 1].rtop) > 1e-6) {
            *why = path + ": shells do not join";
            return false;
        }
    if (sorted.back().rbot != 0.0) {
        *why = path + ": the innermost shell does not reach the centre";
        return false;
    }
    *shells = sorted;
    return true;
}

std::vector<TaupLayer> makelayers(const std::vector<TaupShell>& shells, double radius, double maxthick) {
    std::vector<TaupLayer> layers;
    auto eta = [](double r, double v) { return v > 0.0 ? r / v : 0.0; };
    for (size_t k = 0; k < shells.size(); ++k) {
        const TaupShell& s = shells[k];
        // Rounded up so that layers stay within maxthick: 35 km at 10 gives 4 layers of 8.75. The
        // small subtraction keeps rounding from adding a layer to an exact multiple.
        int n = static_cast<int>(std::ceil((s.rtop - s.rbot) / maxthick - 1e-9));
        if (n < 1) n = 1;
        for (int i = 0; i < n; ++i) {
            TaupLayer l{};
            l.rtop = s.rtop - (s.rtop - s.rbot) * i / n;
            // The last bottom is copied, not computed, because layertop compares it with rcore and
            // layerpass tests it for the centre.
            l.rbot = i + 1 == n ? s.rbot : s.rtop - (s.rtop - s.rbot) * (i + 1) / n;
            l.etap_top = eta(l.rtop, shellvp(s, l.rtop, radius));
            l.etap_bot = eta(l.rbot, shellvp(s, l.rbot, radius));
            l.etas_top = eta(l.rtop, shellvs(s, l.rtop, radius));
            l.etas_bot = eta(l.rbot, shellvs(s, l.rbot, radius));
            l.shell = static_cast<int>(k) + 1;
            layers.push_back(l);
        }
    }
    return layers;
}

}  // namespace keb
