// Labelled axes along the edges of the transform layer's viewport (xaxis,
// yaxis and their linear and logarithmic routines), and the choice of tick
// spacing and label format that they share with the plot library's axes.
#pragma once

#include <string>

namespace keb {

// Major ticks and label format of a linear axis over wlo..whi.
struct LinearTicks {
    float step = 1.0f;  // spacing of the major ticks (world units)
    int mult = 0;       // the factor chosen (1, 2 or 5); 0 when the spacing is fixed
    int power = 0;      // exponent of the spacing
    float first = 0.0f; // first major tick
    int count = 0;      // number of major ticks
    int ndec = 0;       // decimals of the labels
    int width = 0;      // columns of a non-negative label
    bool usepower = false;  // labels are mantissas of a common power of ten
    std::string powertext;  // "X 10+2", "X 10-4" with usepower
};

// Spacing from a fixed step (fixedstep > 0) or from the number of
// divisions, then the first tick, the count and the label format.
LinearTicks linearticks(float wlo, float whi, int divisions, float fixedstep, bool powerallowed);
// The label of major tick i (0-based) as it is written.
std::string ticklabel(const LinearTicks& t, int i);
// World value of major tick i (0-based).
float tickvalue(const LinearTicks& t, int i);
// Minor ticks per major interval d viewport units long.
int minorticks(const LinearTicks& t, float d);
// Whole decades of a logarithmic axis over wlo..whi (base-10 logarithms):
// the first at or above wlo and the last at or below whi; round is the
// amount added before truncating (0.999 or 0.9999999).
void logdecades(float wlo, float whi, float round, int* first, int* last);
// Text of an integer, without blanks.
std::string inttext(int value);

// The transform layer's axes.
void xaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen);
void yaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen);
void xlinaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove);
void xlogaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove);
void ylinaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright);
void ylogaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright);

}  // namespace keb
