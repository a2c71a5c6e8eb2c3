#include "datafile/outnames.h"
#include "datafile/writetable.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "datafile/readtable.h"
#include "datafile/write.h"
#include "runtime/beside.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {


bool beginswith(std::string_view word, std::string_view key) { return word.substr(0, key.size()) == key; }

// The digits after the point with which the time column of `count`
// samples tells each sample from the next: the usual 6 where they do, more
// where the times are large beside DELTA (a day at 200 Hz), so that a
// printed time lies within a quarter of DELTA of the sample's time.
int timedigits(int count) {
    const double step = std::fabs(static_cast<double>(*delta));
    if (count < 2 || !(step > 0.0) || !std::isfinite(step)) return 6;
    const double largest = std::max(std::fabs(sampletime(*b, 0, *delta)), std::fabs(sampletime(*b, count - 1, *delta)));
    if (!std::isfinite(largest) || largest == 0.0) return 6;
    for (int digits = 6; digits < 16; ++digits) {
        // The exponent the largest time is printed with at these digits.
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", digits, largest);
        const char* e = std::strchr(text, 'e');
        const int exponent = e != nullptr ? std::atoi(e + 1) : 0;
        if (std::pow(10.0, exponent - digits) <= step / 2.0) return digits;
    }
    return 16;
}

// Writes the lines of the current file (its components at c1 and c2, c2
// null for a one-component file; count samples, never more than the file
// holds) to fp; n is the file's number.
void writelines(FILE* fp, int n, const float* c1, const float* c2, int count) {
    const int type = *iftype;
    const bool two = c2 != nullptr;
    if (cmdfm.liftype) {
        const char* kind = nullptr;
        if (type == *itime) kind = "Time Series";
        else if (type == *irlim) kind = "Spectral:  real/imaginary";
        else if (type == *iamph) kind = "Spectral:  amplitude/phase";
        else if (type == *ixy) kind = "XY file";
        else if (type == *ixyz) kind = "XYZ file";
        else kind = two ? "No datatype specified: treated as XY data" : "No datatype specified:  treated as Time Series";
        std::fprintf(fp, "%s\n", kind);
    }
    if (cmdfm.lheader) {
        if (*leven) std::fprintf(fp, "Begin time: %f ;  Delta time: %f\n", static_cast<double>(*b), static_cast<double>(*delta));
        else std::fputs("Unevenly spaced data.\n", fp);
    }

    // The columns of a line: t the time, 1 and 2 the components.
    enum Layout { NONE, C1, T_C1, C1_C2, C1_T, T_C1_C2 };
    Layout layout = NONE;
    const bool spectral_or_xyz = type == *irlim || type == *iamph || type == *ixyz;
    if (cmdfm.lheader) {
        layout = (*leven && type == *itime) ? C1 : (two ? C1_C2 : C1);
    } else if (*leven) {
        if (type == *itime) layout = T_C1;
        else if (type == *ixy) layout = two ? C1_C2 : C1_T;  // one component: its X values are the times
        else if (spectral_or_xyz) layout = two ? T_C1_C2 : T_C1;
    } else {
        if (type == *itime || type == *ixy) layout = two ? C1_C2 : C1;
        else if (spectral_or_xyz) layout = two ? T_C1_C2 : T_C1;
    }
    const bool timed = layout == T_C1 || layout == C1_T || layout == T_C1_C2;
    if (layout == NONE || (timed && (*b == cmhdr.fundef || *delta == cmhdr.fundef))) {
        setmsg("WARNING", 1393);
        apimsg(n);
        outmsg();
        clrmsg();
        if (layout == NONE) return;
    }

    // Each sample's time is B + i DELTA in double precision.
    const int digits = timed ? timedigits(count) : 6;
    const int width = digits + 7;
    char line[160];
    for (int i = 0; i < count; ++i) {
        const double t = sampletime(*b, i, *delta);
        const double v1 = c1[i];
        int len = 0;
        switch (layout) {
            case C1: len = std::snprintf(line, sizeof line, "%0 13.6e\n", v1); break;
            case T_C1: len = std::snprintf(line, sizeof line, "%0 *.*e\t%0 13.6e\n", width, digits, t, v1); break;
            case C1_T: len = std::snprintf(line, sizeof line, "%0 13.6e\t%0 *.*e\n", v1, width, digits, t); break;
            case C1_C2:
                len = std::snprintf(line, sizeof line, "%0 13.6e\t%0 13.6e\n", v1, static_cast<double>(c2[i]));
                break;
            case T_C1_C2:
                len = std::snprintf(line, sizeof line, "%0 *.*e\t%0 13.6e\t%0 13.6e\n", width, digits, t, v1,
                                    static_cast<double>(c2[i]));
                break;
            case NONE: break;
        }
        std::fwrite(line, 1, static_cast<size_t>(len), fp);
    }
}

}  // namespace

void xwtab(int* nerr) {
    *nerr = 0;
    cmdfm.nwfl = 0;
    bool generated = false;

    while (lcmore(nerr)) {
        char text[MCPFN + 1];
        int nc = 0;
        // The directory leaves room for the "/" put after it, which joins
        // it to each name.
        if (lkname("DIR#$", 5, MCPFN - 1, text, sizeof text, &nc)) {
            std::string dir(text, static_cast<size_t>(nc));
            if (beginswith(dir, "CURRENT") || beginswith(dir, "current")) dir.clear();
            else if (!dir.empty() && dir.back() != '/') dir += '/';
            setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, dir);
        } else if (lklog("&IFTYPE$", 8, &cmdfm.liftype)) {
        } else if (lklog("&HEADER$", 8, &cmdfm.lheader)) {
        } else if (lcreconcile()) {
        } else if (lckeyExact("KSTCMP#$", 8)) {
            gennames("KSTCMP ", 7, kmdfm.kwfl, MDFLNAMES + 1, cmdfm.ndfl, nerr);
            if (*nerr != 0) return;
            cmdfm.nwfl = cmdfm.ndfl;
            generated = false;
        } else if (lcderivednames(nerr)) {
            if (*nerr != 0) return;
            generated = true;
        } else if (lcdfl(kmdfm.kwfl, LISTSIZE, &cmdfm.nwfl)) {
            cmdfm.lovrrq = 0;
            generated = false;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    checkwritelist(nerr);
    if (*nerr != 0) return;

    const std::vector<std::string> names = listitems(kmdfm.kwfl, LISTSIZE);
    if (cmdfm.lechof && generated) printnames(names);
    const std::string wrdir = fieldtext(kmdfm.kwrdir, sizeof kmdfm.kwrdir);

    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const std::string name = n <= static_cast<int>(names.size()) ? names[static_cast<size_t>(n - 1)] : "";
        if (cmdfm.lovrrq && !*lovrok) {
            *nerr = 1303;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
        // Into the write directory when one is set, else as named.
        std::string path = name;
        if (!wrdir.empty()) {
            const size_t slash = name.rfind('/');
            path = wrdir + (slash == std::string::npos ? name : name.substr(slash + 1));
        }
        BesideFile file;
        if (!file.open(path, nerr)) return;
        FILE* fp = file.stream();
        const float* c1 = cmmem.kebmem[ndx1];
        const float* c2 = Ncomp[n] >= 2 ? cmmem.kebmem[ndx2] : nullptr;
        writelines(fp, n, c1, c2, *npts < nlen ? *npts : nlen);
        if (!file.commit(nerr)) return;
    }
}

}  // namespace keb
