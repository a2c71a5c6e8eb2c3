#include "signal/spfiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/libwriters.h"
#include "datafile/read_engine.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/pl2d.h"
#include "graphics/plalpha.h"
#include "runtime/arrays.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "signal/sam.h"
#include "signal/spectral.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

enum Format { ASIS = 1, RLIM, AMPH, RL, IM, AM, PH, POWER };

// A base name whose files' names (the base and a suffix of `suffix`
// characters) are longer than a file name's room is refused whole (916
// naming the base), never cut to the name of another file.
bool basefits(const std::string& base, size_t suffix, int* nerr) {
    if (base.size() + suffix <= static_cast<size_t>(MCPFN)) return true;
    *nerr = 916;
    setmsg("ERROR", *nerr);
    apcmsg(base);
    return false;
}

// What a format word asks of WRITESP or PLOTSP.
struct Choice {
    int toamph, torlim, first, second;
    const char* suffix[2];
    const char* label[2];
};

Choice choice(int format) {
    switch (format) {
    case RLIM: return {0, 1, 1, 1, {".rl", ".im"}, {"Real Component", "Imag. Component"}};
    case AMPH: return {1, 0, 1, 1, {".am", ".ph"}, {"Amplitude", "Phase (radians)"}};
    case RL: return {0, 1, 1, 0, {".rl", ".na"}, {"Real Component", "NOT PLOTTED"}};
    case IM: return {0, 1, 0, 1, {".na", ".im"}, {"NOT PLOTTED", "Imag. Component"}};
    case AM: return {1, 0, 1, 0, {".am", ".na"}, {"Amplitude", "NOT PLOTTED"}};
    case PH: return {1, 0, 0, 1, {".na", ".ph"}, {"NOT PLOTTED", "Phase (radians)"}};
    case POWER: return {1, 0, 1, 0, {".po", ".na"}, {"Power", "NOT PLOTTED"}};
    default: return {0, 0, 1, 1, {"", ""}, {"", ""}};
    }
}

// A format word at the current token: its settings are stored through
// `apply`; POWER is stored too but refused with 1012. True when a word was
// taken.
template <class Apply>
bool lcformat(char* formatfield, Apply&& apply, int* nerr) {
    int k = 0;
    if (!lclist(kmsam.kspfmt[0], 9, cmsam.nspfmt, &k)) return false;
    if (k < 1) return true;
    setfield(formatfield, 9, fieldtext(kmsam.kspfmt[k - 1], 9));
    apply(choice(k));
    if (k == POWER) {
        *nerr = 1012;
        setmsg("ERROR", *nerr);
        apcmsg("POWER");
    }
    return true;
}

// Copies of file n's two components (the current file), converted as the
// switches and the file's type ask: the file in memory is never touched.
struct Components {
    std::vector<float> c1, c2;
    int type = 0;  // IFTYPE of the copies
};

Components components(int nlen, int ndx1, int ndx2, int toamph_, int torlim_) {
    Components c;
    const float* a = cmmem.kebmem[ndx1];
    const float* b = cmmem.kebmem[ndx2];
    c.c1.assign(a, a + nlen);
    c.c2.assign(b, b + nlen);
    c.type = *iftype;
    if (toamph_ && c.type == *irlim) {
        toamph(c.c1.data(), c.c2.data(), nlen, c.c1.data(), c.c2.data());
        c.type = *iamph;
    } else if (torlim_ && c.type == *iamph) {
        torlim(c.c1.data(), c.c2.data(), nlen, c.c1.data(), c.c2.data());
        c.type = *irlim;
    }
    return c;
}

// Writes samples 0 .. M of one component under the current header, its
// extremes and mean first.
void writecomponent(BesideFile& file, const std::string& name, const std::vector<float>& comp, int* nerr) {
    extrma(comp.data(), 1, *npts, depmin, depmax, depmen);
    writecurrent(file, name, comp.data(), comp.data(), nerr);
}

}  // namespace

// WRITESP reconciles memory with the workset and READSP replaces memory:
// both hold memory and the workset while they run.
const HoldWork spectralfilework{{{6, 4}, {6, 5}}};

void xwsp(int* nerr) {
    *nerr = 0;
    CmSam& s = cmsam;
    auto apply = [&](const Choice& c) {
        s.lwsptoamph = c.toamph, s.lwsptorlim = c.torlim, s.lwsp1 = c.first, s.lwsp2 = c.second;
        setfield(kmsam.kwspsuf[0], 9, c.suffix[0]);
        setfield(kmsam.kwspsuf[1], 9, c.suffix[1]);
    };
    while (lcmore(nerr)) {
        if (lcformat(kmsam.kwspfmt, apply, nerr)) {
            if (*nerr != 0) return;
        } else if (lckey("OVER$", 5)) {
            s.lwspover = 1;
        } else if (lcreconcile()) {
        } else if (lcdfl(kmsam.kwspfl, sizeof kmsam.kwspfl, &s.nwspfl)) {
            s.lwspover = 0;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    // The files are checked before the workset is touched and again as
    // they are after the reconciliation, since ROLLBACK and RECALLTRACE
    // bring back the files (and kinds of file) last committed.
    auto ready = [&] {
        vflist(nerr);
        if (*nerr == 0) vfspec(nerr);
        if (*nerr != 0) return false;
        if (!s.lwspover && s.nwspfl != cmdfm.ndfl) {
            *nerr = 1312;
            setmsg("ERROR", *nerr);
            apimsg(s.nwspfl);
            apimsg(cmdfm.ndfl);
            return false;
        }
        return true;
    };
    if (!ready()) return;
    alignFiles(nerr);
    if (*nerr != 0 || !ready()) return;
    const std::vector<std::string> names = listitems(kmsam.kwspfl, sizeof kmsam.kwspfl);
    const bool asis = fieldtext(kmsam.kwspfmt, 9) == "ASIS";
    auto basename = [&](int n) {
        return s.lwspover ? dflname(n) : (n <= static_cast<int>(names.size()) ? names[n - 1] : std::string());
    };
    // OVER writes each pair beside the file it was read from, even after a
    // CD: the name in memory taken against today's folder may be another
    // file's.
    auto basepath = [&](int n) { return s.lwspover ? readpath(n) : basename(n); };
    // Every name is checked whole before the first file is written: a base
    // too long for its suffix is refused, never cut to another file's name.
    size_t longest = 0;
    for (int k = 0; k < 2; ++k) longest = std::max(longest, fieldtext(kmsam.kwspsuf[k], 9).substr(0, 3).size());
    if (asis) longest = 3;
    for (int n = 1; n <= cmdfm.ndfl; ++n)
        if (!basefits(basename(n), longest, nerr)) return;
    for (int n = 1; n <= cmdfm.ndfl && *nerr == 0; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const Components c = components(nlen, ndx1, ndx2, s.lwsptoamph, s.lwsptorlim);
        const std::string base = basepath(n);
        std::string suffix[2] = {fieldtext(kmsam.kwspsuf[0], 9), fieldtext(kmsam.kwspsuf[1], 9)};
        if (asis) {
            suffix[0] = c.type == *irlim ? ".rl" : ".am";
            suffix[1] = c.type == *irlim ? ".im" : ".ph";
        }
        const int m = nlen / 2;
        *npts = m + 1;
        *b = 0.0f;
        *e = static_cast<float>(m) * *delta;
        *iftype = *ixy;
        // The pair replaces older files only together, when both are whole.
        BesideFile first, second;
        std::vector<BesideFile*> pair;
        if (s.lwsp1) {
            writecomponent(first, base + suffix[0].substr(0, 3), c.c1, nerr);
            pair.push_back(&first);
        }
        if (*nerr == 0 && s.lwsp2) {
            writecomponent(second, base + suffix[1].substr(0, 3), c.c2, nerr);
            pair.push_back(&second);
        }
        if (*nerr == 0) commitset(pair, nerr);
        // The header in memory stays as it was; so does the current one.
        int gerr = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &gerr);
    }
}

void xrsp(int* nerr) {
    *nerr = 0;
    CmSam& s = cmsam;
    char list[1002];
    setfield(list, sizeof list, "");
    int nnames = 0;
    while (lcmore(nerr)) {
        if (lckey("SPE#$", 5)) {
            s.lrspspe = 1, s.lrspamph = 1;
        } else if (lckey("AMPH#$", 6)) {
            s.lrspamph = 1, s.lrspspe = 0;
        } else if (lckey("RLIM#$", 6)) {
            s.lrspamph = 0, s.lrspspe = 0;
        } else if (lklog("TRUST#$", 7, &cmdfm.ltrust)) {
        } else if (lcdfl(list, sizeof list, &nnames)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    for (const std::string& name : listitems(list, sizeof list))
        if (!basefits(name, s.lrspspe ? 0 : 3, nerr)) return;
    const int readflag = cmdfm.nreadflag;
    if (cmdfm.nreadflag == 0) cmdfm.nreadflag = 1;
    setfield(kmsam.krspsuf[0], 9, s.lrspamph ? ".am" : ".rl");
    setfield(kmsam.krspsuf[1], 9, s.lrspamph ? ".ph" : ".im");
    const int type = s.lrspamph ? *iamph : *irlim;
    const std::string suffix[2] = {fieldtext(kmsam.krspsuf[0], 9), fieldtext(kmsam.krspsuf[1], 9)};

    const std::vector<std::string> names = listitems(list, sizeof list);
    if (names.empty()) {
        *nerr = 1301;
        setmsg("ERROR", *nerr);
        return;
    }
    // The files in memory stay aside until every spectrum is read; a
    // failure gives them back as they were, with the mirroring flag.
    HeldFiles held(false);
    setfield(kmdfm.kdfl, sizeof kmdfm.kdfl, "");
    std::memcpy(kmdfm.kdfl, list, sizeof list - 1);
    cmdfm.ndfl = static_cast<int>(names.size());
    auto filename = [&](int n, int c) {
        const std::string& name = names[n - 1];
        return s.lrspspe ? name : name + suffix[c].substr(0, 3);
    };
    auto fail = [&] {
        int cerr = 0;
        cleardfl(&cerr);
        held.settle(false);
        cmdfm.nreadflag = readflag;
    };

    // Headers: each as the first component's file gives it, made the
    // header of the full spectrum.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        const std::string fn = filename(n, 0);
        int nlen = 0, ndxh = 0, ndx1 = 0, ndx2 = 0;
        Ndsndx[n] = 1;
        rdkeb(n, fn.c_str(), static_cast<int>(fn.size()) + 1, 0, 0, &nlen, &ndxh, &ndx1, &ndx2, nerr);
        if (*nerr == 0 && *npts < 2) {
            // No frequency besides zero: no spectrum to rebuild.
            *nerr = 1320;
            setmsg("ERROR", *nerr);
            apcmsg(fn);
        }
        if (*nerr != 0) return fail();
        if (*nevid == cmhdr.nundef || *norid == cmhdr.nundef) cmdfm.nreadflag = 2;
        const int m = *npts - 1;
        *npts = 2 * m;
        *b = 0.0f;
        *e = static_cast<float>(m) * *delta;
        *iftype = type;
        putfil(n, nerr);
        if (*nerr != 0) return fail();
    }

    // Samples: the first M + 1 of each component, mirrored into the upper
    // half (the second component negated there).
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return fail();
        const int total = *npts, m = total / 2;
        Nlndta[n] = total;
        Ncomp[n] = 2;
        float* comp[2] = {};
        for (int c = 1; c <= 2 && *nerr == 0; ++c) comp[c - 1] = allamb(&cmmem, total, &Ndxdta(n, c), nerr);
        if (*nerr != 0) return fail();
        for (int c = 0; c < (s.lrspspe ? 1 : 2); ++c) {
            const std::string fn = filename(n, c);
            int handle = 1;
            zopen(&handle, fn.c_str(), static_cast<int>(fn.size()) + 1, "RODATA", 6, nerr);
            if (*nerr != 0) return fail();
            zrabs(handle, comp[c], m + 1, KEBHDRWORDS, nerr);
            int cerr = 0;
            zclose(handle, &cerr);
            if (*nerr != 0) {
                // Fewer samples than the first file's header announced.
                setmsg("ERROR", *nerr);
                apcmsg(fn);
                return fail();
            }
            swapwords(comp[c], static_cast<size_t>(m + 1));
            const float sign = c == 0 ? 1.0f : -1.0f;
            for (int k = 1; k < m; ++k) comp[c][total - k] = sign * comp[c][k];
        }
        if (s.lrspspe) {
            // A power spectrum: amplitudes, no phase.
            for (int k = 0; k < total; ++k) comp[0][k] = std::sqrt(comp[0][k]);
            extrma(comp[0], 1, total, depmin, depmax, depmen);
        }
        putfil(n, nerr);
        if (*nerr != 0) return fail();
    }
    held.settle(false);
    cmdfm.nfilesFirst = 0;
    cmdfm.lread = 1;
    kebToTrevak(1, 0, 1, nerr);
    cmdfm.lread = 0;
}

void xpsp(int* nerr) {
    *nerr = 0;
    CmSam& s = cmsam;
    CmGem& g = cmgem;
    auto apply = [&](const Choice& c) {
        s.lpsptoamph = c.toamph, s.lpsptorlim = c.torlim, s.lpsp1 = c.first, s.lpsp2 = c.second;
        setfield(kmsam.kpsplab[0], 17, c.label[0]);
        setfield(kmsam.kpsplab[1], 17, c.label[1]);
    };
    while (lcmore(nerr)) {
        if (lcformat(kmsam.kpspfmt, apply, nerr)) {
            if (*nerr != 0) return;
        } else if (lckey("LINLIN$", 7)) {
            s.ipspxscal = g.ilinear, s.ipspyscal = g.ilinear;
        } else if (lckey("LINLOG$", 7)) {
            s.ipspxscal = g.ilinear, s.ipspyscal = g.ilogarithm;
        } else if (lckey("LOGLIN$", 7)) {
            s.ipspxscal = g.ilogarithm, s.ipspyscal = g.ilinear;
        } else if (lckey("LOGLOG$", 7)) {
            s.ipspxscal = g.ilogarithm, s.ipspyscal = g.ilogarithm;
        } else if (lckey("XLIN$", 5)) {
            s.ipspxscal = g.ilinear;
        } else if (lckey("XLOG$", 5)) {
            s.ipspxscal = g.ilogarithm;
        } else if (lckey("YLIN$", 5)) {
            s.ipspyscal = g.ilinear;
        } else if (lckey("YLOG$", 5)) {
            s.ipspyscal = g.ilogarithm;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr == 0) vfspec(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    plsave();
    const int autoframe = g.autoframe;
    g.autoframe = 0;
    g.xeven = 1;
    g.yeven = 0;
    g.ylabon = 1;
    g.xlabon = 1;
    setfield(kmgem.kxlab, MTITLE, "Frequency (Hz)");
    g.nxlab = 14;
    int active = 0;
    getstatus("ACTIVE", &active);
    bool waiting = lwaitfr && active && pagepromptsallowed();
    const bool asis = fieldtext(kmsam.kpspfmt, 9) == "ASIS";
    bool stop = false;
    for (int n = 1; n <= cmdfm.ndfl && !stop && *nerr == 0; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) break;
        if (asis) {
            // As the file is: its own type names the components.
            const bool rlim = *iftype == *irlim;
            setfield(kmsam.kpsplab[0], 17, rlim ? "REAL COMPONENT" : "AMPLITUDE");
            setfield(kmsam.kpsplab[1], 17, rlim ? "IMAGINARY CMP." : "PHASE (RADIANS)");
            s.lpsptorlim = rlim ? 1 : 0;
            s.lpsptoamph = rlim ? 0 : 1;
        }
        const Components c = components(nlen, ndx1, ndx2, s.lpsptoamph, s.lpsptorlim);
        const int m = *npts / 2;
        g.xeven0 = g.xevenstep = *delta;
        if (plothooks.getxlm) plothooks.getxlm(&g.xfixed, &g.xfixlo, &g.xfixhi);
        else g.xfixed = 0;
        if (plothooks.getylm) plothooks.getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
        else g.yfixed = 0;
        const int want[2] = {s.lpsp1, s.lpsp2};
        const std::vector<float>* comp[2] = {&c.c1, &c.c2};
        for (int k = 0; k < 2 && *nerr == 0 && !stop; ++k) {
            if (!want[k]) continue;
            const bool phase = k == 1 && s.lpsptoamph;
            g.ixscal = phase ? g.ilinear : s.ipspxscal;
            g.iyscal = phase ? g.ilinear : s.ipspyscal;
            const std::string label = fieldtext(kmsam.kpsplab[k], 17);
            setfield(kmgem.kylab, MTITLE, label);
            g.nylab = static_cast<int>(label.size());
            if (autoframe) {
                beginframe(0, nerr);
                if (*nerr != 0) break;
                getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
            }
            // Ending a frame turns the automatic frames on again.
            g.autoframe = 0;
            // Frequencies DELTA .. (M - 1) DELTA: neither zero nor Nyquist.
            const float* y = comp[k]->data() + 1;
            pl2d(y, y, m - 1, 1, 1, nerr);
            if (*nerr != 0) break;
            if (plothooks.dispid) plothooks.dispid(n);
            plhome();
            if (autoframe) {
                endframe(0, nerr);
                if (*nerr != 0) break;
            }
            const bool last = n == cmdfm.ndfl && (k == 1 || !s.lpsp2);
            if (waiting && (!last || lwaitlast)) {
                char reply[129] = {};
                zgpmsg("Waiting$", 8, reply, sizeof reply);
                const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(reply[0])));
                if (key == 'K') stop = true;
                if (key == 'G') waiting = false;
            }
        }
    }
    plrest();
}

}  // namespace keb
