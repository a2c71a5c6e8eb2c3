// The command stack: the tokens of one line (and of the command procedures
// pushed into it) between level markers, handed out one command at a time
// into the command record.
#pragma once

#include "cmdline/tokeniser.h"

namespace keb {

constexpr int MCSSLOTS = 600;   // token slots
constexpr int MCSLEVELS = 5;    // the typed line and 4 nested procedures
constexpr int MCSPARAMS = 20;   // parameters of a procedure
constexpr int MCSFILE = 129;    // procedure file name: 128 characters and a NUL

struct CmCsf {
    int jnext;                 // next slot to take, 1-based
    int jlast;                 // last slot in use
    int ntail;                 // slots after a procedure call, up to the last slot
    int lempty;                // the line is used up
    int level;                 // 0 before the line's opening marker
    int nlvusd[MCSLEVELS];     // per level: slots taken, opening marker included
    int nlvlen[MCSLEVELS];     // per level: slots from opening to closing marker
    int nparnames;             // parameter names of the last procedure
    int nparvalues;            // arguments given at the last call
    int maxparams;             // 20
    int nscratch;              // cells of the line last cut
    int ncsdelims;             // entries of kcsdelims (1)
    int ncsquotes;             // entries of kcsquotes (4)
};
struct KmCsf {
    char kslots[MCSSLOTS][MCPTXT];
    char kprocfile[MCSFILE];
    char kparnames[MCSPARAMS][MCPTXT];
    char kparvalues[MCSPARAMS][MCPTXT];
    char kscratch[MCOM][MCPTXT];
    char ksep[MCPTXT];           // ";"
    char kcsdelims[1][MCPTXT];   // ";"
    char kcsquotes[4][MCPTXT];   // apostrophe, double quote, "%", "&"
    // Special tokens.
    char kbegin[MCPTXT];         // ":B" opens a level
    char kend[MCPTXT];           // ":E" closes a level
    char kzend[MCPTXT];          // ":Z" ends the stack
    char kpass[MCPTXT];          // ":P" next slot taken as a plain token
    char kskip[MCPTXT];          // ":A" skipped
    char kcall[MCPTXT];          // ":I" call a procedure
    char kjoin[MCPTXT];          // ":J" call and join its first command
    char kcomment[MCPTXT];       // ":C" rest of a procedure line ignored
    char kquery[MCPTXT];         // ":Q" ask for the parameter's value
    char kdrop[MCPTXT];          // ":D" drop the token
};
extern CmCsf cmcsf;
extern KmCsf kmcsf;
inline int& Nlvusd(int level) { return cmcsf.nlvusd[level - 1]; }
inline int& Nlvlen(int level) { return cmcsf.nlvlen[level - 1]; }
inline char* Kslot(int i) { return kmcsf.kslots[i - 1]; }

void inicsf();

// Loads the stack with line up to its last non-blank character.
void pcmsg(const char* line, int len, int* nerr);
void csinit(const char* line, int len, int* nerr);

// The next command into the command record; *lcmd is 0 when none is left.
void gc(int* lcmd, int* nerr);

// One command's tokens off the stack into cells (width bytes each),
// appended after *ntok; *icall is the position of a procedure call token.
void cspop(char* cells, int width, int* ntok, int* icall, int* nerr);

// Reads the procedure called at token icall of the command and pushes its body.
void cspush(int icall, int* nerr);

// Discards the rest of the line.
void cszero();

// Move the current token by n, or set it to n, within 1 .. ntok + 1.
void ictok(int n);
void sctok(int n);

}  // namespace keb
