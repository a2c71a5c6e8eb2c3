// Graphics-device manager: the device-independent bottom of the graphics
// layer. Every drawing, attribute, frame, window, status and cursor
// operation comes here and goes on to each device that is on (device.h),
// in slot order. Coordinates are view-space units: x from 0 to 1 across
// the plotting area, y from 0 to its height/width ratio.
#pragma once

#include <cstdint>

#include "graphics/device.h"

namespace keb {

constexpr int MWINDOWS = 10;  // windows 1..10
constexpr int MCTSIZE = 256;  // device colour table entries, index 0..255
constexpr int MFONTCHARS = 128;
// Stroke values of the largest font shipped (triplex: 3276).
constexpr int MSTROKE = 3276;
constexpr int MGDNAME = 13;   // device name fields
constexpr int MCTNAME = 9;    // colour name fields
constexpr int MFONTNAME = 41; // font file name fields

// Numeric state of the device manager. Arrays named with a capital letter
// in the accessors below are used 1-based.
struct CmGdm {
    int lgdon[MGDSLOTS];   // slot n is on
    int igdtyp[MGDSLOTS];  // device type of slot n
    int lactive;           // an on device has a type above 1
    int lpassive;          // an on device has a type of 1 or less
    int lcursor;           // an on device can give cursor input
    int igdcur;            // the cursor device, 0 when none
    int iflcur[MGDSLOTS];  // what cursor preparation did: -1 off, +1 on
    int igdhc;             // hard-copy device (kept, not read)
    int iflhc[MGDSLOTS];   // hard-copy flags (kept, not read)
    int igdtxt;            // slot that serves paged text
    int lginit;            // the layer is initialised
    int lframe;            // a frame is open
    int iwindow;           // current window, 1..10
    float xwindowmin[MWINDOWS], xwindowmax[MWINDOWS];
    float ywindowmin[MWINDOWS], ywindowmax[MWINDOWS];
    int lvsful;   // the view space fills the plotting area
    float vsrat;  // its height/width ratio otherwise
    float xvs[2], yvs[2];  // the view space: lower and upper x, y
    int lvsclp;   // moves and draws clipped to the view space
    int lsofttx;  // text drawn with the stroke font
    float txhgt, txwid, txang;
    int ihjust, ivjust;  // 1 left/bottom, 2 centre, 3 right/top
    int lforcehw;        // hardware text forced
    int icolor;          // current colour index
    int nctmax;          // last index of the device colour table
    int npsct;           // entries of the image colour table
    float ctred[MCTSIZE], ctgreen[MCTSIZE], ctblue[MCTSIZE];
    int iline;           // current line style
    float xold, yold;    // current point
    int iold;            // its region code
    int ifont;           // stroke font loaded, -1 none
    int fntwid, fntpar, fntbas, fnthgt, nstroke;
    int16_t ascstr[MFONTCHARS];  // first stroke of codes 1..128
    int16_t stxmin[MFONTCHARS], stxmax[MFONTCHARS];
    int16_t stroke[MSTROKE];
    int nstrokeread;     // stroke values actually loaded
    int lgui;            // front-end (GUI) mode
};
extern CmGdm cmgdm;

struct KmGdm {
    char kgdnam[MGDSLOTS][MGDNAME];
    char kctnam[MCTSIZE][MCTNAME];
    char kfont[4][MFONTNAME];
};
extern KmGdm kmgdm;

inline int& Lgdon(int n) { return cmgdm.lgdon[n - 1]; }
inline int& Igdtyp(int n) { return cmgdm.igdtyp[n - 1]; }
inline int& Iflcur(int n) { return cmgdm.iflcur[n - 1]; }
inline float& Xwindowmin(int i) { return cmgdm.xwindowmin[i - 1]; }
inline float& Xwindowmax(int i) { return cmgdm.xwindowmax[i - 1]; }
inline float& Ywindowmin(int i) { return cmgdm.ywindowmin[i - 1]; }
inline float& Ywindowmax(int i) { return cmgdm.ywindowmax[i - 1]; }
inline int16_t& Ascstr(int k) { return cmgdm.ascstr[k - 1]; }
inline int16_t& Stxmin(int k) { return cmgdm.stxmin[k - 1]; }
inline int16_t& Stxmax(int k) { return cmgdm.stxmax[k - 1]; }
inline int16_t& Stroke(int i) { return cmgdm.stroke[i - 1]; }

// Plot-command settings that the graphics layer reads; the plot commands
// write them. kdefdev: the device a plot begins when none is on (blank,
// then KEBGRAPHICSDEVICE or "xwindows" at start-up). icolmode: image colour
// mode, 0 the image table is not in the colour maps, 1 grey ramp, 2 the
// image table. bellON: ring the bell before cursor input (1 at start).
extern char kdefdev[10];
extern int icolmode;
extern int bellON;

// --- Layer, devices, frames, windows -----------------------------------
void begingraphics(int* nerr);
void inigdm(int* nerr);
void endgraphics(int* nerr);
// names: count fields of namesize bytes each.
void begindevices(const char* names, int namesize, int count, int* nerr);
void begindevice(const char* name, int namesize, int* nerr);
// The default device (kdefdev) begun when no device is on.
void begindefaultdevice(int* nerr);
void enddevice(const char* name, int namesize, int* nerr);
void beginframe(int printflag, int* nerr);
void endframe(int pauseflag, int* nerr);
void beginwindow(int window, int* nerr);
void createwindow(int* window, float xmin, float xmax, float ymin, float ymax, int* nerr);
void erase(int* nerr);
void flushbuffer(int* nerr);
void calstatus();
void getstatus(const char* keyword, int* result);
void getratio(float* ratio);
void getdeviceratio(float* ratio);
void getwindowstatus(int* window, int* exists);
void getalphainfo(int* nlines, char* kfill, int kfill_s);
void getdevicename(int slot, char* name, int size);
void getmaxdevices(int* count);
void getdeviceinfo1(char* name, int size, int* type);

// Lines of an unlimited text page: what the page size is when standard
// input or standard output is not a terminal.
constexpr int MUNLIMITEDPAGE = 1000000000;

// --- Drawing, clipping, view space --------------------------------------
void move(double x, double y);
void draw(double x, double y);
void locdp(double x, double y, const float* xlim, const float* ylim, int* code);
void clipdp(float* x, float* y, int* codes, const float* xlim, const float* ylim, int* result);
void calvspace();
void setvspacetype(int full, double ratio);
void getvspacetype(int* full, float* ratio);
void getvspace(float* xmin, float* xmax, float* ymin, float* ymax);
void setvspaceclip(int flag);
void setcolor(int index);
void setlinestyle(int style);
void getlinestyle(int* style);
void setlinewidth(int width);
// A polyline sent unclipped to each device that is on (slot order).
void drawpolyline(const float* x, const float* y, int n);

// --- Text and stroke fonts ----------------------------------------------
void text(const char* ktext, int size, int nchar);
void softwaretext(const char* ktext, int nchar);
void getstringsize(const char* ktext, int nchar, float* width);
void settextfont(int font);
void settexttype(const char* kind);
void settextsize(double width, double height);
void settextangle(double degrees);
void settextjust(const char* horizontal, const char* vertical);
void gettextsize(float* width, float* height);
void gettextjust(char* horizontal, int hsize, char* vertical, int vsize);

// --- Cursor input -------------------------------------------------------
void cursoron();
void cursoroff();
// For a command that reads keys at the graphics cursor: begins the default
// device when none is on and turns the cursor on (cursoron). Without a
// device that reads the cursor (no display, or file devices alone) it fails
// with 203 naming the command, and the devices stay as they were.
void begincursor(const char* command, int* nerr);
void cursor0(float* x, float* y, char* key);
void cursortext(float* x, float* y, char* ktext, int size);

}  // namespace keb
