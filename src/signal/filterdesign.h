// FILTERDESIGN (module 6 index 21): the analog and digital responses of one
// IIR filter of LOWPASS, HIGHPASS, BANDPASS or BANDREJECT, drawn in one
// four-panel frame and optionally written as three data files; and the
// response files of the prewhitening filter.
//
// Response block set: ten block-memory slots, element k (1-based) in
// blocks[k-1]:
//   1 analog amplitude, 2 its frequencies, 3 analog phase (degrees),
//   4 its frequencies, 5 analog group delay (s), 6 its frequencies,
//   7 digital amplitude, 8 digital phase (degrees), 9 digital group delay
//   (all 501 words, digital ones from 0 to the Nyquist frequency), and the
//   impulse response (1000 words) in the element the caller names.
// Filter descriptor: nine floats, USER0 .. USER8 of the files: type (1 LP,
// 2 HP, 3 BP, 4 BR, 5 prewhitening), prototype index, poles, passes,
// transition bandwidth, attenuation, sampling interval, corner or low
// corner, high corner (-12345 with one corner).
#pragma once
#include <string>

namespace keb {

constexpr int FDBLOCKS = 10;
constexpr int FDPOINTS = 501;    // points of each frequency response
constexpr int FDIMPULSE = 1000;  // values of the impulse response
constexpr int FDNAME = 124;      // longest base name of the response files

// The last FILTERDESIGN design, kept for the run; the array-analysis
// package reads it (and needs kfdtyp "BP"). kfdtyp changes at the start of
// every FILTERDESIGN design, even one whose options then fail.
struct CmFir3 {
    int nfdsec;       // sections
    float sn[90];     // numerators, 3 per section
    float sd[90];     // denominators
    char kfdtyp[4];   // "LP", "HP", "BP", "BR"
};
extern CmFir3 cmfir3;
inline float& Sn(int i) { return cmfir3.sn[i - 1]; }
inline float& Sd(int i) { return cmfir3.sd[i - 1]; }

// Entries of higher modules: the command-table look-up of the executive
// and the present time as epoch seconds with its calendar decoding. The
// executive fills them at start-up; without the time entries the system
// clock (UTC) is read directly.
struct FdHooks {
    void (*findcommand)(const char* word, int* found, int* module, int* index) = nullptr;
    double (*getepochtime)() = nullptr;
    int (*decodeepochtime)(double epoch, int* year, int* month, int* day, int* hour, int* minute,
                           float* second) = nullptr;
};
extern FdHooks fdhooks;

// The FILTERDESIGN command.
void filterdesign(int* nerr);

// Designs of the four filter types: read the options after the filter word
// (those of the filter command and DELTA), fill the response block set and
// the descriptor and keep the digital sections in cmfir3. An option error
// or a design that cannot be made (1612) returns before any block is taken;
// 301 when a block cannot be had (the slots taken stay in blocks).
void fdlp(int* blocks, int iimp, float* desc, int* nerr);
void fdhp(int* blocks, int iimp, float* desc, int* nerr);
void fdbp(int* blocks, int iimp, float* desc, int* nerr);
void fdbr(int* blocks, int iimp, float* desc, int* nerr);

// Draws the four panels in one frame (print request lprint); returns the
// number of impulse values shown (0 when no frame could be begun, nerr
// then the device error) and istart, the first of them (1-based).
int fdplot(const int* blocks, int lprint, int* istart, int* nerr);

// The window of x[1..n] holding the energy: on return n is its length and
// istart .. iend (1-based) its bounds, within 1 .. n.
void sduration(const float* x, int* n, int* istart, int* iend);
// Least and greatest of x[0 .. n-1].
void getlims(const float* x, int n, float* xmin, float* xmax);
// n values from start to end, value i being start + i (end - start)/(n - 1)
// worked out in double.
void loadxtmp(float* x, float start, float end, int n);

// Writes name.spec, name.gd and name.imp from the response block set. A
// name longer than FDNAME characters is refused whole (916), and nothing
// is written. The three replace older files of their names together, only
// when all are whole; else the error (101, 115, 301) is returned with its
// message set and the older files stay. Afterwards the current header is
// file 1's when files are in memory, else the last header written.
void fdWriteFiles(const int* blocks, char* name, const float* desc, int nimp, int* nerr);
// The base name of response files checked before anything changes: false,
// with error 916 naming it, when longer than FDNAME characters.
bool fdnamefits(const std::string& name, int* nerr);
// Header fields of the three FILTERDESIGN files and the reference time.
void aphdr(int nimp);
void gdhdr(int nimp);
void irhdr(int nimp);
void fillNZ();

// The response of the all-pole filter g/A(z), a[0] = 1 and a[1..p], on
// the sampling of the current header (NPTS, DELTA), written as name.spec,
// name.imp and name.gd. Errors: 301 (memory), and those of fdWhitenWrite.
void getResponse(const float* a, int p, float g, const char* name, int* nerr);
// Writes the prewhitening response files from the four slots R1 (impulse
// response), R2 (amplitude), R3 (phase, radians), R4 (group delay), each
// nfft words; n the length of the trace. A name longer than FDNAME
// characters is refused whole (916), and nothing is written.
void fdWhitenWrite(const int* blocks, char* name, const float* desc, int n, int nfft, int* nerr);
void aphdrw(int n, int nfft);
void irhdrw(int n, int nfft);
void gdhdrw(int n, int nfft);

}  // namespace keb
