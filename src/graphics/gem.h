// Graphics-environment state: the plot settings every plot command shares
// (scales, limits, viewport, axes, titles and labels, text sizes, line,
// symbol, colour and width with their step lists) and the working values of
// the plot being drawn. A plot command saves the whole state at its start
// (plsave) and restores it at its end (plrest).
#pragma once

// pltext, the plot library's text primitive, is declared with the frame
// routines; callers that took it from here still find it.
#include "graphics/plframe.h"

namespace keb {

constexpr int MPLAB = 25;      // plot labels 1..25 (entry 0 is label 0)
constexpr int MTITLE = 145;    // title and label fields (144 characters)
constexpr int MPRINTER = 129;  // printer name (128 characters)
constexpr int MLINELIST = 10, MSYMLIST = 20, MCOLLIST = 10, MWIDLIST = 10;

// The x axis' world (window, data range, world limits, the transform to
// the viewport and the even spacing) is held in double precision: x is
// mostly time, and a window of seconds near 10^9 s is below a float's step.
// Both transforms are double too: the offset of a range far from zero (a
// trace near 10^6) is a float's step away from where its ticks belong.
struct CmGem {
    int xfixed; double xfixlo, xfixhi;
    int yfixed; float yfixlo, yfixhi;
    double xdatlo, xdathi; float ydatlo, ydathi;
    float xvsp[2], yvsp[2];
    double xwldlo, xwldhi; float ywldlo, ywldhi;
    float xvpfrlo, xvpfrhi, yvpfrlo, yvpfrhi;
    float xvplo, xvphi, yvplo, yvphi;
    double xwvmul, xwvadd, ywvmul, ywvadd;
    int xwidenon; float xwiden;
    int ywidenon; float ywiden;
    int xaxrev, yaxrev;
    int ixscal, iyscal;
    int xdecround, ydecround;
    int logminor;
    int xincon; float xinc;
    int xnumon; int nxnum;
    int yincon; float yinc;
    int ynumon; int nynum;
    int xexpon, yexpon;
    int annotop, annobot, annoright, annoleft;
    int ticktop, tickbot, tickright, tickleft;
    int xeven; double xeven0, xevenstep;
    int yeven; float yeven0, yevenstep;
    float usedtop, usedbot, usedright, usedleft;
    float axtxsize;
    int flooron; float floorval;
    int qdpterm; int nqdpterm;
    int nullon; float nullval;
    int borderon;
    int xgridon, ixgridsty;
    int ygridon, iygridsty;
    int titleon, ntitle; float titlesize; int ititleloc;
    int xlabon, nxlab; float xlabsize; int ixlabloc;
    int ylabon, nylab; float ylabsize; int iylabloc;
    int iplabcur;
    int lplab[MPLAB];
    int lplabl[MPLAB];
    float xplabpos[MPLAB + 1], yplabpos[MPLAB + 1];
    float plabsize[MPLAB + 1];
    float plabangle[MPLAB + 1];
    int lineon;
    int ilinesty;
    int lineincon;
    int iiline[MLINELIST];
    int nlinelist, jlinelist;
    int symon;
    int isymcur;
    int symincon;
    int iisym[MSYMLIST];
    int nsymlist, jsymlist;
    float symsize, symgap;
    int coloron;
    int icolcur;
    int colincon;
    int iicol[MCOLLIST];
    int ncollist, jcollist;
    int iskelcol;
    int ibackcol;
    int widthon;
    int iwidcur;
    int iwidsave;
    int isymwid;
    int widincon;
    int iiwidth[MWIDLIST];
    int iskelwid;
    int iskelwidsave;
    int nwidlist, jwidlist;
    float widunit;
    float txwcur, txhcur;
    float txhstart;
    float txsiz[4];
    float otxsiz[4];
    int itxfont;
    float txdef;
    float txratio;
    float otxratio;
    int autoframe;
    float dtxsiz[4];
    float dtxratio;
    int qdpkgf; int nqdpkgf;
    int ilinear, ilogarithm;
    int isolid, idotted;
    int ithin;
    float vertangle, horzangle;
    int iloctop, ilocbot, ilocright, ilocleft;
    float fac[9];
    int printreq;
    int printtemp;
};

struct KmGem {
    char kloc[4][9];
    char ktitle[MTITLE];
    char kxlab[MTITLE];
    char kylab[MTITLE];
    char kplab[MPLAB][MTITLE];
    char ksize[4][9];
    char ktxtype[9];
    char kprinter[MPRINTER];
    char kfac[9];
};

extern CmGem cmgem, cmgemsav;
extern KmGem kmgem, kmgemsav;
extern int lgems;  // the save area holds a copy not yet restored

void inigem();
void inilin(int* list, int* count);
void inisym(int* list, int* count);
void inicol(int* list, int* count);
void iniwidth();
// Next entry of a cyclic attribute list (list 1-based, count entries).
void incat(int current, const int* list, int count, int* position, int* next);
void plsave();
void plrest();

// Vertical distance between lines of plotted text: the current character
// height.
float gem_textheight();

}  // namespace keb
