// Labelled axes along the edges of the transform layer's viewport (xaxis,
// yaxis and their linear and logarithmic routines), and the choice of tick
// spacing and label format that they share with the plot library's axes.
#pragma once

#include <algorithm>
#include <string>

namespace keb {

// Major ticks and label format of a linear axis over wlo..whi.
struct LinearTicks {
    double step = 1.0;  // spacing of the major ticks (world units)
    int mult = 0;       // the factor chosen (1, 2 or 5); 0 when the spacing is fixed
    int power = 0;      // exponent of the spacing
    double first = 0.0; // first major tick
    int count = 0;      // number of major ticks
    int ndec = 0;       // decimals of the labels
    int width = 0;      // columns of a non-negative label
    bool usepower = false;  // labels are mantissas of a common power of ten
    std::string powertext;  // "X 10+2", "X 10-4" with usepower
};

// Spacing from a fixed step (fixedstep > 0) or from the number of
// divisions, then the first tick, the count and the label format; in double
// precision, so that ticks a second apart near 10^9 stay apart. A reversed
// range (whi below wlo) gets the ticks of the range put in order.
LinearTicks linearticks(double wlo, double whi, int divisions, float fixedstep, bool powerallowed);
// The label of major tick i (0-based) as it is written.
std::string ticklabel(const LinearTicks& t, int i);
// World value of major tick i (0-based).
double tickvalue(const LinearTicks& t, int i);
// Minor ticks per major interval d viewport units long.
int minorticks(const LinearTicks& t, float d);
// Whole decades of a logarithmic axis over wlo..whi (base-10 logarithms):
// the first at or above wlo and the last at or below whi; round is the
// amount added before truncating (0.999 or 0.9999999).
void logdecades(float wlo, float whi, float round, int* first, int* last);
// Text of an integer, without blanks.
std::string inttext(int value);

// Decades of a logarithmic axis, d1 to d2 labelled every stride decades,
// and what it has room for: minor ticks, and the digits of the intermediate
// positions (every digitstep-th), only when every decade is labelled.
struct LogScale {
    int d1 = 0, d2 = 0, stride = 1;
    bool ticks = false, digits = false;
    int digitstep = 2;
};

// The scale of a logarithmic axis over world wlo..whi drawn over viewport
// vlo..vhi: round as for logdecades, digitroom the length of a decade that
// the digits need (they need LOGMINOR too), h the text height.
LogScale logscale(float wlo, float whi, float vlo, float vhi, float round, float digitroom, float h);

// Calls f(position, j, belowfirst, d) for every position of a logarithmic
// axis over viewport vlo..vhi in drawing order: the intermediate positions
// (j 2 to 9) of the partial decade below d1 that lie inside the viewport
// (belowfirst true), then each labelled decade d (j 1) followed by those of
// its intermediate positions that do not pass vhi. fac holds the logarithms
// of 1 to 9; view turns a world value into the viewport.
template <typename F>
void logpositions(const LogScale& a, const float* fac, float (*view)(double), float vlo, float vhi, F f) {
    const float lo = std::min(vlo, vhi), hi = std::max(vlo, vhi);
    const bool up = vhi >= vlo;
    for (int j = 2; j <= 9; ++j) {
        const float v = view(a.d1 - 1 + fac[j - 1]);
        if (v >= lo - 0.0002f && v <= hi + 0.0002f) f(v, j, true, 0);
    }
    for (int d = a.d1; d <= a.d2; d += a.stride) {
        f(view(d), 1, false, d);
        for (int j = 2; j <= 9; ++j) {
            const float v = view(d + fac[j - 1]);
            if (up ? v <= vhi + 0.0002f : v >= vhi - 0.0002f) f(v, j, false, d);
        }
    }
}

// One side of a logarithmic axis as the layer that draws it sees it.
struct LogSide {
    int side;            // 0 below or left, 1 above or right
    bool labels;         // the side is labelled
    float edge, in;      // its edge of the viewport and the sign of inward
    float w, h;          // the text size
    const char* digits;  // the characters of the digits 1 to 9
    void (*write)(const std::string& text, float x, float y);  // the layer's text at a place
};

// The labels and ticks of one side of a logarithmic x axis, at the
// positions logpositions gives: "10" with the exponent and a major tick at
// each decade, the digits and minor ticks between. Answers how far the
// labels reach outside the viewport (0 on a side without labels).
float xlogside(const LogScale& a, const LogSide& s, const float* fac, float (*view)(double), float vlo, float vhi);

// The widths a y axis's decade labels take: the widest exponent and "10".
struct DecadeWidths {
    float widest = 0.0f, ten = 0.0f;
};
DecadeWidths decadewidths(const LogScale& a);

// The same for one side of a logarithmic y axis, the labels outside the
// edge by the widths given.
float ylogside(const LogScale& a, const LogSide& s, const DecadeWidths& widths, const float* fac,
               float (*view)(double), float vlo, float vhi);

// The transform layer's axes.
void xaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen);
void yaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen);
void xlinaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove);
void xlogaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove);
void ylinaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright);
void ylogaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright);

}  // namespace keb
