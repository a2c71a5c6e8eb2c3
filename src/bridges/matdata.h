// The trace and header exchange of MAT: the per-file exchange array
// (`KEBdataArray`) and the MATLAB variables "SeisData" (the samples, one
// column per file) and "KEBdata" (the header values, one struct element per
// file) built from it and taken back through it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bridges/matlink.h"

namespace keb {

// The records of one element whose fields are plain header fields, in the
// order of the struct array's fields.
enum MatRecord { MREC_TIMES, MREC_STATION, MREC_EVENT, MREC_DESCRIP, MREC_EVSTA, MREC_QELB, MREC_DEPMEC, MREC_COUNT };

struct MatText {
    char c[17];  // 8 characters and a terminator (KEVNM: 16 and a terminator)
};

struct KEBdataElement {
    std::vector<double> num[MREC_COUNT];   // numeric fields of each record
    std::vector<MatText> text[MREC_COUNT];  // text fields of each record
    double userdata[10];
    MatText userlabel[10];
    std::string filename;
    double response[10];
    std::vector<double> real, imag;  // imag only for a spectral file
    bool spectral;
    int datalen;    // the file's data length
    double trcLen;  // as sent, then as returned
    // The fields given back with what CHNHDR would refuse for them (kept
    // as they were), by their names in KEBdata.
    std::vector<std::string> refused;
};

// Whether a number given back for a real header field fits it as CHNHDR
// takes one: undefined, or finite and within single precision.
bool matFloatFits(double v);

// Building and releasing the array. The element is filled from the current
// header and the file's components; 1, or 0 when memory runs out (message
// printed).
int matAddKEBdataElement(int index, const float* y, const float* x, int nlen);
// Copies element index back into the current header and the components
// (x only for a spectral file), after a warning (8008) naming the file and
// the fields refused when they were taken back: 1, or 0 on failure.
int matUpdateKEBfromKEBdataArray(int index, float* y, float* x, int nlen);
void matDestroyKEBdataArray();
int matGetNumChans();
int matGetMaxTraceLen();
KEBdataElement* matGetElement(int index);
// True when any file sent is spectral: "SeisData" is then complex.
bool matDataIsComplex();

// Fills "SeisData" (rows: the longest file, one column per file) and
// "KEBdata" ((files) x 1); 1, or 0 after the message of what failed.
int CopyDataToMatlabArrays(mxArray* seis, mxArray* keb);
// Takes the header values back from a returned "KEBdata", each checked as
// CHNHDR checks a value: a number that no header number holds (NaN, an
// infinity, out of range), an enumerated value that names none, a change
// of NORID, NEVID or NWFID (the program's own), anything but a number in
// a numeric field and anything but a text in a text field is refused, the
// field kept and noted in the element's `refused`.
void UpdateStructArray(const mxArray* keb);
// Takes the samples back from a returned "SeisData" (refused when its
// domain changed).
void UpdateSeisArray(const mxArray* seis);

}  // namespace keb
