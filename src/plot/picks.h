// Event analysis, module 9: the settings of the automatic picker and of
// the two pick files (`cmeam` numbers, `kmeam` texts), their start values,
// the module's dispatcher and APK, the automatic picker run over every file
// in memory. The picker itself is in picker.h, the pick files in
// pickfiles.h.
#pragma once
#include <cstdio>

namespace keb {

constexpr int MEAMNAME = 128;  // characters of a pick-file name

struct CmEam {
    // Picker constants and the sample counts derived from them.
    float c1, c2, c3, c4, c5, c6, c7, c8;
    int i3, i4, i6;
    float d5, d8, d9;
    int nmin, nquiet, nwarm;
    int lvalidat;  // APK also describes the onset and looks for the end

    // HYPO pick file.
    int lhpfop;          // open
    FILE* nhpfun;        // the open file
    int lhpfic;          // WHPF instruction switch
    int nhpfic[2];       // WHPF instruction values
    // The phase card being built.
    int nhcyear, nhcjday, nhcmon, nhcday, nhchour, nhcmin;
    int lhcp;            // P arrival present
    float hcpsec;        // P seconds
    int lhcs;            // S arrival present
    float hcssec;        // S seconds, counted from the P minute
    int lhcamp;          // amplitude and period measured
    float hcamp, hcper;
    int lhcf;            // end of event present
    float hcdur;         // F time minus P time

    // Alphanumeric pick file.
    int lapfop;          // open
    FILE* napfun;        // the open file
    int lapfstd;         // STANDARD (on) or NAME (off) naming of the lines
    int lapfdate;        // date form of the next pick line
    double apftime;      // pick time, seconds relative to the reference
    float pkamp;         // amplitude of the next pick line
    int napfyear, napfjday, napfhour, napfmin;  // filled by wapf
    float apfsec;
    float dtwf[5];       // waveform point times
    float awf[5];        // waveform point amplitudes
};

struct KmEam {
    char khpfname[MEAMNAME + 1];  // HYPO pick file name
    char khcsta[9];               // card station
    char khcp[9];                 // card P descriptor
    char khcs[9];                 // card S descriptor
    char kapfname[MEAMNAME + 1];  // alphanumeric pick file name
    char kpkid[9];                // pick identifier of the next pick line
    char kpksrc[9];               // its source, "M" or "A"
    char kpkqual[9];              // its qualifier
};

extern CmEam cmeam;
extern KmEam kmeam;

// 1-based views of the arrays.
inline int& Nhpfic(int i) { return cmeam.nhpfic[i - 1]; }
inline float& Dtwf(int i) { return cmeam.dtwf[i - 1]; }
inline float& Awf(int i) { return cmeam.awf[i - 1]; }

// Start values of both blocks. Pick files left open by an earlier run of
// the settings (INITIALIZE) are ended and closed first, so that the HYPO
// file keeps its terminator and no line is lost.
void inieam();

// Runs command `index` of module 9: 1 OHPF, 2 CHPF, 3 WHPF, 4 OAPF,
// 5 CAPF, 6 APK; 901 with "in XEAMC" for any other index.
void xeamc(int index, int* nerr);

// APK: the automatic picker over every file in memory.
void xapk(int* nerr);

}  // namespace keb
