// WRITENN (module 16): every data file in memory written into one binary
// file for outside programs: the common number of samples, the number of
// files, each file's USER0, then the first component of each file, all as
// big-endian 4-byte words.
#pragma once

namespace keb {

constexpr int MNNFILES = 1000;

// The header of the file as written: word 0 the number of samples, word 1
// the number of files, then USER0 of each file.
struct CmNnm {
    int npts;
    int nfiles;
    float headerarray[MNNFILES];
};
extern CmNnm cmnnm;

// The file name; the name of a WRITENN that wrote its file stays for later
// ones (a refused line keeps the name before it).
struct KmNnm {
    char kname[129];
};
extern KmNnm kmnnm;

// Start-up: no file name.
void ininnm();

// The module's dispatcher: index 1 WRITENN; any other 901 "in XNNMC".
void xnnmc(int index, int* nerr);

// WRITENN [name]. Errors 1301 (no files), 2801 (files of different
// lengths; what was written stays), and those of the file layer.
void xwritenn(int* nerr);

}  // namespace keb
