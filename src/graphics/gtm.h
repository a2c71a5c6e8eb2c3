// World-to-viewport transform: one world rectangle (the data coordinates a
// plot shows), one viewport (where it lands in the view space), the linear
// map between them, and drawing primitives in world coordinates (clipped to
// the viewport) and in view-space units.
#pragma once

namespace keb {

struct CmGtm {
    float xwc[2], ywc[2];  // world: minimum, maximum
    float xvp[2], yvp[2];  // viewport (view-space units)
    float xscl, xoff;      // viewport x = xscl * world x + xoff
    float yscl, yoff;
    float xlast, ylast;    // viewport position of the last world move or draw
    int ilastrc;           // its region code against the viewport
    // Data symbols.
    int isymno;
    float symht, symdist;
    // Tick settings of the layer's own axes.
    int lxincfix; float xincval;
    int lxnumfix; int nxnumval;
    float xlabspc;
    int lyincfix; float yincval;
    int lynumfix; int nynumval;
    float ylabspc;
    // Symbol in force: its stroke parts.
    int lsymscl;
    int isympt1, jsymbeg1, jsymend1;
    int lsympt2;
    int isympt2, jsymbeg2, jsymend2;
    int ipartone[16], iparttwo[16];
    int jpartbeg[9];
    int lstrdraw[40];
    float strdx[40], strdy[40];
    float decfac[9];  // base-10 logarithms of 1..9
};
extern CmGtm cmgtm;

struct KmGtm {
    char kdecdig[9];  // the digits "1".."9", one per entry
};
extern KmGtm kmgtm;

void inigtm();
void setworld(double xmin, double xmax, double ymin, double ymax);
void setvport(double xmin, double xmax, double ymin, double ymax);
void setvportratio(double ratio);
void calwvtransform();
// The factor that maps world wlo..whi onto viewport vlo..vhi.
float worldscale(float vlo, float vhi, float wlo, float whi);
void getworld(float* xmin, float* xmax, float* ymin, float* ymax);
void getvport(float* xmin, float* xmax, float* ymin, float* ymax);
void worldtovport(double x, double y, float* vx, float* vy);
void vporttoworld(double vx, double vy, float* x, float* y);
void worldmove(double x, double y);
void worlddraw(double x, double y);
void worldline(double x1, double y1, double x2, double y2);
// Moves to the first point and draws through the rest; a point that is not
// finite is left out and breaks the line.
void worldpolyline(const float* x, const float* y, int n);
void worldsector(double cx, double cy, double r, double a1, double a2, double step);
void worldcursor(float* x, float* y, char* key);
void line(double x1, double y1, double x2, double y2);
void rectangle(const float* xmin, const float* xmax, const float* ymin, const float* ymax);
void polyline(const float* x, const float* y, const int* n);

}  // namespace keb
