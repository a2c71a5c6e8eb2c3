// Module 13, measurement: the settings (`cmsmm` numbers, `kmsmm` texts),
// their start-up values and the module's dispatcher. MTW sets the
// measurement time window that the measurement commands work within.
#pragma once

namespace keb {

constexpr int MVEL = 10;  // MARKTIMES velocities at most

struct CmSmm {
    int lmtw;             // measurement window on
    double omtw[2];       // its start and stop offsets, s
    int nvel;             // MARKTIMES velocities in use
    float vel[MVEL];      // MARKTIMES velocities
    int ldistu;           // MARKTIMES distance given (else from the header)
    float distu;
    int loriginu;         // MARKTIMES origin given as an offset
    float originu;
    int loriggmt;         // MARKTIMES origin given as a date and time
    int iodttm[6];        // year, day, hour, minute, second, millisecond
    float valmark;        // MARKVALUE value
    int lvalge;           // MARKVALUE GE (else LE)
    float ptplen;         // MARKPTP window length, s
    int lnoisewin;        // RMS noise window on
    double onoisemtw[2];  // its offsets
    int irmsto;           // RMS result into USER0 .. USER9 (1-based)
};

struct KmSmm {
    char kmtw[2][9];       // measurement window references
    char kmtmark[9];       // MARKTIMES first marker
    char kmvmark[9];       // MARKVALUE marker
    char kmpmark[9];       // MARKPTP first marker
    char knoisewin[2][9];  // RMS noise window references
};

extern CmSmm cmsmm;
extern KmSmm kmsmm;

// 1-based views of the arrays.
inline double& Omtw(int i) { return cmsmm.omtw[i - 1]; }
inline float& Vel(int i) { return cmsmm.vel[i - 1]; }
inline int& Iodttm(int i) { return cmsmm.iodttm[i - 1]; }
inline double& Onoisemtw(int i) { return cmsmm.onoisemtw[i - 1]; }

void inismm();

// Runs command `index` of module 13: 1 MTW, 2 MARKVALUE, 3 MARKTIMES,
// 4 MARKPTP, 5 RMS; 901 with "in XSMMC" for an
// index that names no command of the program.
void xsmmc(int index, int* nerr);

}  // namespace keb
