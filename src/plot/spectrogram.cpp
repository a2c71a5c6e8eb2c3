/*
 * Cuts the series formed by the data files into overlapping windows and turns each into 512
 * spectral values, stored column after column in one allocated block. spectrogram drives it:
 * calcfftsize sets the sizes, then getdata and spcgrm alternate on one buffer, samples in and
 * spectrum out, until no whole window is left. The reading position lives in the global filesinfo,
 * so a pass must start from kStart and two passes cannot interleave. spghooks must be filled
 * before spcgrm runs, and spcgrm may lower the caller's order through est.order.
 */
#include "plot/spectrogram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/onebased.h"
#include "plot/zrvfft.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/heldsettings.h"

namespace keb {

FilesInfo filesinfo;
SpgHooks spghooks;
namespace {
const NotSettings spghooksset{{settingsof(spghooks)}};  // set at start-up, by no command
}  // namespace

namespace {

// An nfill of 0 against a nextpos of MSPGWORK makes the first getdata call find no window and fill
// the block; curfile 0 with lnextfile 1 makes that fill open file 1.
constexpr FilesInfo kStart{MSPGWORK, 0, 0, 0, 1, 0, 0, 1};
constexpr int kErrSize = 131;

// The library's error field: blank means success; an error is a text whose
// first 8 characters are not all blank.
void clearerrtext(char* err, int size) {
    // The terminator goes at err[size], so the array needs size + 1 characters.
    std::memset(err, ' ', static_cast<size_t>(size));
    err[size] = '\0';
}
bool errtextset(const char* err) {
    for (int i = 0; i < 8 && err[i] != '\0'; ++i)
        if (err[i] != ' ') return true;
    return false;
}

bool upper3(const char* m, const char* word) { return std::strncmp(m, word, 3) == 0; }

// The 512 rows at k/(1024 delta) from an estimate of nspec values spaced
// 1/(nspec delta): every second value of 2048, the values of 1024 as they
// are, and between the values of 512 the mean of the two neighbours.
void resamplerows(float* buffer, int nspec) {
    if (nspec == 2048) {
        // Safe in place because the read at 2k is never behind the write at k: row 3 takes value
        // 6.
        for (int k = 0; k < MSPGROWS; ++k) buffer[k] = buffer[2 * k];
    } else if (nspec == 512) {
        // Row k reads from k/2, which an in-place pass would already have overwritten. Row 4 is
        // value 2, and row 5 the mean of values 2 and 3.
        float tmp[MSPGROWS];
        for (int k = 0; k < MSPGROWS; ++k) {
            const int i = k / 2;
            tmp[k] = k % 2 == 0 ? buffer[i] : 0.5f * (buffer[i] + buffer[std::min(i + 1, nspec - 1)]);
        }
        std::copy(tmp, tmp + MSPGROWS, buffer);
    }
}

}  // namespace

// The 1e-7 keeps slice/delta just under a whole number, so the overlap lands just above one
// instead of just below. With delta 0.01, window 2 and slice 1, wlen is 200 and the difference 200
// - 99.999 = 100.001, an overlap of 100.
void spgwindows(double delta, double slice, double window, int* wlen, int* noverlap) {
    *wlen = clampcount(window / delta);
    *noverlap = clampcount(*wlen - slice / (delta + 1e-7));
}

int calcfftsize(double delta, double slice, double window, int* nexp, int* nfft, int* wlen, int* nblock,
                int* noverlap) {
    spgwindows(delta, slice, window, wlen, noverlap);
    *nfft = 2;
    *nexp = 1;
    // Finds the smallest power of two holding the window twice: 200 samples give 512 and nexp 9,
    // 2048 give 4096. With 2049 the loop stops at 8192, which the limit check below refuses.
    while (*nfft / 2 < *wlen && *nfft <= MSPGFFT) {
        *nfft *= 2;
        *nexp += 1;
    }
    // k windows cover k * step + noverlap samples, and k is the largest count that fits the work
    // block. For wlen 200 and overlap 100, k is 499 and nblock 50000. getdata's carry-over relies
    // on the block ending exactly with a window.
    const int step = *wlen - *noverlap;
    int k = 1;
    while (step > 0 && (MSPGWORK - *noverlap) / step > k) ++k;
    *nblock = k * *wlen - (k - 1) * *noverlap;
    if (*nfft > MSPGFFT) {
        std::printf("Error fft size greater than the largest allowed of %ld .\n", static_cast<long>(MSPGFFT));
        return 1;
    }
    std::printf("Window size: %ld  Overlap: %ld  FFT size: %ld \n", static_cast<long>(*wlen),
                static_cast<long>(*noverlap), static_cast<long>(*nfft));
    return 0;
}

int getdata(int nfiles, int wlen, int noverlap, int nblock, const int* nlen, int workslot, float* buffer) {
    FilesInfo& f = filesinfo;
    // The buffer still holds the previous window's spectrum, which must not remain behind the new
    // samples.
    std::fill(buffer, buffer + MSPGBUFFER, 0.0f);
    if (f.leod && f.nfill - f.nextpos < wlen) return 2;
    int nerr = 0;
    float* work = ownblock(workslot, &nerr);
    if (work == nullptr) return 1;
    if (f.nfill - f.nextpos < wlen) {
        if (!f.lfirstfill) {
            // The windows of a full block leave nextpos at nblock - noverlap, so these last
            // samples begin the next window: with nblock 50000 and overlap 100, samples 49900 to
            // 49999 move to the front.
            std::copy(work + nblock - noverlap, work + nblock, work);
            f.nfill = noverlap;
        }
        f.nextpos = 0;
        f.lblkfull = 0;
        bool failed = false;
        while (!f.lblkfull && !f.leod && !failed) {
            // The change of file waits until more data is needed, so a file that ends exactly at
            // the block's end is left only at the next fill.
            if (f.lnextfile) {
                ++f.curfile;
                f.lnextfile = 0;
            }
            const int avail = nlen[f.curfile - 1] - f.fileoff;
            const int room = nblock - f.nfill;
            int n = avail;
            // The smaller of room and avail is copied. With 49900 free, a file of 60000 samples
            // fills the block and keeps its place at fileoff 49900; a shorter one leaves room, and
            // the loop goes on to the next file.
            if (room < avail) {
                n = room;
                f.lblkfull = 1;
            } else if (room == avail) {
                f.lblkfull = 1;
                f.lnextfile = 1;
            } else {
                f.lnextfile = 1;
            }
            int len = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
            getfil(f.curfile, 1, &len, &ndx1, &ndx2, &nerr);
            // nlen was taken by the caller beforehand, so the range is checked against the length
            // getfil reports now, before anything is copied.
            if (nerr == 0 && f.fileoff + n <= len) {
                const float* y = cmmem.kebmem[ndx1] + f.fileoff;
                std::copy(y, y + n, work + f.nfill);
                putfil(f.curfile, &nerr);
            } else if (nerr == 0) {
                nerr = 1;
            }
            if (nerr != 0) failed = true;
            f.nfill += n;
            f.fileoff += n;
            if (f.lnextfile) {
                f.fileoff = 0;
                if (f.curfile >= nfiles) f.leod = 1;
            }
        }
        if (failed) {
            std::printf("Error getting data from file                (getdata).\n");
            return 1;
        }
        // Only whole windows are analysed: what is left at the end of the
        // data is not padded into one.
        if (f.nfill - f.nextpos < wlen) return 2;
    }
    std::copy(work + f.nextpos, work + f.nextpos + wlen, buffer);
    // Advancing by the step rather than by wlen leaves the overlap to be read again.
    f.nextpos += wlen - noverlap;
    f.lfirstfill = 0;
    return 0;
}

namespace {

// The samples of one correlation window.
int cwsamples(const SpgEstimator& est, double delta, int wlen) {
    // The rate passes through float so that a single-precision delta near 0.01 gives 100, and 0.5
    // rounds to the nearest sample: 2 s become 200, cut to wlen if longer.
    return std::min(clampcount(static_cast<double>(static_cast<float>(1.0 / delta)) * est.cwlen + 0.5), wlen);
}

// Whether the method is MEM or MLM (either case), and which of them.
bool arestimate(const SpgEstimator& est, bool* mlm) {
    *mlm = upper3(est.method, "MLM") || upper3(est.method, "mlm");
    return *mlm || upper3(est.method, "MEM") || upper3(est.method, "mem");
}

// The order the estimate of every window takes: MEM and MLM at most half a
// correlation window, the periodogram's lag window at most the window.
int ordertaken(const SpgEstimator& est, double delta, int wlen) {
    // Applies the same limits as spcgrm but leaves est.order alone, so the driver can refuse
    // before allocating. The two must change together. A correlation window of 1 sample gives 0.5,
    // cut to order 0.
    bool mlm = false;
    const int order = *est.order;
    if (arestimate(est, &mlm)) {
        const int ncwl = cwsamples(est, delta, wlen);
        return order > 0.5 * ncwl ? static_cast<int>(0.5 * ncwl) : order;
    }
    return std::min(order, wlen);
}

}  // namespace

// An estimator's error is printed yet still returns true; the driver then judges the buffer by
// whether its values are positive.
bool spcgrm(float* buffer, const SpgEstimator& est, double delta, int wlen, double ridge, std::vector<double>& ac) {
    const int ncwl = cwsamples(est, delta, wlen);
    int cwnum = est.cwnum;
    if (!est.lcwnum) {
        // Rounds up so that the correlation windows cover the whole window: 200 samples in windows
        // of 60 need 4.
        cwnum = wlen / ncwl;
        if (ncwl * (wlen / ncwl) < wlen) ++cwnum;
    }
    if (!spghooks.autcor || !spghooks.mem || !spghooks.mlm) {
        std::printf("error calculating autocorrelation function\n %s\n", "no spectral library");
        return false;
    }
    char err[kErrSize + 1];
    clearerrtext(err, kErrSize);
    int nfft = 0, nlags = 0;
    const char stype[2] = {est.scale[0], '\0'};
    spghooks.autcor(buffer, delta, wlen, cwnum, ncwl, est.cwtype, stype, ac, &nfft, &nlags, err, kErrSize, ridge);
    if (errtextset(err)) {
        std::printf("error calculating autocorrelation function\n %s\n", err);
        return true;
    }
    // A reference into the caller's settings: a lowered order holds for the following windows, so
    // its warning appears once.
    int& order = *est.order;
    bool mlmest = false;
    if (arestimate(est, &mlmest)) {
        if (order > 0.5 * ncwl) {
            order = static_cast<int>(0.5 * ncwl);
            std::fprintf(stderr, "Warning:  ORDER begin reset to 1/2 length of correlation window.\n"
                                 "         ORDER = %d\n", order);
        }
        if (mlmest) spghooks.mlm(ac.data(), order, est.nspec, buffer, err, kErrSize);
        else spghooks.mem(ac.data(), order, est.nspec, buffer, err, kErrSize);
        if (errtextset(err)) {
            std::printf(mlmest ? "error calculating mlm %s\n" : "error calculating mem %s\n", err);
            return true;
        }
        resamplerows(buffer, est.nspec);
        return true;
    }
    if (order > wlen) {
        order = wlen;
        std::fprintf(stderr, "Warning:  ORDER begin reset to length of window.\n         ORDER = %d\n", order);
    }
    // Blackman-Tukey: the autocorrelation under a triangular lag window of
    // `order` lags, made an even sequence of 1024 and transformed, all in
    // double; the spectrum is rounded once into the buffer.
    constexpr int kLags = 1024;
    double lags[kLags] = {};
    std::copy(ac.begin(), ac.begin() + std::min<std::ptrdiff_t>(kLags, std::ssize(ac)), lags);
    const OneBased<double> b{lags};
    // b[1] is lag 0 and keeps weight 1. Order 5 gives 1, 0.75, 0.5 and 0.25, and the next loop
    // clears from b[5] on. At order 1 the body is not entered, so nothing is divided by zero.
    for (int i = 1; i <= order - 1; ++i)
        b[i] *= 1.0 - static_cast<double>(i - 1) / (order - 1);
    for (int i = std::max(order, 1); i <= kLags; ++i) b[i] = 0.0;
    // Mirrors each lag to the far end, b[2] to b[1024] and b[3] to b[1023]; lag 0 has no partner.
    for (int i = 2; i <= order; ++i) b[kLags + 2 - i] = b[i];
    // 10 is the exponent of kLags, 2 to the 10th being 1024; change them together.
    zrvfft(lags, 10);
    for (int i = 0; i < kLags; ++i) buffer[i] = static_cast<float>(lags[i]);
    return true;
}

int spectrogram(double window, double slice, const SpgEstimator& est, int nfiles, const int* nlen, double delta,
                int* outslot, int* nrows, int* ncols) {
    float ridge = 1e-5f;
    int result = 1;
    int colpos = 0;
    filesinfo = kStart;
    *outslot = 0;
    int nexp = 0, nfft = 0, wlen = 0, nblock = 0, noverlap = 0;
    if (calcfftsize(delta, slice, window, &nexp, &nfft, &wlen, &nblock, &noverlap) != 0) {
        std::printf("Error calculating fft size(spectrogram).\n");
        return 1;
    }
    // A window too short for an order of 1 (a correlation window of one
    // sample) gives no estimate: refused before anything is computed.
    if (ordertaken(est, delta, wlen) < 1) {
        std::printf("Error:  ORDER below 1 for the correlation window (spectrogram).\n");
        return 1;
    }
    double total = 0.0;
    for (int i = 0; i < nfiles; ++i) total += nlen[i];
    // One column of 512 rows for each step of whole samples the window
    // takes over the files.
    const int step = std::max(wlen - noverlap, 1);
    // For 10000 samples and step 100 this is 51200 floats, or 100 columns, where 99 windows of 200
    // fit. The added half and extra column are spare room.
    const double size = 512.0 * total / step;
    const double outsize = 1.5 * size + MSPGROWS;
    // Written as a negation so that a NaN is refused too; the bound keeps the cast to int in
    // range.
    if (!(outsize < 2.0e9)) {
        std::printf("Error calculating fft size(spectrogram).\n");
        return 1;
    }
    const int nout = static_cast<int>(outsize);
    int nerr = 0, workslot = 0;
    float* outwords = allamb(&cmmem, nout, outslot, &nerr);
    if (nerr == 0) allamb(&cmmem, MSPGWORK, &workslot, &nerr);
    float buffer[MSPGBUFFER];
    // The autocorrelation's array, kept for every window of the run.
    std::vector<double> ac;
    if (nerr == 0) {
        try {
            ac.reserve(MSPGBUFFER);
        } catch (const std::bad_alloc&) {
            std::printf("error allocating ac--spcgrm\n");
            nerr = 1;
        }
    }
    bool ok = nerr == 0;
    while (ok) {
        const int got = getdata(nfiles, wlen, noverlap, nblock, nlen, workslot, buffer);
        if (got == 1) {
            std::printf("Error getting data(spectrogram).\n");
            ok = false;
            break;
        }
        if (got == 2) break;
        if (!spcgrm(buffer, est, delta, wlen, ridge, ac)) {
            ok = false;
            break;
        }
        if (colpos + MSPGROWS > nout) break;  // cannot happen: the block holds every window
        float* out = outwords + colpos;
        bool restart = false;
        for (int i = 0; i < MSPGROWS && ok; ++i) {
            // A NaN fails this test as well and is treated like a value of zero or less.
            if (buffer[i] > 0.0f) {
                out[i] = buffer[i];
                continue;
            }
            ridge *= 10.0f;
            // From 1e-5 the ridge can be raised four times in the run, to 0.1; the fifth raise
            // gives 1 and ends it. The bound sits slightly above 0.1 to absorb float rounding.
            if (ridge > 0.100001f) {
                std::printf("Error:  Could not stabilize high res. spectrogram\n");
                ok = false;
            } else {
                std::printf("Instability detected in spectral \t\t\t\t\t    estimator, increasing ridge regression "
                            "\t\t\t\t\t    factor to %2.5e.\n",
                            static_cast<double>(ridge));
                restart = true;
            }
        }
        if (!ok) break;
        if (restart) {
            // Starting over from file 1 overwrites the columns already stored, so all columns of
            // the result share one ridge factor.
            colpos = 0;
            filesinfo = kStart;
        } else {
            colpos += MSPGROWS;
        }
    }
    if (ok) {
        *nrows = MSPGROWS;
        *ncols = colpos / MSPGROWS;
        std::printf("Spectrogram dimensions are %ld  by %ld .\n", static_cast<long>(*nrows), static_cast<long>(*ncols));
        if (*ncols > 0) result = 0;
        else std::printf("Error: no whole window in the data (spectrogram).\n");
    }
    int rerr = 0;
    if (workslot > 0) relamb(&cmmem, workslot, &rerr);
    // On success the output block passes to the caller, who must release it; the work block is
    // released either way.
    if (result != 0 && *outslot > 0) {
        relamb(&cmmem, *outslot, &rerr);
        *outslot = 0;
    }
    return result;
}

// src and dst must not overlap. With nr 512 and nc 99, row 2 of column 3 moves from src[1538] to
// dst[201].
void flipdata(const float* src, int nr, int nc, float* dst) {
    // In tiles, so that both sides stay in the cache.
    constexpr int kTile = 32;
    for (int i0 = 0; i0 < nr; i0 += kTile)
        for (int j0 = 0; j0 < nc; j0 += kTile)
            for (int i = i0; i < std::min(i0 + kTile, nr); ++i)
                for (int j = j0; j < std::min(j0 + kTile, nc); ++j)
                    dst[static_cast<long>(i) * nc + j] = src[static_cast<long>(j) * nr + i];
}

}  // namespace keb
