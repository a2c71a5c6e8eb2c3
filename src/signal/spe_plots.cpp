// The plots of the spectral-estimation sub-process: PLOTCOR (the
// autocorrelation), PLOTPE (the prediction-error curve) and PLOTSPE (the
// spectrum), each one frame with the file identification in the upper
// right corner and, below it, the annotation lines of what is plotted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/convert.h"
#include "runtime/messages.h"
#include "signal/eachfile.h"
#include "signal/spe.h"
#include "signal/spectra.h"

namespace keb {

namespace {

constexpr int ANNOTLEN = 17;  // characters of an annotation line

struct Frame {
    const float* y = nullptr;
    int n = 0;
    float x0 = 0.0f, dx = 1.0f;
    const char* xlabel = "";
    const char* ylabel = "";
    bool ylog = false;
    std::vector<std::string> annotation;
    std::vector<const float*> dotted;  // further curves over the same x
    int print = 0;
};

void label(char* field, int* count, const char* text) {
    setfield(field, MTITLE, text);
    *count = static_cast<int>(std::string(text).size());
}

// The frame's curve, identification and annotation; the graphics
// environment is saved before and restored after.
void draw(const Frame& f, int* nerr) {
    CmGem& g = cmgem;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    plsave();
    const int autoframe = g.autoframe;
    g.autoframe = 0;
    g.annotop = 0, g.annobot = 1, g.annoright = 0, g.annoleft = 1;
    g.ticktop = 1, g.tickbot = 1, g.tickright = 1, g.tickleft = 1;
    g.titleon = 0;
    g.xlabon = 1;
    label(kmgem.kxlab, &g.nxlab, f.xlabel);
    g.ixlabloc = g.ilocbot;
    g.ylabon = 1;
    label(kmgem.kylab, &g.nylab, f.ylabel);
    g.iylabloc = g.ilocleft;
    g.xeven = 1;
    g.xeven0 = f.x0;
    g.xevenstep = f.dx;
    g.yeven = 0;
    g.xfixed = 0;
    g.yfixed = 0;
    g.iyscal = f.ylog ? g.ilogarithm : g.ilinear;
    bool begun = false;
    if (autoframe) {
        beginframe(f.print, nerr);
        begun = *nerr == 0;
        if (begun) getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
    }
    if (*nerr == 0) pl2d(f.y, f.y, f.n, 1, 1, nerr);
    for (const float* curve : f.dotted) {
        if (*nerr != 0) break;
        setlinestyle(2);
        pldta(curve, curve, f.n, 1, 1, nerr);
    }
    if (*nerr == 0) {
        // The identification is that of the sub-process's file: WRITECOR
        // and WRITESPE leave another header current.
        int nlen = 0, ndx1 = 0, ndx2 = 0, ferr = 0;
        getfil(1, 0, &nlen, &ndx1, &ndx2, &ferr);
        if (ferr != 0) clrmsg();
        float x = 0.0f, y = 0.0f;
        if (spehooks.dispidupperright) {
            spehooks.dispidupperright(1, &x, &y);
        } else {
            float w = 0.0f, h = 0.0f;
            gettextsize(&w, &h);
            x = std::fmax(g.xvplo, g.xvphi) - static_cast<float>(ANNOTLEN) * w;
            y = std::fmax(g.yvplo, g.yvphi) - 2.0f * h;
        }
        if (cmspe.lspeannot) {
            float w = 0.0f, h = 0.0f;
            gettextsize(&w, &h);
            settextjust("LEFT", "BOTTOM");
            for (const std::string& line : f.annotation) {
                char text[ANNOTLEN + 1];
                setfield(text, sizeof text, line);
                pltext(text, sizeof text, x, y);
                y -= h;
            }
        }
    }
    plhome();
    if (begun) {
        int ferr = 0;
        endframe(0, &ferr);
        if (*nerr == 0) *nerr = ferr;
    }
    plrest();
}

bool needcor(int* nerr) {
    if (cmspe.lspecor) return true;
    *nerr = 5003;
    setmsg("ERROR", *nerr);
    return false;
}

std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}
std::string format(const char* fmt, long v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

}  // namespace

void xpcor(int* nerr) {
    *nerr = 0;
    int xlimon = 0;
    // Not a number until a value is read (XLIM ON alone gives none: every
    // lag is plotted); a NaN typed is refused by the reader.
    float xlim = std::numeric_limits<float>::quiet_NaN();
    int print = 0;
    while (lcmore(nerr)) {
        if (lklogr("XLIM$", 5, &xlimon, &xlim)) {
        } else if (lckey("PRINT#$", 7)) {
            char name[MPRINTER];
            int nchar = 0;
            const bool named = lcchar(MPRINTER - 1, name, MPRINTER, &nchar);
            if (cmgdm.lframe) {
                setmsg("WARNING", 2403);
                outmsg();
                clrmsg();
                print = 0;
            } else {
                print = 1;
                if (named) setfield(kmgem.kprinter, MPRINTER, std::string(name, nchar));
            }
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    // A limit of no lag at all, or of negative lags, is a mistake, not a
    // wish for every lag.
    if (xlimon && !std::isnan(xlim) && !(xlim > 0.0f)) {
        *nerr = 5009;
        setmsg("ERROR", *nerr);
        apfmsg(xlim);
        return;
    }
    if (!needcor(nerr)) return;
    const CmSpe& c = cmspe;
    int n = c.nspelags / 2 + 1;
    if (xlimon && xlim > 0.0f) n = std::min(n, clampcount(static_cast<double>(xlim) * c.spesrate));
    Frame f;
    f.y = cmmem.kebmem[c.ndxspecor];
    f.n = n;
    f.dx = 1.0f / c.spesrate;
    f.xlabel = "Time (seconds)";
    f.ylabel = "Correlation Function";
    f.print = print;
    // What the correlation drawn was computed with.
    f.annotation = {format("NUMBER %3ld", static_cast<long>(c.nspecorwin)),
                    format("LENGTH %5.1f", static_cast<double>(c.specorwinlen)),
                    "TYPE " + fieldtext(kmspe.kspewin[c.ispecorwin - 1], 9),
                    c.nspecorprew < 1 ? std::string("PREWHITEN OFF   ")
                                      : format("PREWHITEN %3ld", static_cast<long>(c.nspecorprew))};
    draw(f, nerr);
}

void xppe(int* nerr) {
    if (!nooptions(nerr) || !needcor(nerr)) return;
    float* pe = speblock(cmspe.ndxspepe, nerr);
    if (pe == nullptr) return;
    crit(specorrelation(), cmspe.nspelags, pe);
    Frame f;
    f.y = pe;
    // The orders crit computed: the zeros after them are no prediction
    // error of the data.
    f.n = std::clamp(cmspe.nspelags, 1, SPEPE);
    f.x0 = 1.0f;
    f.dx = 1.0f;
    f.xlabel = "Lag Number";
    f.ylabel = "RMS Prediction Error";
    const int annot = cmspe.lspeannot;
    cmspe.lspeannot = 0;  // the curve has no annotation lines
    draw(f, nerr);
    cmspe.lspeannot = annot;
}

void xpspe(int* nerr) {
    *nerr = 0;
    CmSpe& c = cmspe;
    while (lcmore(nerr)) {
        int k = 0;
        if (lclist(kmspe.kspeplt[0], 9, c.nspeplttyp, &k)) {
            if (k > 0) c.ispeplttyp = k;
        } else if (lklog("CONFIDENCE$", 11, &c.lspeconf)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (c.lspeconf) {
        setmsg("WARNING", 5007);
        outmsg();
        clrmsg();
    }
    if (!c.lspespc) {
        *nerr = 5004;
        setmsg("ERROR", *nerr);
        return;
    }
    // The spectrum held, with the number of points it was computed with
    // (a later NUMBER of a spectrum command that failed is not its own).
    const int nspec = c.nspespcheld;
    const int n = nspec / 2 + 1;
    float* spec = speblock(c.ndxspespc, nerr);
    float* work = *nerr == 0 ? speblock(c.ndxspewrk, nerr) : nullptr;
    if (*nerr != 0) return;
    Frame f;
    f.y = spec;
    f.n = n;
    f.dx = spestep();
    f.xlabel = "Frequency (Hz)";
    const bool amplitude = c.ispeplttyp == 3;
    if (c.ispeplttyp == 2) {
        f.ylog = true;
        f.ylabel = "Power (loglog scale)";
    } else if (amplitude) {
        f.ylabel = "Amplitude";
        for (int i = 0; i < n; ++i) work[i] = std::sqrt(spec[i]);
        f.y = work;
    } else {
        f.ylabel = "Power";
    }
    f.annotation = {fieldtext(kmspe.kspemeth, 17), fieldtext(kmspe.kspelags, 17)};
    if (!fieldtext(kmspe.kspetype, 17).empty()) f.annotation.push_back(fieldtext(kmspe.kspetype, 17));
    f.annotation.push_back(format("NUMBER %5ld", static_cast<long>(nspec)));
    if (c.lspepds && c.lspeconf) {
        // The curves at the lower and upper confidence factors, after the
        // plotted curve in the work block.
        float* lo = work + n;
        float* hi = work + 2 * n;
        for (int i = 0; i < n; ++i) {
            lo[i] = amplitude ? std::sqrt(c.speconflo * spec[i]) : c.speconflo * spec[i];
            hi[i] = amplitude ? std::sqrt(c.speconfhi * spec[i]) : c.speconfhi * spec[i];
        }
        f.dotted = {lo, hi};
    }
    draw(f, nerr);
}

}  // namespace keb
