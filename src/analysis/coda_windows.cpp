// The interactive review of the coda windows: each band's envelope with its
// model and fit in a graphics window; single keys at the cursor move from
// band to band, zoom in time, set the window start (A) and end (F) or mark
// the band as not to be used (D).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/coda.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "graphics/pltmsg.h"
#include "plot/gam.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// A zoom begun with X waits for its other end across bands and reviews.
bool zoompending = false;
float zoomfirst = 0.0f;

struct Window {
    float lo, hi;
};

// Adds file n to memory: n samples of y, evenly spaced from `first`.
void addfile(int n, const char* name, const float* y, int count, float first, float step, int* nerr) {
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name, static_cast<int>(std::char_traits<char>::length(name)) + 1, nerr);
    if (*nerr != 0) return;
    int ndxh = 0, ndx1 = 0, ndx2 = 0;
    // A block of at least one sample; only NPTS of them count.
    crkeb(n, 1, std::max(count, 1), &ndxh, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    cmdfm.ndfl = n;
    Ndsndx[n] = 1;
    Nlndta[n] = count;
    float* samples = ownblock(ndx1, nerr);
    if (samples == nullptr) return;
    std::copy(y, y + count, samples);
    *iftype = *ixy;
    *leven = 1;
    *delta = step;
    *b = first;
    *npts = count;
    *e = first + static_cast<float>(count - 1) * step;
    if (count > 0) extrma(y, 1, count, depmin, depmax, depmen);
    else *depmin = *depmax = *depmen = 0.0f;
    putfil(n, nerr);
}

// The three files of a band: the envelope, the whole fitted model and the
// fit over the window.
void makefiles(const coda_band& band, float tbegin, int* nerr) {
    cleardfl(nerr);
    if (*nerr != 0) return;
    const int nmodel = static_cast<int>(band.model.size());
    std::vector<float> fitted(band.model);
    for (float& v : fitted) v += band.amplitude;
    const int n1 = std::clamp(band.nenv - 7, 0, static_cast<int>(band.env.size()));
    const int n2 = std::clamp(band.model_len - 52, 0, nmodel);
    const int n3 = std::clamp(band.win_len - 1, 0, nmodel);
    addfile(1, "ENVELOPE", band.env.data(), n1, tbegin, band.env_delta, nerr);
    // Model and fit from the envelope sample the fit began at.
    const float first = coda_fit_begin(band, tbegin);
    if (*nerr == 0) addfile(2, "MODEL", fitted.data(), n2, first, band.env_delta, nerr);
    if (*nerr == 0) addfile(3, "FIT", fitted.data(), n3, first, band.env_delta, nerr);
}

// The y range of the three files: each file's y limits, or the samples
// inside its x window. A model or fit that runs off is cut at 0 and 30
// (log10 amplitudes), but never the envelope (file 1): data in physical
// units lie below 0, and noise can dip under it.
void yrange(float* lo, float* hi) {
    *lo = 3.4e38f;
    *hi = -3.4e38f;
    float envlo = 0.0f, envhi = 30.0f;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &nerr);
        if (nerr != 0 || *npts <= 0) continue;
        int on = 0, xon = 0;
        float ylo = 0.0f, yhi = 0.0f;
        double xlo = 0.0, xhi = 0.0;
        getylm(&on, &ylo, &yhi);
        getxlmwide(&xon, &xlo, &xhi);
        if (!on && xon) {
            const float* y = cmmem.kebmem[Ndxdta(n, 1)];
            ylo = 3.4e38f;
            yhi = -3.4e38f;
            for (int i = 0; i < *npts; ++i) {
                const double t = static_cast<double>(*b) + static_cast<double>(i) * static_cast<double>(*delta);
                if (t < xlo || t > xhi) continue;
                ylo = std::min(ylo, y[i]);
                yhi = std::max(yhi, y[i]);
            }
            if (ylo > yhi) continue;
        }
        *lo = std::min(*lo, ylo);
        *hi = std::max(*hi, yhi);
        if (n == 1) {
            envlo = std::min(envlo, ylo);
            envhi = std::max(envhi, yhi);
        }
    }
    if (*lo > *hi) *lo = *hi = 0.0f;
    *lo = std::clamp(*lo, envlo, envhi);
    *hi = std::clamp(*hi, envlo, envhi);
}

// Draws the band's frame for the time window: the three files overlaid
// and the frame's axes and labels. The device layer's error number.
int drawband(const coda_band& band, float tbegin, Window w) {
    int nerr = 0;
    makefiles(band, tbegin, &nerr);
    if (nerr != 0) return nerr;
    CmGem& g = cmgem;
    char title[MTITLE];
    std::snprintf(title, sizeof title, "Frequency Band= %2.2f-%2.2f Hz", band.low, band.high);
    setfield(kmgem.ktitle, MTITLE, title);
    g.ntitle = static_cast<int>(std::char_traits<char>::length(title));
    g.xfixlo = w.lo;
    g.xfixhi = w.hi;
    yrange(&g.yfixlo, &g.yfixhi);
    beginframe(0, &nerr);
    if (nerr != 0) return nerr;
    g.autoframe = 0;
    // Envelope in the frame's colour, model and fit in colours of their own.
    const int colours[3] = {g.iskelcol, 3, 1};
    for (int n = 1; n <= 3; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &nerr);
        if (nerr != 0) return nerr;
        const float* y = cmmem.kebmem[Ndxdta(n, 1)];
        g.xeven = 1;
        g.xeven0 = *b;
        g.xevenstep = *delta;
        if (n == 1) {
            pl2d(y, y, *npts, 1, 1, &nerr);
        } else {
            setcolor(colours[n - 1]);
            pldta(y, y, *npts, 1, 1, &nerr);
            setcolor(colours[0]);
        }
        if (nerr != 0) return nerr;
    }
    // The identification of the envelope only: the three would be written
    // over one another.
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 0, &nlen, &ndx1, &ndx2, &nerr);
    if (nerr != 0) return nerr;
    dispid(cmgam.lfilnum, 1);
    flushbuffer(&nerr);
    return nerr;
}

// Draws the current message on the plot, below the one drawn before it.
void drawmessage(float* line) {
    float x = std::min(cmgem.xvplo, cmgem.xvphi);
    pltmsg(&x, line);
    *line -= gem_textheight();
    clrmsg();
}

// The amplitude over the window just picked, so that the band's model and
// fit, when next drawn from the window's first sample, are fitted there;
// the command refits the picked bands after the review the same way.
void fitshown(coda_band& band, float tbegin) {
    if (band.state == -1) return;
    coda_fit_globals(&band, tbegin, 0.0f);
    band.amplitude = fit_amplitude_only(0.02f);
}

void mark(float x, const char* label) {
    const float top = std::max(cmgem.yvplo, cmgem.yvphi);
    const float height = std::fabs(cmgem.yvphi - cmgem.yvplo);
    markvert(1, 1, &x, top, height, label, static_cast<int>(std::char_traits<char>::length(label)), 0);
    int nerr = 0;
    flushbuffer(&nerr);
}

}  // namespace

void coda_review_reset() { zoompending = false; }

void pickwindows(std::vector<coda_band>& bands, int nbands, float tbegin, int* nerr) {
    *nerr = 0;
    bellON = 1;
    begincursor("CODA", nerr);
    if (*nerr != 0) return;
    plsave();
    CmGem& g = cmgem;
    g.xfixed = 1;
    g.yfixed = 1;
    g.yvpfrlo = 0.1f;
    g.yvpfrhi = 0.8f;
    g.itxfont = 7;
    g.titleon = 1;
    setfield(kmgem.kylab, MTITLE, "Log Amplitude");
    g.nylab = 13;
    g.ylabon = 1;
    setfield(kmgem.kxlab, MTITLE, "Lapse Time (seconds)");
    g.nxlab = 20;
    g.xlabon = 1;

    int ib = 0;
    bool done = nbands <= 0;
    while (!done) {
        coda_band& band = bands[static_cast<size_t>(ib)];
        // The first window spans the envelope, which begins at B.
        Window stack[5] = {{tbegin, tbegin + static_cast<float>(band.nenv) * band.env_delta}};
        int level = 1;
        bool otherband = false;
        while (!otherband && !done) {
            *nerr = drawband(band, tbegin, stack[level - 1]);
            if (*nerr != 0) {
                done = true;
                break;
            }
            const float xlo = std::min(g.xvplo, g.xvphi), xhi = std::max(g.xvplo, g.xvphi);
            const float ylo = std::min(g.yvplo, g.yvphi), yhi = std::max(g.yvplo, g.yvphi);
            float x = xlo + 0.05f * (xhi - xlo), y = (ylo + yhi) / 2.0f;
            float line = g.yvsp[1] - gem_textheight();
            bool redraw = false;
            while (!redraw && !otherband && !done) {
                // A device that gives no cursor input leaves the key
                // alone: then there is nothing to review with.
                char key = '\0';
                cursor0(&x, &y, &key);
                if (key == '\0') {
                    done = true;
                    break;
                }
                key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
                if (key == 'O') {
                    level = std::max(level - 1, 1);
                    redraw = true;
                } else if (key == 'Q' || key == 'K') {
                    done = true;
                } else if (key == 'N') {
                    if (++ib >= nbands) done = true;
                    else otherband = true;
                } else if (key == 'B') {
                    // On the first band B stays there.
                    if (ib > 0) {
                        --ib;
                        otherband = true;
                    }
                } else if (x < xlo || x > xhi || y < ylo || y > yhi) {
                    setmsg("OUTPUT", 1502);
                    apfmsg(x);
                    apfmsg(y);
                    drawmessage(&line);
                } else {
                    float t = (x - g.xwvadd) / g.xwvmul;
                    if (g.ixscal == g.ilogarithm) t = std::pow(10.0f, t);
                    if (zoompending) {
                        zoompending = false;
                        const Window w{std::min(zoomfirst, t), std::max(zoomfirst, t)};
                        if (w.lo < w.hi) {
                            if (level < 5) ++level;
                            stack[level - 1] = w;
                            redraw = true;
                        }
                    } else if (key == 'X') {
                        zoompending = true;
                        zoomfirst = t;
                        mark(x, "X");
                    } else if (key == 'A') {
                        markhdr(0, 1, cmdfm.ndfl, "A", t, "A");
                        mark(x, "A");
                        std::fprintf(stderr, "Window Begin = %f \n", t);
                        band.win_start = t;
                        fitshown(band, tbegin);
                    } else if (key == 'F') {
                        // An end left of the start gives no window.
                        if (t > band.win_start) {
                            markhdr(0, 1, cmdfm.ndfl, "F", t, "FINI");
                            mark(x, "FINI");
                            std::fprintf(stderr, "Window End = %f \n", t);
                            band.win_len = static_cast<int>((t - band.win_start) / band.env_delta);
                            band.state = 1;
                            fitshown(band, tbegin);
                        }
                    } else if (key == 'D') {
                        std::fprintf(stderr, "This band will not be used \n");
                        band.state = -1;
                    } else {
                        setmsg("OUTPUT", 1503);
                        apcmsg(std::string(1, key));
                        drawmessage(&line);
                    }
                }
            }
            plhome();
            int e = 0;
            endframe(0, &e);
            if (e != 0) {
                outmsg();
                clrmsg();
            }
        }
    }
    plrest();
    cursoroff();
}

}  // namespace keb
