// Header field names, enumerated value names and descriptions, and the
// LISTHDR report lists, all filled once by `inilhf`.
#pragma once

#include "datafile/header.h"
#include "datafile/onebased.h"

namespace keb {

constexpr int MAHDR = 20;     // auxiliary names
constexpr int MRPTTP = 10;    // report-list words
constexpr int MSTRPT = 94;    // standard report list
constexpr int MPKRPT = 18;    // picks report list
constexpr int MSPRPT = 20;    // special report list
constexpr int MRPT = 94;      // current report list
constexpr int MLHLST = 100;   // selected file numbers of LISTHDR
constexpr int MREGIONS = 729;  // Flinn-Engdahl regions, values 101 .. 829

struct CmLhf {
    int icatf;   // category codes: float 1, integer 2, enumerated 3,
    int icatn;   // logical 4, text 5, auxiliary 6
    int icati;
    int icatl;
    int icatk;
    int icata;
    int nkhdr[MKHDR];    // text slots each text field takes (2 for KEVNM)
    int itmfnm[13];      // float field numbers of the markers O, A, T0 .. T9, F
    int itmkrf;          // text slot of the first marker's label (KO)
    // LISTHDR report state.
    int nrpttp;
    int irpttp;
    int nstrpt;
    int npkrpt;
    int nsprpt;
    int nrpt;
    int lstall;
    int ilhlst[MLHLST];
    int nlhlst;
    int nlhcol;
};

struct KmLhf {
    char kfhdr[MFHDR][9];
    char knhdr[MNHDR][9];
    char kihdr[MIHDR][9];
    char klhdr[MLHDR][9];
    char kkhdr[MKHDR][9];
    char kahdr[MAHDR][9];
    char kiv[MIV][9];     // name of enumerated value i at position i (1-based)
    char kdiv[MIV][33];   // its description
    // LISTHDR report lists.
    char krpttp[MRPTTP][9];
    char kstrpt[MSTRPT][9];
    char kpkrpt[MPKRPT][9];
    char ksprpt[MSPRPT][9];
    char krpt[MRPT][9];
};

extern CmLhf cmlhf;
extern KmLhf kmlhf;

inline const OneBased<int> Nkhdr{cmlhf.nkhdr};
inline const OneBased<int> Itmfnm{cmlhf.itmfnm};
inline const OneBased<int> Ilhlst{cmlhf.ilhlst};

// Descriptions of the Flinn-Engdahl regions 1 .. 729 (index 0 is region 1).
extern const char* const kferegions[MREGIONS];

void inilhf();

// Looks a field name up (whole, case ignored, at most 8 characters) among
// the float, integer, enumerated, logical, text-slot and auxiliary names in
// that order. nlen is the number of characters of the name (a NUL ends it
// sooner). Gives the category code, the 1-based index within it and found 1;
// found 0 when no name matches.
void hdrfld(const char* name, int nlen, int* icat, int* item, int* found);

// Name and description of enumerated value code (1 .. 830): empty for codes
// outside the table.
std::string ivname(int code);
std::string ivdesc(int code);

}  // namespace keb
