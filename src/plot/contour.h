// Contour maps of 3-D data files: the contour settings and the Z commands,
// the store of traced lines (segments, points, labels), the tracing through
// the grid cells, the joining of pieces into lines, tick marks and labels,
// the drawing, and CONTOUR and IMAGE.
#pragma once

namespace keb {

constexpr int MZLIST = 40;  // entries of every contour list

// Numeric contour settings. Lists are reached 1-based through the accessors
// below. The store's counters come first.
struct CmContouring {
    int mxsegs, nsegs;      // segment records: room reserved, in use
    int mxpoints, npoints;  // point records
    int mxlabels, nlabels;  // label records
    // Data window: grid columns and rows to contour; below 1 means the
    // grid's first, respectively last, column or row.
    int ixfirst, ixlast, iyfirst, iylast;
    float zlevels[MZLIST];  // levels of the file being contoured, ascending
    int nzlevels;
    float zlevellist[MZLIST];  // ZLEVELS LIST
    int nzlevellist;
    float zrangemin, zrangemax;  // ZLEVELS RANGE
    float zincrement;            // ZLEVELS INCREMENT; not above 0: none
    int nzlevelsreq;             // ZLEVELS NUMBER
    int lines[MZLIST];           // line style of each level position
    int nlines;
    int linelist[MZLIST];  // ZLINES LIST
    int nlinelist;
    float zregionlist[MZLIST];  // ZLINES REGIONS
    int nzregions;
    int ncolors;               // names in kcolorlist
    int iticklist[MZLIST];     // 0 none, 3 toward higher, -3 toward lower
    int nticklist;
    float ticklength, tickspacing;
    int ltickdown;  // 1 DOWN, 0 UP
    int nlabellist;
    float labenddist, labforcedist, labspacing, labmaxangle;
    float labwidth, labheight;
};

// Text contour settings: blank-padded fields with a NUL after the width.
struct KmContouring {
    char klevmode[9];   // "SCALE", "RANGE", "LIST"
    char klines[9];     // "ON", "OFF"
    char klinemode[9];  // "LIST", "REGIONS"
    char kcolors[9];    // "ON", "OFF"
    char kcolorlist[MZLIST][9];
    char kticks[9];
    char klabels[9];
    char klabellist[MZLIST][17];
    char klabeltext[MZLIST][17];
};

extern CmContouring cmcontouring;
extern KmContouring kmcontouring;

inline float& Zlevels(int i) { return cmcontouring.zlevels[i - 1]; }
inline float& Zlevellist(int i) { return cmcontouring.zlevellist[i - 1]; }
inline int& Lines(int i) { return cmcontouring.lines[i - 1]; }
inline int& Linelist(int i) { return cmcontouring.linelist[i - 1]; }
inline float& Zregionlist(int i) { return cmcontouring.zregionlist[i - 1]; }
inline int& Iticklist(int i) { return cmcontouring.iticklist[i - 1]; }

// The data window shared by CONTOUR and IMAGE.
void setcontdatalim(int ixfirst, int ixlast, int iyfirst, int iylast);

// The settings commands (module 17, indexes 4 to 8).
void xzlevels(int* nerr);
void xzlines(int* nerr);
void xzticks(int* nerr);
void xzlabels(int* nerr);
void xzcolors(int* nerr);

// Whether a text field (blank-padded) holds exactly word.
bool fieldis(const char* field, const char* word);

// ---- The store --------------------------------------------------------
// Records are numbered from 1 and grow as needed. A record number outside
// the records in use is an internal error: the routine does nothing (a get
// leaves its outputs alone), writes the message to standard error and
// raises the store's error flag, which the contouring checks.

struct ContPoint {
    float xy[2];
    int next;  // next point; -1 last of an open line, -2 last of a closed one
    int prev;  // previous point, 0 at the first; set by calccontrlinks
    int type;  // 1 move, 2 draw, 3 / -3 draw and tick, 10 + n label n
};

// Takes (empties) the record arrays; false when memory is short.
bool allocsegments(int n);
bool allocpoints(int n);
bool alloclabels(int nseg, int nlab);
void releasesegments();
void releasepoints();
void releaselabels();
// The fault of the record routines since allocsegments: 0, 301 (memory
// short) or 901 (a bad record number).
int contstorefault();

void newcontseg(int level, int first, int last, int* number);
void putcontseg(int number, int level, int first, int last);
void getcontseg(int number, int* level, int* first, int* last);
void newcontpoint(const float xy[2], int next, int type, int* number);
void putcontpoint(int number, const float xy[2], int next, int type);
void getcontpoint(int number, float xy[2], int* next, int* type);
void putcontrlink(int number, int previous);
void getcontrlink(int number, int* previous);
void newcontlabel(int point, int flag, double angle, int level, int* number);
void putcontlabel(int number, int point, int flag, double angle, int level);
void getcontlabel(int number, int* point, int* flag, float* angle, int* level);
void putcontseglabel(int segment, int flag, int count, int first);
void getcontseglabel(int segment, int* flag, int* count, int* first);
// The walk over segments in use: start with *segment = 0.
bool nextcontseg(int* segment, int* level, int* first, int* last);

// ---- Joining ----------------------------------------------------------
bool pointsequal(const float p[2], const float q[2]);
// Adds the directed piece p -> q of level position k.
void linkcontsegs(int k, const float p[2], const float q[2]);
void mergecontsegs();
void calccontrlinks();
// Find the segments that can take a piece or join another by walking every
// segment in number order instead of the index of line ends (the result is
// the same; tests compare the two).
void setcontjoinwalk(bool all);

// ---- Tracing ----------------------------------------------------------
// Full path: fills the store (0 or error 301 when memory is short).
void calccontsegs(const float* grid, int nx, int ny, int* nerr);
// Fast path: draws every piece at once.
void fastcontdata(const float* grid, int nx, int ny, int* nerr);

// ---- Ticks and labels -------------------------------------------------
void calccontticks();
// False when the label arrays cannot be had.
bool calccontlabels();
void calccontlabel1();
void calccontlabel4();
void markcontlabel(int point, int label, double gap, double* angle);
void calclastpoint(int point, double length, int* result);
void calcsegangle(const float p[2], const float q[2], double* angle);

// ---- Drawing ----------------------------------------------------------
void plotcontsegs();
// Levels, styles and label texts of one grid, then the fast or full path.
void plotcontdata(const float* grid, int nx, int ny, int* nerr);
// The label text of a level by one label form of ZLABELS LIST (ON, OFF,
// INT, FLOAT or EXP, or a text); next is the following form (null when
// none) and *used tells whether it was consumed as a precision digit.
void contlabeltext(float level, const char* form, const char* next, char out[17], bool* used);

// ---- Commands (module 17, indexes 3 and 9) -----------------------------
void xcontour(int* nerr);
void ximage(int* nerr);
// IMAGE's own settings back to their start values.
void iniimage();

}  // namespace keb
