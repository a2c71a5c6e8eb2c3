// BBFK: the broadband f-k spectrum of the time-series files at the head of
// memory, its peak, its polar contour plot and, on request, the spectrum
// over a square wavenumber grid written as a 3-D data file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/fks.h"
#include "analysis/fks_kernels.h"
#include "analysis/fks_offsets.h"
#include "analysis/fks_polar.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

constexpr int MSUBTITLE = 120;

// The option words of BBFK, for telling a printer name after PRINT from
// the next option.
const char* const kbbfkwords[] = {"F#ILTER$", "NO#RMALIZE$", "EP#S$",   "ML#M$",   "MU#SIC$",
                                  "P#DS$",    "EX#P$",       "WA#VE$",  "SS#Q$",   "S#IZES$",
                                  "LE#VELS$", "D#B$",        "LI#NEAR$", "T#ITLE$", "WR#ITE$"};

// Length of a keyword pattern with its "#" and "$" marks counted, as the literal lengths in the
// lckey calls count them.
int keylen(const char* k) { return static_cast<int>(std::strlen(k)); }

// Tries each option word at the current token, then puts cmcom.itok back whether or not one
// matched, so the caller's position in the command line does not move.
bool nextisoption() {
    const int save = cmcom.itok;
    bool found = false;
    for (const char* k : kbbfkwords)
        if (lckey(k, keylen(k))) {
            found = true;
            break;
        }
    cmcom.itok = save;
    return found;
}

// Only the first three characters are compared, so whatever fills the rest of the kmethod field
// does not matter.
bool ismethod(const char* m) { return std::strncmp(cmfks.kmethod, m, 3) == 0; }

// Reciprocals for the high-resolution methods, then the power of EXP.
void finishgrid(float* v, size_t count) {
    // The order matters: the power applies to the reciprocal. With nexp 2, a raw MLM value of 0.25
    // becomes 4 and then 16.
    if (ismethod("MLM") || ismethod("MUS"))
        for (size_t k = 0; k < count; ++k) v[k] = 1.0f / v[k];
    if (cmfks.lexp && cmfks.nexp != 1)
        for (size_t k = 0; k < count; ++k) v[k] = static_cast<float>(powi(v[k], cmfks.nexp));
}

// Reads the options; false when the command is to end (nerr tells how).
bool readoptions(int* lprint, int* nerr) {
    // SSQ is held here until every option is read, because WRITE may follow it on the line; -1
    // means none was given. Most other options go straight into cmfks and stay there even if a
    // later one fails.
    int newssq = -1;
    while (lcmore(nerr)) {
        int flag = -1, value = 0;
        char text[129] = {};
        int nchar = 0;
        if (lklog("F#ILTER$", 8, &cmfks.lfilter)) {
        } else if (lklog("NO#RMALIZE$", 11, &cmfks.lnormalize)) {
        } else if (lklogr("EP#S$", 5, &cmfks.leps, &cmfks.eps)) {
        } else if (lklogi("ML#M$", 5, &flag, &cmfks.nmlm)) {
            // A flag still at -1 means neither on nor off was given, and the method stays as it
            // was. Turning MLM off selects PDS.
            if (flag >= 0) setfield(cmfks.kmethod, 5, flag ? "MLM" : "PDS");
        } else if (lklogi("MU#SIC$", 7, &flag, &cmfks.nmusic)) {
            if (flag >= 0) setfield(cmfks.kmethod, 5, flag ? "MUS" : "PDS");
        } else if (lklog("P#DS$", 5, &flag)) {
            // PDS turned off selects MLM; a flag left at -1 counts as on.
            setfield(cmfks.kmethod, 5, flag ? "PDS" : "MLM");
        } else if (lklogi("EX#P$", 5, &cmfks.lexp, &cmfks.nexp)) {
        } else if (lkreal("WA#VE$", 6, &cmfks.wavemax)) {
        } else if (lkint("SS#Q$", 5, &value)) {
            // The side must be even, at least 2, and its square must fit in MFKSGRID. The test is
            // skipped when nerr is already set, so that a failed parse is not reported twice.
            if (*nerr == 0 && (value < 2 || value % 2 != 0 || value * value > MFKSGRID)) {
                std::printf("ERR: For WRITE, num of samples squared must be < %ld \n", static_cast<long>(MFKSGRID));
                *nerr = 1001;
                return false;
            }
            newssq = value;
        } else if (int sizes[2] = {0, 0}, count = 0; lkia("S#IZES$", 7, 2, 2, sizes, &count)) {
            if (*nerr == 0) {
                // Both sizes are checked before either is stored, so a refused pair leaves the
                // former grid size in place.
                const bool good = count == 2 && sizes[0] >= 2 && sizes[1] >= 2 && sizes[0] % 2 == 0 &&
                                  sizes[1] % 2 == 0 && sizes[0] * sizes[1] <= MFKSGRID;
                if (!good) {
                    std::printf("ERR: For SIZE, you must give 2 even nums whose product is < %ld \n",
                                static_cast<long>(MFKSGRID));
                    *nerr = 1001;
                    return false;
                }
                cmfks.nsizex = sizes[0];
                cmfks.nsizey = sizes[1];
            }
        } else if (lkint("LE#VELS$", 8, &cmfks.nlevels)) {
        } else if (lckey("D#B$", 4)) {
            setfield(cmfks.kscale, 9, "DB");
        } else if (lckey("LI#NEAR$", 8)) {
            setfield(cmfks.kscale, 9, "LINEAR");
        } else if (lkchar("T#ITLE$", 7, 79, text, 80, &nchar)) {
            // At most 79 characters are read, which leaves room in the 81-character field for the
            // closing "$".
            setfield(cmfks.ktitle, 81, std::string(text, static_cast<size_t>(nchar)) + "$");
        } else if (lklogc("WR#ITE$", 7, &cmfks.lwrite, text, 129)) {
            // WRITE without a name keeps the file name already set.
            if (text[0] != '\0') setfield(cmfks.kbbfkfile, 129, fieldtext(text, 129));
        } else if (lckey("PRINT#$", 7)) {
            // While a frame is open PRINT only warns and lprint stays 0, but a printer name after
            // it must still be read, or the loop would meet it as an unknown option.
            const bool busy = cmgdm.lframe != 0;
            if (busy) {
                setmsg("WARNING", 2403);
                outmsg();
                clrmsg();
            } else {
                *lprint = 1;
            }
            char token[9];
            int isnum = 0;
            float v = 0.0f;
            if (lctok(token, sizeof token, &isnum, &v) && !nextisoption()) {
                char printer[MPRINTER];
                int n = 0;
                lcchar(MPRINTER - 1, printer, MPRINTER, &n);
                if (!busy) setfield(kmgem.kprinter, MPRINTER, std::string(printer, static_cast<size_t>(n)));
            }
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return false;
    if (newssq >= 0) {
        if (cmfks.lwrite) cmfks.nssq = newssq;
        else std::fputs("WARNING: new SSQ ignored when WRITE is OFF.\n", stdout);
    }
    return true;
}

// A view of the caller's grid, handed to fillsquare through its void pointer. It owns nothing, so
// the values must outlive the writetempfile call.
struct SquareGrid {
    const float* values;
    int side;
};

// The written file: the square grid from the most negative north
// wavenumber upwards, each row from the most negative east wavenumber.
void fillsquare(float* data, void* ctx) {
    const SquareGrid& g = *static_cast<const SquareGrid*>(ctx);
    const int s = g.side;
    // Rows are copied in reverse order: with side 4, output row 0 takes grid row 3 and output row
    // 3 takes grid row 0. Columns keep their order.
    for (int r = 0; r < s; ++r)
        std::memcpy(data + static_cast<size_t>(r) * s, g.values + static_cast<size_t>(s - 1 - r) * s,
                    sizeof(float) * static_cast<size_t>(s));
    const size_t count = static_cast<size_t>(s) * s;
    *iftype = *ixyz;
    *nxsize = s;
    *nysize = s;
    *npts = static_cast<int>(count);
    *xminimum = *yminimum = -cmfks.wavemax;
    *xmaximum = *ymaximum = cmfks.wavemax;
    *depmin = *std::min_element(data, data + count);
    *depmax = *std::max_element(data, data + count);
}

}  // namespace

// Conditions one covariance matrix in place, replaces it by the eigenanal result for MLM and
// MUSIC, and evaluates it on the polar grid for the plot and, with WRITE, on the square grid for
// the file.
void xbbfk(int* nerr) {
    *nerr = 0;
    vflist(nerr);
    if (*nerr != 0) return;
    const int nfiles = cmdfm.ndfl;
    // This counts all files in memory; the count of leading time series is checked again below,
    // since five files whose third is not a time series leave only two usable.
    if (nfiles < 3 || nfiles > MFKSTRACES) {
        std::printf("Number of files must be between 3 and MXLENS=%ld \n", static_cast<long>(MFKSTRACES));
        *nerr = 5308;
        setmsg("ERROR", *nerr);
        return;
    }
    int lprint = 0;
    if (!readoptions(&lprint, nerr)) return;

    // The time series at the head of memory.
    std::vector<const float*> traces;
    int npts = 0;
    for (int i = 1; i <= nfiles; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        // Stopping at the first other file keeps traces[k] matched to file k + 1, which the error
        // message below relies on.
        if (*iftype != *itime) break;
        traces.push_back(cmmem.kebmem[ndx1]);
        // The shortest trace sets the common length: 1000, 800 and 900 samples give 800.
        npts = traces.size() == 1 ? nlen : std::min(npts, nlen);
    }
    const int n = static_cast<int>(traces.size());
    std::printf("NUM TIME-SERIES FILES FROM THE START OF DFL:%ld \n", static_cast<long>(n));
    if (n < 3) {
        std::printf("ERR: THIS NUM MUST BE FROM 3 TO %ld \n", static_cast<long>(MFKSTRACES));
        *nerr = 5308;
        setmsg("ERROR", *nerr);
        return;
    }

    // Every cell of the covariance matrix, and so of the spectrum, takes
    // every sample used: one that is not finite makes the whole grid NaN.
    for (int k = 0; k < n; ++k) {
        if (!allfinite(traces[static_cast<size_t>(k)], npts)) {
            *nerr = 2016;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(k + 1));
            return;
        }
    }

    std::vector<float> east(static_cast<size_t>(n)), north(static_cast<size_t>(n)), elev(static_cast<size_t>(n));
    calcoffsets(n, east.data(), north.data(), elev.data(), nerr);
    if (*nerr != 0) return;

    const size_t nn = static_cast<size_t>(n);
    std::vector<cfloat> q(nn * nn);
    covmat(traces.data(), n, npts, cmfks.lfilter, q.data(), nerr);
    if (*nerr != 0) return;

    // Summed before normalising, and used unchanged for both the scaling and the diagonal load.
    float trace = 0.0f;
    for (size_t i = 0; i < nn; ++i) trace += q[i + i * nn].real();
    if (cmfks.lnormalize) {
        for (size_t i = 0; i < nn; ++i) {
            const float d = q[i + i * nn].real();
            // A silent trace has an all-zero row and column: nothing to scale.
            if (d == 0.0f) continue;
            // Row and column i are both scaled, so the diagonal element takes s twice and becomes
            // trace / n. For diagonals 1, 4 and 4 the trace is 9, and each ends at 3.
            const float s = std::sqrt(trace / (d * static_cast<float>(n)));
            for (size_t j = 0; j < nn; ++j) {
                q[i + j * nn] *= s;
                q[j + i * nn] *= s;
            }
        }
    }
    if (cmfks.leps) {
        // The load is the fraction eps of the mean diagonal: trace 9, n 3 and eps 0.01 add 0.03 to
        // each element. It comes before eigenanal, so the high-resolution methods work on the
        // loaded matrix.
        const float load = trace * cmfks.eps / static_cast<float>(n);
        for (size_t i = 0; i < nn; ++i) q[i + i * nn] += load;
    }

    const bool mlm = ismethod("MLM"), mus = ismethod("MUS");
    if (mlm || mus) {
        int m = mlm ? cmfks.nmlm : cmfks.nmusic;
        // A count of zero or less selects the default: all n for MLM, n / 2 + 1 for MUSIC, so 5
        // for nine traces. Only the local m changes, not the user's setting.
        if (m <= 0) m = mlm ? n : n / 2 + 1;
        if (m > n) m = n;
        std::vector<cfloat> result(nn * nn);
        int ierr = 0;
        eigenanal(n, n, q.data(), cmfks.kmethod, m, result.data(), &ierr);
        if (ierr != 0) {
            *nerr = 5309;
            setmsg("ERROR", *nerr);
            return;
        }
        // From here q holds the eigenanal result, which both the polar and the square evaluation
        // use.
        q.swap(result);
    }

    // The high-resolution values are inverted only afterwards, so their peak is the smallest raw
    // value and the search starts from FLOATMAX; for PDS it is the largest and starts from
    // -FLOATMAX.
    if (mlm || mus) {
        cmfks.peakinit = FLOATMAX;
        cmfks.peakazinit = -FLOATMAX;
        cmfks.peakradinit = FLOATMAX;
    } else {
        cmfks.peakinit = -FLOATMAX;
        cmfks.peakazinit = -FLOATMAX;
        cmfks.peakradinit = FLOATMAX;
    }
    const int nx = cmfks.nsizex, ny = cmfks.nsizey;
    // One row of ny values more than is evaluated, to close the circle.
    std::vector<float> grid(static_cast<size_t>(nx + 1) * ny);
    fkevalp(q.data(), east.data(), north.data(), n, nx, cmfks.wavemax, ny, grid.data(), cmfks.peakinit,
            cmfks.peakazinit, cmfks.peakradinit, !(mlm || mus));
    finishgrid(grid.data(), static_cast<size_t>(nx) * ny);
    // The first row is repeated after the last so the contours join up. With nx 4 and ny 3, values
    // 0 to 2 go to 12 to 14. It must follow finishgrid, which covers only the first nx rows.
    std::copy(grid.begin(), grid.begin() + ny, grid.begin() + static_cast<ptrdiff_t>(nx) * ny);

    std::string sub = "Broadband Wavenumber Spectrum$";
    if (mlm || mus) sub += std::string("High-Resolution Method:") + cmfks.kmethod + "$";
    // The value follows one blank: padded to its printed width it would
    // reach across the plot.
    char wave[32];
    std::snprintf(wave, sizeof wave, "%.5g", static_cast<double>(cmfks.wavemax));
    sub += std::string("Maximum Radial Wavenumber: ") + wave + "$";
    char subtitle[MSUBTITLE + 1] = {};
    // Anything beyond MSUBTITLE characters is cut off, and the buffer stays terminated.
    std::snprintf(subtitle, sizeof subtitle, "%s", sub.c_str());

    // The title as the user gave it, without the "$" that ends it; no line
    // when there is none.
    const std::string title = fieldtext(cmfks.ktitle, sizeof cmfks.ktitle);
    // Without a "$" find returns npos and the whole title is kept.
    const std::string shown = title.substr(0, title.find('$'));
    if (!shown.empty()) std::printf("title: %s \n", shown.c_str());
    pltplr(grid.data(), nx + 1, ny, cmfks.nlevels, cmfks.kscale, lprint, subtitle, MSUBTITLE, cmfks.ktitle, 80);

    if (cmfks.lwrite) {
        const int s = cmfks.nssq;
        std::vector<float> square(static_cast<size_t>(s) * s);
        fkevalr(q.data(), east.data(), north.data(), n, s, cmfks.wavemax, square.data());
        // The same reciprocals and power as for the plot. The DB or LINEAR choice is passed to
        // pltplr alone and does not alter the file's values.
        finishgrid(square.data(), square.size());
        std::string name = fieldtext(cmfks.kbbfkfile, 129);
        // The name ends at its first blank and is then cut to eight characters: "spectrum1"
        // becomes "spectrum".
        name = name.substr(0, name.find(' ')).substr(0, 8);
        SquareGrid g{square.data(), s};
        writetempfile(name.c_str(), s * s, fillsquare, &g, nerr);
    }
}

}  // namespace keb
