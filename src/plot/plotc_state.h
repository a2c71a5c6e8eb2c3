// PLOTC's part of the plot-command blocks: the settings that last for the
// run (cmgam.pc, kmgam.kpc; start values from inipc, called by inigam) and
// the state of the cursor loop that each PLOTC command starts afresh.
#pragma once

namespace keb {

constexpr int MPCNAME = 129;  // file names: 128 characters and the NUL
constexpr int MPCOPS = 62;    // operation codes
constexpr int MPCSEQ = 80;    // characters of an operation sequence

struct PcSettings {
    int lrepl;            // replay the file before the cursor loop
    int lmacro;           // the file is a macro file (MACRO), else an annotation file
    int lborder;          // border around the view space, and figure B
    float macscale;       // scale and angle (degrees) of the macro placed by M
    float macangle;
    float arrowsize;      // arrowhead base size (world units)
    float arrowfactor;    // and its size factor
    float arrowangle;     // arrowhead half-angle (radians)
    int larrowshaft;      // arrow shaft drawn
    int larrowfill;       // arrowhead filled
    float circlestep;     // angle step of circles and arcs (degrees)
    int npolysides;       // sides of figure N
    int nbordx, nbordy;   // border ticks of figure B along x and along y
    // One cursor loop or replay, in world units.
    float xcur, ycur;     // current point
    float xprev, yprev;   // previous point
    int lorigin;          // continue from origin (G sets it, O clears it)
    float xorigin, yorigin;  // macro origin
    float xrect[4], yrect[4];  // corners of figure R; Xrect(1..4)
    float xopnli[3], yopnli[3];  // points of the arc S; Xopnli(1..3)
};

struct PcTexts {
    char kfile[MPCNAME];   // annotation or macro file, suffix included
    char kmacro[MPCNAME];  // macro placed by the M key, suffix included
    char ksuffix[2][5];    // ".pcf", ".pcm"
    char kquit, kdelete, kmackey, kseqbeg, kseqend, kcomment;
    char kop1[8];          // figure letters G O L A R C N B; Kop1(1..8)
    char kopn;             // the arc letter S
    char kopt[2];          // the text letters T U; Kopt(1..2)
    char kops[MPCOPS][3];  // operation codes; Kops(1..62)
};

}  // namespace keb
