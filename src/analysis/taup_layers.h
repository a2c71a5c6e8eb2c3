// The layered Earth behind KEB's travel times: a spherical model cut into
// thin layers, in each of which the slowness eta = r / v follows a power of
// the radius (eta = A r^B). Within such a layer the intercept time tau and
// the distance of a ray of slowness p have closed forms, so the tables and
// the depth correction are exact for the layered model.
//
// Units: radii in km, velocities in km/s, slownesses p and eta in s/rad,
// tau and times in s, distances in radians.
#pragma once
#include <string>
#include <vector>

namespace keb {

constexpr int WAVEP = 1;
constexpr int WAVES = 2;

// One layer, top and bottom radius and the slowness of each wave at both.
// A layer whose bottom radius is 0 holds the centre: eta is taken to grow
// as r there.
struct TaupLayer {
    double rtop, rbot;
    double etap_top, etap_bot;
    double etas_top, etas_bot;
    int shell;  // 1-based shell of the model the layer belongs to (1 outermost)
};

struct TaupLeg {
    double tau = 0.0;
    double x = 0.0;
};

// Tau and distance of one pass of slowness p through the part of a layer
// from radius rtop down to where the ray turns or to the layer's bottom,
// for the slowness eta_top at the top and eta_bot at the bottom. Returns
// 0 when the ray does not enter the layer (p >= eta_top), 1 when it
// passes through, 2 when it turns inside it.
int layerpass(double p, double rtop, double rbot, double eta_top, double eta_bot, TaupLeg* leg);

// The slowness at radius r inside a layer (power law between its ends).
double layereta(double r, double rtop, double rbot, double eta_top, double eta_bot);

// Which slowness a leg uses in a layer: the leg's wave above the core,
// P waves in the core.
double layertop(const TaupLayer& l, int wave, double rcore);
double layerbot(const TaupLayer& l, int wave, double rcore);

// One-way leg from the surface downwards with slowness p: sums the layers
// until the ray turns, or, with rstop > 0, down to the reflector at radius
// rstop. Returns false when a reflector was asked for and the ray turns
// before reaching it. Waves of the layers above rcore are `wave`, below P.
bool downleg(const std::vector<TaupLayer>& layers, double p, int wave, double rstop, double rcore,
             TaupLeg* leg);

// The published form of the model: shells with velocity polynomials in
// x = r / radius, as in iasp91-model.tsv.
struct TaupShell {
    double rbot, rtop;
    double vp[4], vs[4];
};
double shellvp(const TaupShell& s, double r, double radius);
double shellvs(const TaupShell& s, double r, double radius);

// Reads a model file of shells (comment lines start with "#"); false with a
// reason on failure. The shells are returned outermost first.
bool readshells(const std::string& path, std::vector<TaupShell>* shells, std::string* why);

// Cuts the shells into layers no thicker than maxthick km.
std::vector<TaupLayer> makelayers(const std::vector<TaupShell>& shells, double radius, double maxthick);

}  // namespace keb
