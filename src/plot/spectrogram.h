// The spectrogram engine: every data file in memory, in file order, read as
// one series; overlapping windows of it turned into 512-value power
// spectra, stored column after column in a block of the block memory.
// Progress lines go to standard output, warnings to standard error.
#pragma once

#include <vector>

namespace keb {

// Where the reading of the series stands between two windows.
struct FilesInfo {
    int nextpos;     // 0-based position in the work block of the next window
    int fileoff;     // samples of the current file already copied
    int curfile;     // file being read (0 before the first)
    int lblkfull;    // the fill in progress has filled the block
    int lnextfile;   // move on to the next file before reading
    int leod;        // the last file has been read to its end
    int nfill;       // valid samples in the work block
    int lfirstfill;  // no block filled yet: nothing to carry over
};
extern FilesInfo filesinfo;

constexpr int MSPGWORK = 50000;   // samples of the work block
constexpr int MSPGBUFFER = 4096;  // floats of the spectrum buffer
constexpr int MSPGROWS = 512;     // spectral values kept per window
constexpr int MSPGFFT = 4096;     // longest transform of a window
// The longest window in samples: its transform holds it twice over.
constexpr int MSPGWINDOW = MSPGFFT / 2;

// The estimator's settings as the command hands them on.
struct SpgEstimator {
    char method[4];      // "MEM", "MLM" (either case) or anything for the periodogram
    int* order;          // order, or the lag-window length; may be lowered
    int nspec;           // values of a MEM or MLM estimate: 512, 1024 or 2048
    double cwlen;        // correlation-window length, seconds
    int lcwnum;          // cwnum given
    int cwnum;           // number of correlation windows
    const char* cwtype;  // correlation-window type, 8 characters
    const char* scale;   // "STOCHASTIC" or "TRANSIENT"
};

// The numerical library's routines the engine uses (autocorrelation,
// maximum-entropy and maximum-likelihood spectra, and the correlation-window
// names), filled at start-up from signal/: plot does not include signal.
// Their contracts are those of signal/correlation.h and signal/spectra.h.
// The correlation and the estimators work in double: raw counts on a large
// offset give lags that differ from one another far below a single-precision
// rounding of lag 0. Only the spectrum is rounded to float, once.
struct SpgHooks {
    void (*autcor)(const float* data, double delta, int n, int nwin, int wlen, const char* type,
                   const char* stype, std::vector<double>& acf, int* nfft, int* nlags, char* err, int errsize,
                   double ridge) = nullptr;
    void (*mem)(const double* acf, int m, int nspec, float* spec, char* err, int errsize) = nullptr;
    void (*mlm)(const double* acf, int m, int nspec, float* spec, char* err, int errsize) = nullptr;
    const char (*windownames)[9] = nullptr;  // "HAMMING " ... "TRIANGLE"
    int nwindownames = 0;
};
extern SpgHooks spghooks;

// Window length wlen = window/delta samples, the FFT size nfft = 2^nexp
// (at least 2 wlen), the overlap and the fill length nblock (a whole number
// of windows within the work block). Prints the sizes and returns 0, or
// prints the limit and returns 1 when nfft exceeds 4096.
int calcfftsize(double delta, double slice, double window, int* nexp, int* nfft, int* wlen, int* nblock,
                int* noverlap);

// The window's samples and the overlap of one window with the next as
// calcfftsize counts them; the windows start wlen - noverlap samples
// apart, which is the SLICE only when SLICE is a whole number of samples.
void spgwindows(double delta, double slice, double window, int* wlen, int* noverlap);

// The next window of wlen samples into buffer[0 .. wlen-1] (the rest of
// the 4096 zeroed): 0 delivered, 1 a file could not be read, 2 no further
// whole window. nlen[0 .. nfiles-1] are the files' sample counts.
int getdata(int nfiles, int wlen, int noverlap, int nblock, const int* nlen, int workslot, float* buffer);

// Replaces the window in buffer by its spectrum (the first 512 values are
// the rows 0 .. 511 at k/(1024 delta) hertz); an estimator's error is
// written and the buffer keeps what the estimator left. ac is the caller's
// work array for the autocorrelation, kept from window to window. The
// zero lag is multiplied by 1 + ridge. False, after its text, when the
// spectral library is missing.
bool spcgrm(float* buffer, const SpgEstimator& est, double delta, int wlen, double ridge, std::vector<double>& ac);

// The driver: 0 with the output slot, nrows = 512 and ncols, or 1 after its
// text. The ridge factor starts at 1e-5 and grows tenfold (the whole series
// analysed again) whenever a spectrum is not positive, up to 0.1.
int spectrogram(double window, double slice, const SpgEstimator& est, int nfiles, const int* nlen, double delta,
                int* outslot, int* nrows, int* ncols);

// dst[i*nc + j] = src[j*nr + i]: the column-ordered spectra as rows.
void flipdata(const float* src, int nr, int nc, float* dst);

}  // namespace keb
