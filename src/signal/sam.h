// Module 6, spectral analysis: its settings (`cmsam` numbers, `kmsam`
// texts), their start-up values and the module's dispatcher. Every option a
// command takes is stored here and becomes the default of its next use;
// LOWPASS, HIGHPASS, BANDPASS and BANDREJECT share their settings with the
// filter designs of FILTERDESIGN.
#pragma once

namespace keb {

struct CmSam {
    int ifwdsign;      // sign of the forward transform's exponent (-1)
    int iinvsign;      // sign of the inverse transform's exponent (+1)
    int lrlim;         // FFT keeps real and imaginary parts (else amplitude, phase)
    int lwmean;        // FFT keeps the mean (else subtracts DEPMEN)
    int lfirdirect;    // FIR filters directly (else through the FFT)
    int iprotolp, npoleslp;
    float cornerlp;
    int npasslp;
    float tranbwlp, attenlp;
    int iprotohp, npoleshp;
    float cornerhp;
    int npasshp;
    float tranbwhp, attenhp;
    int iprotobp, npolesbp;
    float corner1bp, corner2bp;
    int npassbp;
    float tranbwbp, attenbp;
    int iprotobr, npolesbr;
    float corner1br, corner2br;
    int npassbr;
    float tranbwbr, attenbr;
    int ncoeffwn;      // WIENER coefficients
    int lmuauto;       // WIENER adaptation step from the data
    int lepsfixed;     // WIENER white-noise level fixed
    float muwn, epswn;
    double owinwn[2];  // WIENER window offsets
    int nspfmt;        // names in kspfmt
    int lrspamph, lrspspe, lwspover, nwspfl;
    int lwsptoamph, lwsptorlim, lwsp1, lwsp2;
    int lpsptoamph, lpsptorlim, lpsp1, lpsp2;
    int ipspxscal, ipspyscal;
    float tapwidth;    // TAPER width, a fraction of the file
    int lwinwn;        // WIENER designs on a time window
    int lfillunwr;     // UNWRAP pads every file to nfillunwr
    int nfillunwr;
    float intthr, pvthr;  // UNWRAP thresholds
    int ntaptyp, itaptyp;
    float fckhron;     // KHRONHITE cutoff, Hz
    int nwincor;       // CORRELATE, CONVOLVE windows
    int llencor;       // fixed window length on
    float wlencor;     // window length, s
    int iwincor;       // window type, 1 .. 5 into kwintype
    int imastcor;      // master file
    float fddelta;     // FILTERDESIGN sampling interval
};

struct KmSam {
    char kfirfile[129];   // FIR coefficient file
    char kproto[4][9];    // "BUTTER", "BESSEL", "C1", "C2"
    char kfdresp[6][4];   // FILTERDESIGN response kinds
    char kwinwn[2][9];    // WIENER window references
    char kspfmt[8][9];    // spectral formats of WRITESP and PLOTSP
    char krspsuf[2][9];
    char kwspfmt[9];
    char kwspfl[128001];  // WRITESP output names, a character list
    char kwspsuf[2][9];
    char kpspfmt[9];
    char kpsplab[2][17];
    char ktaptyp[3][9];   // TAPER types
    char kwintype[5][9];  // CORRELATE, CONVOLVE window types
};

extern CmSam cmsam;
extern KmSam kmsam;

// Start-up values of the module's settings.
void inisam();

// Runs command `index` of module 6; 901 with "in XSAMC" for an index that
// names no command.
void xsamc(int index, int* nerr);

}  // namespace keb
