#include "plot/spgcmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/hdraccess.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "graphics/gdm.h"
#include "plot/plotshared.h"
#include "plot/scallop.h"
#include "plot/specplot.h"
#include "plot/spectrogram.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "runtime/convert.h"
#include "runtime/heldsettings.h"

namespace keb {

SpgSettings spgsettings;
SpgSettings sclsettings;

namespace {

const HoldSettings spgheld{17, 0, {settingsof(spgsettings), settingsof(sclsettings)}};
}  // namespace

namespace {

void startvalues(SpgSettings* s) {
    *s = SpgSettings{};
    s->window = 2.0;
    s->slice = 1.0;
    s->lcbar = 1;
    std::memcpy(s->type, "mem", 4);
    s->order = 200;
    s->morder = 100;
    s->sfft = 1024;
    std::memcpy(s->imagetype, "color", 6);
    s->cnumber = 1;
    std::memcpy(s->cwintype, "HAMMING ", 9);
    std::memcpy(s->scale, "STOCHASTIC", 11);
    s->fmin = 2.0;
    s->fmax = 6.0;
    s->lmean = 1;
}

// What one call asks for besides the kept settings.
struct Request {
    double ymax = -1.0;
    double ymin = 3.40282e38;
    PrintRequest print;
};

// The options both commands share.
bool commonoption(SpgSettings* s, Request* r, bool scallop) {
    float v = 0.0f;
    if (lkreal("WINDOW$", 7, &v)) return s->window = v, true;
    if (lkreal("SLICE$", 6, &v)) return s->slice = v, true;
    if (scallop ? lklog("CBAR$", 5, &s->lcbar) : lklog("CBAR#$", 6, &s->lcbar)) return true;
    if (lkreal("YMAX#$", 6, &v)) return r->ymax = v, true;
    if (lkreal("YMIN#$", 6, &v)) return r->ymin = v, true;
    char text[41];
    int nchar = 0;
    if (lkchar("COR#RELATION$", 13, 40, text, sizeof text, &nchar) ||
        lkchar("M#ETHOD$", 8, 40, text, sizeof text, &nchar)) {
        std::memset(s->type, ' ', 3);
        std::memcpy(s->type, text, static_cast<size_t>(std::min(nchar, 3)));
        s->type[3] = '\0';
        return true;
    }
    int n = -1;
    if (lkirc("ORDER$", 6, 10, 400, &n)) {
        if (n >= 10 && n <= 400) {
            s->order = n;
            s->lorder = 1;
        }
        return true;
    }
    n = -1;
    if (lkirc("NUMBER$", 7, 512, 2048, &n)) {
        if (n >= 512 && n <= 2048) s->sfft = next2(n);
        return true;
    }
    if (lckey("C#OLOR$", 7)) return std::memcpy(s->imagetype, "color", 6), true;
    if (lckey("G#REY$", 6) || lckey("G#RAY$", 6)) return std::memcpy(s->imagetype, "grey", 5), true;
    if (lkreal("CWL#ENGTH$", 10, &v)) {
        s->cwinlength = v;
        s->lcwinlength = 1;
        return true;
    }
    if (lklogi("CWNUM#BER$", 10, &s->lcnumber, &s->cnumber)) return true;
    int index = 0;
    if (spghooks.windownames &&
        lklist("CWT#YPE&", 8, spghooks.windownames[0], 9, spghooks.nwindownames, &index)) {
        if (index >= 1) std::memcpy(s->cwintype, spghooks.windownames[index - 1], 9);
        return true;
    }
    if (lckey("STOCH#ASTIC&", 12)) return std::memcpy(s->scale, "STOCHASTIC", 11), true;
    if (lckey("TRANS#IENT&", 11)) return std::memcpy(s->scale, "TRANSIENT ", 11), true;
    if (lkkgfprint(&r->print)) return true;
    return false;
}

bool spectrogramoption(SpgSettings* s) {
    if (lckey("SQ#RT$", 6)) return s->lsqrt = 1, true;
    if (lckey("NLOG#$", 6)) return s->llog = 1, true;
    if (lckey("LOG10#$", 7)) return s->llog10 = 1, true;
    if (lckey("NOSCALING#$", 11)) return s->lsqrt = s->llog = s->llog10 = 0, true;
    return false;
}

bool scallopoption(SpgSettings* s) {
    float v = 0.0f;
    if (lkreal("FMIN$", 5, &v)) return s->fmin = v, true;
    if (lkreal("FMAX$", 5, &v)) return s->fmax = v, true;
    if (lclog2("MEAN$", 5, "MEDIAN$", 7, &s->lmean)) return true;
    if (lclog2("BINARY$", 7, "FULL$", 5, &s->lbinary)) return true;
    return false;
}

// The data as one series: the files' lengths, DELTA of file 1 (every file
// must share it) and B of file 1.
bool readseries(std::vector<int>* nlen, float* delta1, float* b1, int* nerr) {
    vflist(nerr);
    if (*nerr != 0) return false;
    vfeven(nerr);
    if (*nerr != 0) return false;
    // Every spectral value takes a whole window of samples, and the
    // estimators cannot settle on a window holding a NaN or an infinity:
    // such a file is refused by name before memory changes.
    vffinite(1, nerr);
    if (*nerr != 0) return false;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int len = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &len, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return false;
        float d = 0.0f;
        getfhv("DELTA", &d, nerr, 6);
        if (*nerr == 0 && n == 1) {
            getfhv("B", b1, nerr, 2);
            *delta1 = d;
        }
        if (*nerr == 0) putfil(n, nerr);
        if (*nerr != 0) return false;
        if (d != *delta1) {
            *nerr = 1801;
            setmsg("ERROR", *nerr);
            apcmsg("DELTA");
            apcmsg(dflname(n));
            return false;
        }
        nlen->push_back(len);
    }
    return true;
}

// A block of the block memory released at the end of the command unless
// it was handed on (slot 0).
struct Grid {
    int slot = 0;
    float* words = nullptr;  // the block allamb made
    Grid() = default;
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    ~Grid() {
        int rerr = 0;
        if (slot > 0) relamb(&cmmem, slot, &rerr);
    }
    void take(long n, int* nerr) { words = allamb(&cmmem, static_cast<int>(n), &slot, nerr); }
    float* data() const { return slot > 0 ? words : nullptr; }
};

// Memory becomes one 3-D data file holding the grid of block *zslot (ny
// rows of nx values), which becomes the file's data block (*zslot 0).
void storeresult(const char* name, int* zslot, int nx, int ny, double x0, double x1, double ymaximum,
                 int* nerr) {
    cleardfl(nerr);
    if (*nerr != 0) return;
    setnfiles(1);
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name, static_cast<int>(std::strlen(name)) + 1, nerr);
    if (*nerr != 0) return;
    const int npts = nx * ny;
    int ndxh = 0, ndx1 = 0, ndx2 = 0;
    crkeb(1, 1, npts, &ndxh, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    Ndsndx[1] = 1;
    int len = 0;
    getfil(1, 1, &len, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    // The file's data block is the grid's block.
    int rerr = 0;
    relamb(&cmmem, ndx1, &rerr);
    ndx1 = Ndxdta(1, 1) = *zslot;
    *zslot = 0;
    float* y = ownblock(ndx1, nerr);
    if (y == nullptr) return;
    const float one = 1.0f, zero = 0.0f, e = static_cast<float>(npts - 1);
    const float xmin = static_cast<float>(x0), xmax = static_cast<float>(x1), ymax = static_cast<float>(ymaximum);
    setnhv("NPTS", &npts, nerr, 5);
    if (*nerr == 0) setfhv("DELTA", &one, nerr, 6);
    if (*nerr == 0) setfhv("B", &zero, nerr, 2);
    if (*nerr == 0) setfhv("E", &e, nerr, 2);
    if (*nerr == 0) setihv("IFTYPE", "IXYZ", nerr, 7, 5);
    if (*nerr == 0) setnhv("NXSIZE", &nx, nerr, 7);
    if (*nerr == 0) setnhv("NYSIZE", &ny, nerr, 7);
    if (*nerr == 0) setfhv("XMINIMUM", &xmin, nerr, 9);
    if (*nerr == 0) setfhv("XMAXIMUM", &xmax, nerr, 9);
    if (*nerr == 0) setfhv("YMINIMUM", &zero, nerr, 9);
    if (*nerr == 0) setfhv("YMAXIMUM", &ymax, nerr, 9);
    if (*nerr != 0) return;
    extrma(y, 1, npts, depmin, depmax, depmen);
    putfil(1, nerr);
}

void run(SpgSettings* s, bool isscallop, int* nerr) {
    *nerr = 0;
    Request r;
    const SpgSettings held = *s;
    while (lcmore(nerr)) {
        if (commonoption(s, &r, isscallop)) continue;
        if (!isscallop && spectrogramoption(s)) continue;
        if (isscallop && scallopoption(s)) continue;
        if (lcprinter(&r.print)) continue;
        illegaloption();
    }
    if (!s->lorder && (std::strncmp(s->type, "MEM", 3) == 0 || std::strncmp(s->type, "MLM", 3) == 0))
        s->order = s->morder;
    if (*nerr != 0) return;
    // The step from one window to the next is above 0 and no longer than
    // the window (a step shorter than a sample is made one sample); a
    // window of no positive length is refused with its own range below,
    // once the files' DELTA is known.
    if (s->window > 0.0 && !(s->slice > 0.0 && s->slice <= s->window)) {
        *nerr = 2903;
        setmsg("ERROR", *nerr);
        apcmsg("SLICE");
        apfmsg(s->slice);
        apcmsg("outside 0 to");
        apfmsg(s->window);
        return;
    }
    if (!s->lcwinlength) s->cwinlength = s->window;

    std::vector<int> nlen;
    float delta1 = 0.0f, b1 = 0.0f;
    if (!readseries(&nlen, &delta1, &b1, nerr)) return;
    const double fnyq = 0.5 / delta1;
    if (isscallop && s->fmax > 1.0 / (2.0 * delta1)) {
        std::printf("Error:  Fmax > Nyquist\n");
        *nerr = 2906;
        setmsg("ERROR", *nerr);
        apfmsg(s->fmax);
        apcmsg("> Nyquist");
        apfmsg(fnyq);
        return;
    }
    // A window runs from one sample (shorter, it cannot be cut into
    // blocks) to the half of the longest transform the estimators take, so
    // that its FFT holds it twice over: outside that, the window in seconds
    // is refused with the range at this DELTA, before anything is counted
    // in samples.
    const double samples = s->window / delta1;
    if (!(samples >= 1.0 && samples < MSPGWINDOW + 1.0)) {
        *nerr = 2903;
        setmsg("ERROR", *nerr);
        apcmsg("WINDOW");
        apfmsg(s->window);
        apcmsg("outside");
        apfmsg(static_cast<double>(delta1));
        apcmsg("to");
        apfmsg(MSPGWINDOW * static_cast<double>(delta1));
        return;
    }
    // Correlation windows, when their number is given: from 1 to the
    // window's samples (more could only repeat windows already taken, and
    // each costs a transform).
    {
        int wsamples = 0, woverlap = 0;
        spgwindows(delta1, s->slice, s->window, &wsamples, &woverlap);
        if (s->lcnumber && !(s->cnumber >= 1 && s->cnumber <= wsamples)) {
            *nerr = 2903;
            setmsg("ERROR", *nerr);
            apcmsg("CWNUMBER");
            apimsg(s->cnumber);
            apcmsg("outside 1 to");
            apimsg(wsamples);
            *s = held;
            return;
        }
    }
    // The frequencies shown: YMIN below YMAX (0 and the Nyquist frequency
    // when not given).
    {
        const double ymax = r.ymax <= 0.0 ? fnyq : r.ymax;
        const double ymin = r.ymin > 1e30 ? 0.0 : r.ymin;
        if (!(ymin < ymax)) {
            *nerr = 2908;
            setmsg("ERROR", *nerr);
            apfmsg(ymin);
            apfmsg(ymax);
            *s = held;
            return;
        }
    }

    SpgEstimator est{};
    std::memcpy(est.method, s->type, 4);
    est.order = &s->order;
    est.nspec = s->sfft;
    est.cwlen = s->cwinlength;
    est.lcwnum = s->lcnumber;
    est.cwnum = s->cnumber;
    est.cwtype = s->cwintype;
    est.scale = s->scale;
    int outslot = 0, nrows = 0, ncols = 0;
    if (spectrogram(s->window, s->slice, est, cmdfm.ndfl, nlen.data(), delta1, &outslot, &nrows, &ncols) != 0) {
        *nerr = 2904;
        setmsg("ERROR", *nerr);
        return;
    }
    const long total = static_cast<long>(nrows) * ncols;
    // The grid and, for SCALLOP, its filtered copy are blocks of the block
    // memory, so that the result file takes the grid's block as its data
    // instead of a copy.
    Grid z, filtered;
    int aerr = 0;
    z.take(total, &aerr);
    if (aerr == 0 && isscallop) filtered.take(total, &aerr);
    int rerr = 0;
    if (aerr != 0) {
        std::printf(!isscallop ? "error allocating memory-xspectrogram\n"
                    : !z.slot  ? "error allocating sdata-xspectrogram\n"
                               : "error allocating scdata-xspectrogram\n");
        relamb(&cmmem, outslot, &rerr);
        *nerr = 301;
        setmsg("ERROR", *nerr);
        return;
    }
    flipdata(cmmem.kebmem[outslot], nrows, ncols, z.data());
    relamb(&cmmem, outslot, &rerr);

    if (isscallop) {
        scallop(z.data(), nrows, ncols, fnyq, s->fmin, s->fmax, s->lmean != 0, filtered.data(), nerr);
        if (*nerr != 0) {
            // The smoothing windows do not fit the spectrum's rows: named
            // with the frequencies rather than as a bare error.
            *nerr = 2907;
            setmsg("ERROR", *nerr);
            apcmsg("FMIN");
            apfmsg(s->fmin);
            apcmsg("FMAX");
            apfmsg(s->fmax);
            apcmsg("Nyquist");
            apfmsg(fnyq);
            return;
        }
        // The result takes the grid's place: its slot and the address the
        // drawing reads.
        std::swap(z.slot, filtered.slot);
        std::swap(z.words, filtered.words);
    } else {
        float* g = z.data();
        for (long i = 0; i < total; ++i) {
            double v = g[i];
            if (s->lsqrt) v = std::sqrt(v);
            if (s->llog) v = std::log(v);
            if (s->llog10) v = std::log10(v);
            g[i] = static_cast<float>(v);
        }
    }

    // The columns stand as far apart as the windows start: a SLICE that is
    // no whole number of samples is cut to one, and an axis spaced by the
    // SLICE given would drift from the columns it labels.
    int wlen = 0, noverlap = 0;
    spgwindows(delta1, s->slice, s->window, &wlen, &noverlap);
    const int step = wlen - noverlap;
    const double spacing = std::fabs(s->slice / delta1 - step) < 1e-3 ? s->slice : step * static_cast<double>(delta1);
    const double t0 = b1 + s->window / 2.0;
    const double t1 = t0 + (ncols - 1) * spacing;
    if (r.ymax <= 0.0) r.ymax = fnyq;
    if (r.ymin > 1e30) r.ymin = 0.0;
    setprinter(r.print);
    specplot(z.data(), ncols, nrows, t0, t1, 0.0, fnyq, r.ymin, r.ymax, s->imagetype,
             isscallop && s->lbinary, s->lcbar != 0, r.print.print != 0, nerr);
    if (*nerr != 0) return;
    storeresult(isscallop ? "SCALLOP" : "SPECTROGRAM", &z.slot, ncols, nrows, t0, t1, fnyq, nerr);
}

}  // namespace

void inispg() {
    startvalues(&spgsettings);
    startvalues(&sclsettings);
}

// SPECTROGRAM and SCALLOP replace memory: they hold memory and the
// workset while they run.
const HoldWork spectrogramwork{{{17, 1}, {17, 10}}};

void xspectrogram(int* nerr) { run(&spgsettings, false, nerr); }
void xscallop(int* nerr) { run(&sclsettings, true, nerr); }

}  // namespace keb
