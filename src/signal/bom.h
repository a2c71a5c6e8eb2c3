// Module 8, the binary operations: ADDF, SUBF, MULF and DIVF combine each
// data file in memory sample by sample with a file read from disk (the
// operand); MERGE appends the operand to the file, filling a gap with zeros
// or dropping an overlap that agrees; BINOPERR sets how ADDF .. DIVF treat
// a mismatch of DELTA or NPTS.
//
// The operands are named by the binary file list, kept from command to
// command. Data file j is paired with operand min(j, nbfl). An operand is
// read into the spare trace-memory entry after the last data file (entry
// ndfl + 1, which exists even with 1000 files in memory); it is not in the
// name list and ndfl does not count it, so no other command sees it. Every
// command releases it again before it ends, also when it fails.
#pragma once
#include <string>

#include "datafile/dfm.h"

namespace keb {

struct CmBom {
    int nbfl;         // names in the binary file list
    int ibflc;        // operand loaded in the spare entry (0: none)
    int nlnbfl;       // its samples per component
    int ndxhbf;       // its header slot (0: none)
    int ndx1bf;       // its first data slot (0: none)
    int ndx2bf;       // its second data slot (0: none)
    int lnewhdr;      // ADDF .. DIVF NEWHDR: the result takes the operand's header
    int lchecktimes;  // MERGE &CHECKTIMES: look at the gap or overlap
};

struct KmBom {
    char kbfl[MDFLNAMES + 1];  // the binary file list (character list)
    char kecnpts[9];           // reaction to an NPTS mismatch: "FATAL", "WARNING", ...
    char kecdelta[9];          // reaction to a DELTA mismatch
};

extern CmBom cmbom;
extern KmBom kmbom;

// Start-up values: empty list, no operand, NEWHDR off, CHECKTIMES on, both
// reactions FATAL.
void inibom();

// Runs the command of the given index: 1 MERGE, 2 ADDF, 3 SUBF, 4 MULF,
// 5 DIVF, 6 BINOPERR; any other index is error 901 "in XBOMC".
void xbomc(int index, int* nerr);

// Makes operand n loaded (read from disk unless it already is, with its
// data when ldata is set) and its header the current header; gives its
// samples per component and its data slots (0 for what is absent or was not
// read). Errors: 1804 with n for a number outside the list, the reader's
// error for a file that cannot be read, 1335 for an operand without
// samples when its data was asked for.
void getbfl(int n, int ldata, int* nlen, int* ndx1, int* ndx2, int* nerr);
// Releases the loaded operand: its blocks freed, the spare entry emptied.
void relbfl(int* nerr);

// The name of operand n in the binary file list (empty when there is none).
std::string bflname(int n);

void xmerge(int* nerr);
void xaddf(int* nerr);
void xsubf(int* nerr);
void xmulf(int* nerr);
void xdivf(int* nerr);
void xboec(int* nerr);

}  // namespace keb
