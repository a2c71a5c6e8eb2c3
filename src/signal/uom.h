// Module 7, the unary operations: ADD, SUB, MUL, DIV, SQR, SQRT, INT, ABS,
// LOG, LOG10, EXP, EXP10 and DIF change the samples of every data file in
// memory and keep NPTS, B, E, IDEP and the extrema of each header right.
//
// Every command follows the same per-file loop: check the files, then for
// each file make it current with its data, change the samples, bring the
// header up to date and store it; after the last file the plot range is
// recomputed. A failing check changes nothing; an error at file n leaves
// files 1 .. n-1 changed.
#pragma once

#include "datafile/onebased.h"

namespace keb {

constexpr int MUOMCON = 1000;  // entries of each constant list (one per file)

struct CmUom {
    float conadd[MUOMCON];  // ADD: constant of file n (entry n)
    float consub[MUOMCON];  // SUB
    float conmul[MUOMCON];  // MUL
    float condiv[MUOMCON];  // DIV: divisor of file n
    int ndiftp;             // differentiator kinds in kdiftp
    int idiftp;             // selected kind, 1-based: 1 TWO, 2 THREE, 3 FIVE
    int ltrap;              // INT: trapezoidal (1) or rectangular (0) rule
};

struct KmUom {
    char kdiftp[3][9];  // "TWO     ", "THREE   ", "FIVE    "
};

extern CmUom cmuom;
extern KmUom kmuom;

inline const OneBased<float> Conadd{cmuom.conadd};
inline const OneBased<float> Consub{cmuom.consub};
inline const OneBased<float> Conmul{cmuom.conmul};
inline const OneBased<float> Condiv{cmuom.condiv};

// Start-up values: lists 0.0 (ADD, SUB) and 1.0 (MUL, DIV), DIF TWO, INT
// trapezoidal.
void iniuom();

// Runs the command of the given index (1 ADD .. 13 DIF); any other index is
// error 901 "in XUOMC".
void xuomc(int index, int* nerr);

void xadd(int* nerr);
void xsub(int* nerr);
void xmul(int* nerr);
void xdiv(int* nerr);
void xsqr(int* nerr);
void xsqrt(int* nerr);
void xint(int* nerr);
void xabs(int* nerr);
void xlog(int* nerr);
void xlog10(int* nerr);
void xexp(int* nerr);
void xexp10(int* nerr);
void xdif(int* nerr);

}  // namespace keb
