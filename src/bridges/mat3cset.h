// Three-component station sets of MAT3C: the data files in memory grouped
// by station name and sampling interval into one vertical and two
// horizontals, checked for completeness and perpendicular horizontals, laid
// out as the columns and text blocks the exchange sends, and written back
// into the headers afterwards.
#pragma once
#include <string>
#include <vector>

namespace keb {

// MAT3C's settings, changed only by its options and by INITIALIZE.
struct Mat3cSettings {
    int doAuto;       // automatic mode ("BAZauto"); 0 at start
    int reference;    // reference pick: 1 A, 2 .. 11 T0 .. T9
    float winLength;  // seconds, 3.0 at start
};
extern Mat3cSettings cmmat3c;

// Puts MAT3C's settings back to their start values.
void inimat3c();

constexpr int MAT3C_NHDRVALS = 28;    // header values of one component
constexpr int MAT3C_NCHARS = 136;     // text block of one component
constexpr int MAT3C_SETCHARS = 3 * MAT3C_NCHARS;

// One component of a set, taken from a data file when the file is added.
struct ChanStruc {
    int fileNumber;
    float cmpaz;
    char kcmpnm[16];  // the header's 8 characters, then NUL bytes
    int npts;
    float b;
    const float* data;  // the file's first data component in trace memory
    float a;
    float user[6];
    float t[10];
    int nztime[6];    // nzyear, nzjday, nzhour, nzmin, nzsec, nzmsec
    char ka[8], kuser0[8], kuser1[8], kuser2[8];
    char kt[10][8];
    int dataLen;      // samples in memory when the set was built: the most
                      // that may be written back into data
    // The header fields given back with a value no field of theirs takes
    // (kept as they were), by their names.
    std::vector<std::string> refused;
};

// One station set.
struct StationComp {
    std::string name;  // the header's kstnm text
    float delta;
    StationComp* next;
    int hasVert, hasH1, hasH2;
    ChanStruc vert, h1, h2;  // vertical, first and second horizontal loaded
    int reversed;            // 1: the second horizontal loaded comes first
    float rotationAngle;     // degrees
};

// Adds the current file (header current, data at y of nlen samples). 0, or
// 301 when no memory can be had for a new set (the message is started).
int matAddToChanSet(int fileNumber, int nlen, const float* y);
// A new set from the current file; null when its CMPINC is neither 0 nor 90.
// Throws std::bad_alloc when memory runs out.
StationComp* matNewStationComp(int fileNumber, int nlen, const float* y);
void matAddChanToStruc(ChanStruc* c, int fileNumber, int nlen, const float* y);
bool matPickSet();
void matTrimSets();
int matValidChanSet(StationComp* set);
int matCheckComponentOrder(float az1, float az2);
int matGetNumStationSets();
void matListStationSets();
int matGetMaxDataLen();
// Selector 0 vertical, 1 the horizontal that comes first, 2 the other one.
const float* matGetSeisPntr(int selector, int setNumber, int* len);
// Selector of the loading order: 0 vertical, 1 first loaded, 2 second.
int matGetCompIndex(const StationComp* set, int selector);
void matCopyHeaderValues(int selector, int setNumber, double* values);
// The rows that reach the header (user0 to user5, t0 to t9, cmpaz) are
// checked as MAT checks a value: one no real header field holds (NaN, an
// infinity, beyond single precision) keeps the field and is noted in the
// component's `refused`.
void matCopyToHeader(int selector, int setNumber, const double* values);
void matCopyStrings(int selector, int setNumber, char* text);
void matCopyStringsToHeader(int selector, int setNumber, const char* text);
void matStripNulls(char* text, int len);
// Writes the set's values back into the current header (file fileNumber),
// after a warning (8008) naming the file and the fields refused.
void matUpdateFromChanSet(int fileNumber);
void matUpdateStationComp(const ChanStruc* c);
void matFreeChanSetList();
// The first set (null when there is none); the sets follow through next.
StationComp* matFirstStationSet();
// The component of an exchange selector in set setNumber (from 1); null
// for another selector or a set beyond the list.
ChanStruc* matGetComponent(int selector, int setNumber);

}  // namespace keb
