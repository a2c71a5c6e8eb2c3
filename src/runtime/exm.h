// Settings of the executive module (module 1): numbers in cmexm, texts in
// kmexm. Filled by iniexm at start-up and on INITIALIZE.
#pragma once
#include <cstdio>

namespace keb {

constexpr int MTRANSCRIPTS = 5;
constexpr int MTRACED = 20;
constexpr int MMACRODIRS = 100;

struct CmExm {
    int lproduction;
    int lcorrection;
    int nfgfuncs;
    int ifgfunc;
    int nfgpoints;
    float fgdelta;
    float fgbegin;
    float fgsico[2];
    float fglico[2];
    float fgquco[3];
    float fgcuco[4];
    float fgraco[2];
    float fgimpulses[1000];
    int nrepwords;
    int irep[30];
    int nrepitems;
    int lgetall;
    int lgetnames;
    int lgetnewline;
    FILE* getoutfile;
    int nerrmodes;
    int nevalops;
    int nlogicops;
    int levalarith;
    int nevalterms;
    int ifeval[10];
    float fevalvalue[11];
    int ievallogic;
    int levalfloat;
    int lpauseperiod;
    int npausems;
    int nmacrodirs;
    int ntranscripts;
    int itranscript;
    int itranaction;
    FILE* transfile[MTRANSCRIPTS];
    int ltransflags[MTRANSCRIPTS][6];
    int ntraced;
    char ktraced[MTRACED][17];
    int lblackboard[MTRACED];
    char ktracedvalue[MTRACED][1002];
};

struct KmExm {
    char kprompt[13];
    char knofilesmode[9];
    char ktime[9];
    char kdate[9];
    char ksystem[9];
    char kfgfuncs[15][9];
    char krepwords[30][9];
    char kgetnames[1002];
    char kgetfile[129];
    char kerrmodes[5][9];
    char kpausemsg[1002];
    char kevalops[30][9];
    char klogicops[10][9];
    char kevaldest[1002];
    char kmacrodir[MMACRODIRS][129];
    char klastmacro[129];
    char klastargs[1002];
    char ktransname[MTRANSCRIPTS][129];
    char ktextwait[9];
};

extern CmExm cmexm;
extern KmExm kmexm;

// 1-based views of the arrays of the block.
inline float& Fgsico(int i) { return cmexm.fgsico[i - 1]; }
inline float& Fglico(int i) { return cmexm.fglico[i - 1]; }
inline float& Fgquco(int i) { return cmexm.fgquco[i - 1]; }
inline float& Fgcuco(int i) { return cmexm.fgcuco[i - 1]; }
inline float& Fgraco(int i) { return cmexm.fgraco[i - 1]; }
inline int& Irep(int i) { return cmexm.irep[i - 1]; }
inline int& Ifeval(int i) { return cmexm.ifeval[i - 1]; }
inline int& Lblackboard(int i) { return cmexm.lblackboard[i - 1]; }

// Stores every start value of cmexm and kmexm.
void iniexm();

// The text-wait setting ("ON" or "OFF") into text, blank-filled to len - 1
// characters.
void gettextwait(char* text, int len);
// "ON" or "OFF" by the first two letters of text (either case); anything
// else stores "ON".
void settextwait(const char* text);

}  // namespace keb
