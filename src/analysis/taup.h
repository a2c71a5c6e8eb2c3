// KEB's tau-p travel-time evaluator and its model files.
//
// A model is two big-endian files in the auxiliary directory's "tables":
// the header file <model>.hed (six framed records: the layering of the
// model and the list of branches) and the table file <model>.tbl (one
// fixed-length record per branch: the surface-focus tau and distance of
// the branch at its slowness nodes). kebaux/tables/README.md gives every
// value. tools/mktaup writes them from the published model.
//
// The calls follow the order of use: tabin loads a model and opens its
// table file, brnset selects the branches, depset corrects them for a
// source depth, trtm gives the arrivals at a distance, iaspcl closes the
// table file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/taup_layers.h"

namespace keb {

constexpr int TAUPMAXBRANCH = 30;   // branches a header describes
constexpr int TAUPMAXSHELL = 30;    // shells a header describes
constexpr int TAUPMAXLAYER = 2250;  // layers a header describes
constexpr int TAUPMAXNODE = 600;    // slowness nodes of one branch
constexpr int TAUPMAXARR = 60;      // arrivals trtm returns at most

// One branch of the model as the header describes it.
struct TaupBranch {
    char code[9];        // phase name, blank-padded, NUL last
    double pmin, pmax;   // slowness range, s/rad
    double xmin, xmax;   // distance range at the surface, degrees
    int record, nodes;   // record of the table file and its node count
    int downwave;        // wave of the leg that leaves the source (WAVEP, WAVES)
    int depthphases;     // 1: depth phases (pX, sX) are formed from it
};

// What the header file holds, in memory.
struct TaupHeader {
    int reclen = 0;       // bytes of a table record
    int version = 0;
    int nlayers = 0;
    float radius = 0.0f;  // km
    float rcore = 0.0f;   // radius of the core-mantle boundary, km
    float zmax = 0.0f;    // deepest source depth the tables serve, km
    int nshells = 0;
    int maxnodes = 0;
    int ncrust = 0;       // crustal shells (outermost first)
    int nlid = 0;         // shell whose turning rays are Pn and Sn
    std::vector<TaupShell> shells;
    std::vector<TaupLayer> layers;
    std::vector<TaupBranch> branches;
};

// Writes the two files (builder side); false with a reason.
bool writetaupfiles(const std::string& hedpath, const std::string& tblpath, const TaupHeader& h,
                    const std::vector<std::vector<double>>& records, std::string* why);

// Reads a header file: 0, 108 (cannot be opened) or 114 (a record badly
// framed or cut short). Prints the file's diagnostics on standard error.
int readtaupheader(const std::string& path, TaupHeader* h);

// The model's table and header paths: $KEBAUX/tables/<name>.hed|.tbl, the
// name cut at its first blank. Empty when the path would pass 128
// characters.
std::string taupmodelpath(const std::string& name, const char* extension);

// Loads model `modnam` (len characters, cut at the first blank). nerr 0, or
// 108 / 114 with the file named in the current message.
void tabin(const char* modnam, int len, int* nerr);
// The deepest source depth (km) the model tabin loaded serves.
float taupdeepest();
// Selects the branches named in phlst ("all": every branch); the flags are
// kept for compatibility and do not change the result.
void brnset(int nn, const char* phlst, int len, int prflg1, int prflg2, int prflg3);
// Corrects the selected branches for a source at zs km (at least 0.011
// km). usrc: the P and S slowness at the source, s/rad.
void depset(double zs, float usrc[2]);
// Arrivals at delta degrees (beyond 180: 360 - delta), in increasing time,
// at most max: times, slownesses (s/deg), depth derivatives (s/km),
// curvatures (s/deg^2) and names (8 characters and a NUL).
void trtm(double delta, int max, int* n, float* tt, float* dtdd, float* dtdh, float* dddp, char phnm[][9],
          int phnmlen);
// Closes the table file.
void iaspcl(int* nerr);
// Reads count doubles from the start of record nrec of the open table
// file; a record number of 0 or less gives count zeros. False when the
// record cannot be read.
bool bkin(FILE* unit, int nrec, int count, double* buffer);

// The loaded header (valid after a successful tabin).
const TaupHeader& taupheader();

}  // namespace keb
