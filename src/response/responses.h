// Instrument responses: the pole-zero evaluator, pole-zero files and the
// built-in catalogue. Every source takes the number of frequencies nfreq,
// the frequency step delfrq (Hz) and the real and imaginary output arrays
// of nfreq doubles first; entry k (0-based) belongs to frequency k*delfrq.
// Responses relate ground displacement to the instrument's output.
#pragma once
#include "runtime/complex.h"

namespace keb {

constexpr double kTwoPi = 6.283185307179586;  // w = kTwoPi * f

// constant * prod(i w - zero) / prod(i w - pole), w = 2 pi f; sets every entry.
void getran(int nfreq, double delfrq, double constant, int nzero, const complexf* zeros, int npole,
            const complexf* poles, double* xre, double* xim);

// The pole-zero file named by the first word of name (namelen bytes); read
// from the working directory or else from the auxiliary "polezeros" folder.
void polezero(int nfreq, double delfrq, double* xre, double* xim, const char* name, int namelen, int* nerr);

// Fixed pole-zero catalogue.
void acc(int nfreq, double delfrq, double* xre, double* xim);
void vel(int nfreq, double delfrq, double* xre, double* xim);
void dwwssn(int nfreq, double delfrq, double* xre, double* xim);
void ekalp6(int nfreq, double delfrq, double* xre, double* xim);
void ekasp2(int nfreq, double delfrq, double* xre, double* xim);
void gbalp(int nfreq, double delfrq, double* xre, double* xim);
void gbasp(int nfreq, double delfrq, double* xre, double* xim);
void gsref(int nfreq, double delfrq, double* xre, double* xim);
void hfslpwb(int nfreq, double delfrq, double* xre, double* xim);
void vorq(int nfreq, double delfrq, double* xre, double* xim);
void lrsmlp(int nfreq, double delfrq, double* xre, double* xim);
void lrsmsp(int nfreq, double delfrq, double* xre, double* xim);
void oldbb(int nfreq, double delfrq, double* xre, double* xim);
void oldkir(int nfreq, double delfrq, double* xre, double* xim);
void ptbllp(int nfreq, double delfrq, double* xre, double* xim);
void redkir(int nfreq, double delfrq, double* xre, double* xim);
void wabn(int nfreq, double delfrq, double* xre, double* xim);
void wwlpbn(int nfreq, double delfrq, double* xre, double* xim);
void wwsp(int nfreq, double delfrq, double* xre, double* xim);
void wwspbn(int nfreq, double delfrq, double* xre, double* xim);
void ykalp(int nfreq, double delfrq, double* xre, double* xim);
void ykasp(int nfreq, double delfrq, double* xre, double* xim);
void wa(int nfreq, double delfrq, double* xre, double* xim);
void wiech(int nfreq, double delfrq, double* xre, double* xim);

// Other built-ins. Sub-types arrive upper-cased and blank-padded.
void dss(int nfreq, double delfrq, double* xre, double* xim);
void drq(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, double t0, double h,
         int* nerr);
void reftek(int nfreq, double delfrq, double* xre, double* xim, double t0, double h, double fc, double fh);
void snla3(int nfreq, double delfrq, double* xre, double* xim);
void sandia(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr);
void sro(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len);

// Computed seismometers.
void general(int nfreq, double delfrq, double* xre, double* xim, int nzeros, double t0, double h, double mag);
void eyeomg(int nfreq, double delfrq, double* xre, double* xim, int nzeros);
void portable(int nfreq, double delfrq, double* xre, double* xim, double t0, double h, double fc);
void elmag(int nfreq, double delfrq, double* xre, double* xim, double t0, double mag, int* nerr);
void hs3(int nfreq, double delfrq, double* xre, double* xim);

// NORESS.
void noress(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr);
void noresshf(int nfreq, double delfrq, double* xre, double* xim);

// RSTN stations and broadband.
void rstn(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr);
void clz(int nfreq, double delfrq, double* xre, double* xim);
void clh(int nfreq, double delfrq, double* xre, double* xim);
void cmz(int nfreq, double delfrq, double* xre, double* xim);
void cmh(int nfreq, double delfrq, double* xre, double* xim);
void csz(int nfreq, double delfrq, double* xre, double* xim);
void csh(int nfreq, double delfrq, double* xre, double* xim);
void rsl(int nfreq, double delfrq, double* xre, double* xim);
void rsm(int nfreq, double delfrq, double* xre, double* xim);
void rs7(int nfreq, double delfrq, double* xre, double* xim, const char* subtype);
void rsk(int nfreq, double delfrq, double* xre, double* xim, const char* subtype);
void bbdisp(int nfreq, double delfrq, double* xre, double* xim);
void bbvel(int nfreq, double delfrq, double* xre, double* xim);
void benbog(int nfreq, double delfrq, double* xre, double* xim);

// The frequency-amplitude-phase file named by the first word of name
// (namelen bytes): natural cubic splines through amplitude and phase
// (degrees); above the table both hold their last values. A file that
// cannot be used is reported on standard output and gives error 2118.
void fap(int nfreq, double delfrq, double* xre, double* xim, const char* name, int namelen, int* nerr);
// Second derivatives y2[0 .. n-1] of the natural cubic spline through (x, y).
void spline(const double* x, const double* y, int n, double* y2);

// The response file that the instrument tables of the database name for
// the current file's station, channel, location and time (the side set with
// setTransferDirection); the end of the connection that lookup opens.
void dbaseResponse(int nfreq, double delfrq, double* xre, double* xim, float* scale, int* nerr);
void DisconnectFromOracleTransfer();

// The dispatcher: the response of the instrument named in name (a
// blank-padded type name, then the sub-type fieldlen bytes further on).
// Starts from 1 + 0i; NONE and unknown names keep it.
void dseis(int nfreq, double delfrq, double* xre, double* xim, const float* params, int* nzeros, char* name,
           int fieldlen, float* multiplier, int* nerr);

// The pole-zero list builder the catalogue members share: fixed capacity,
// nothing allocated.
struct PzList {
    static constexpr int kMax = 40;
    double constant = 1.0;
    int nz = 0, np = 0;
    complexf z[kMax]{}, p[kMax]{};
    PzList& origin(int n);                      // n zeros at 0
    PzList& zero(double re, double im = 0.0);
    PzList& pole(double re, double im = 0.0);
    PzList& poles(double re, int n);            // a real pole n times
    PzList& pair(double re, double im);         // re + i im, then re - i im
    PzList& pairm(double re, double im);        // re - i im, then re + i im
    void eval(int nfreq, double delfrq, double* xre, double* xim) const;
};

// The fixed pole-zero catalogue as lists (for the pole-zero files shipped
// in the auxiliary directory): type name and the list builder.
struct FixedType {
    const char* name;
    PzList (*list)();
};
extern const FixedType kFixedTypes[];
extern const int kNumFixedTypes;

}  // namespace keb
