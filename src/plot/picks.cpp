#include "plot/picks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "plot/picker.h"
#include "plot/pickfiles.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmEam cmeam;
KmEam kmeam;

namespace {

// The picker's constants and the naming of the lines of the alphanumeric
// pick file, not the pick files.
const HoldSettings eamheld{9, 0, {settingsspan(cmeam, &CmEam::c1, &CmEam::lhpfop), settingsof(cmeam.lapfstd)}};

// The pick files, open or not, and the lines being built for them (the
// commands that open a file put its name back themselves when they fail).
const NotSettings eamstate{{settingsspan(cmeam, &CmEam::lhpfop, &CmEam::lapfstd), settingsfrom(cmeam, &CmEam::lapfdate),
                            settingsof(kmeam)}};
}  // namespace

void inieam() {
    // Files left open (INITIALIZE) are ended and closed before the
    // settings start afresh; their errors have been reported by QUIT's
    // path or are of no use here.
    int nerr = 0;
    chpf(&nerr);
    capf(&nerr);

    cmeam = CmEam{};
    kmeam = KmEam{};
    cmeam.c1 = 0.985f;
    cmeam.c2 = 3.0f;
    cmeam.c3 = 0.6f;
    cmeam.c4 = 0.03f;
    cmeam.c5 = 5.0f;
    cmeam.c6 = 0.0039f;
    cmeam.c7 = 100.0f;
    cmeam.c8 = -0.1f;
    cmeam.i3 = 3;
    cmeam.i4 = 40;
    cmeam.i6 = 3;
    cmeam.d5 = 2.0f;
    cmeam.d8 = 3.0f;
    cmeam.d9 = 1.0f;
    cmeam.lvalidat = 1;
    setfield(kmeam.khpfname, MEAMNAME + 1, "HPF");
    setfield(kmeam.khcsta, 9, "");
    setfield(kmeam.khcp, 9, "");
    setfield(kmeam.khcs, 9, "");
    setfield(kmeam.kapfname, MEAMNAME + 1, "APF");
    cmeam.lapfstd = 1;
    cmeam.lapfdate = 1;
    setfield(kmeam.kpkid, 9, "");
    setfield(kmeam.kpksrc, 9, "");
    setfield(kmeam.kpkqual, 9, "");

    runtimehooks.capf = capf;
    runtimehooks.chpf = chpf;
}

void xeamc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    case 1: xohpf(nerr); return;
    case 2: chpf(nerr); return;
    case 3: xwhpf(nerr); return;
    case 4: xoapf(nerr); return;
    case 5: capf(nerr); return;
    case 6: xapk(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XEAMC");
        return;
    }
}

namespace {

bool apkoptions(int* nerr) {
    static const struct {
        const char* key;
        float* value;
    } reals[] = {{"C1$", &cmeam.c1}, {"C2$", &cmeam.c2}, {"C3$", &cmeam.c3}, {"C4$", &cmeam.c4},
                 {"C5$", &cmeam.c5}, {"C6$", &cmeam.c6}, {"C7$", &cmeam.c7}, {"C8$", &cmeam.c8},
                 {"D5$", &cmeam.d5}, {"D8$", &cmeam.d8}, {"D9$", &cmeam.d9}};
    static const struct {
        const char* key;
        int* value;
    } ints[] = {{"I3$", &cmeam.i3}, {"I4$", &cmeam.i4}, {"I6$", &cmeam.i6}};
    *nerr = 0;
    while (lcmore(nerr)) {
        bool taken = false;
        for (const auto& r : reals)
            if (!taken && lkreal(r.key, 3, r.value)) taken = true;
        for (const auto& i : ints)
            if (!taken && lkint(i.key, 3, i.value)) taken = true;
        int ignored = 0;
        if (!taken && lkint("I7$", 3, &ignored)) taken = true;  // accepted, no effect
        if (!taken && lklog("VALIDAT$", 8, &cmeam.lvalidat)) taken = true;
        if (!taken) illegaloption();
    }
    return *nerr == 0;
}

}  // namespace

void xapk(int* nerr) {
    if (!apkoptions(nerr)) return;
    vflist(nerr);
    if (*nerr == 0) vfeven(nerr);
    if (*nerr != 0) return;

    std::vector<std::string> unpicked, overc7;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float* y = cmmem.kebmem[ndx1];
        const double dt = *delta;
        int k = 0;
        bool c7blocked = false;
        // A file without a positive, finite sample interval has no times to
        // pick at.
        if (dt > 0.0 && std::isfinite(dt)) pkdet(y, nlen, dt, 1, &k, &c7blocked);
        if (k < 1) {
            unpicked.push_back(dflname(n));
            if (c7blocked) overc7.push_back(dflname(n));
            continue;
        }
        int iend = 0;
        if (cmeam.lvalidat) {
            char kie = ' ', kdir = ' ', kqual = ' ';
            pkchar(y, nlen, dt, k, &kie, &kdir, &kqual);
            const char desc[5] = {kie, 'P', kdir, kqual, '\0'};
            setfield(kmeam.khcp, 9, desc);
            pkeval(y, nlen, dt, k, &iend);
        } else {
            // No description: the card's descriptor stays blank rather
            // than showing the undefined text cut to its four columns.
            setfield(kmeam.khcp, 9, "");
        }
        const char* const onsetid = cmeam.lvalidat ? kmeam.khcp : "-12345";
        *a = *b + static_cast<float>(k - 1) * *delta;
        setfield(ka, 9, std::string(onsetid, strnlen(onsetid, 8)));
        if (iend > 0) *f = *a + *delta * static_cast<float>(iend);
        // Without the search for the end an F of an earlier onset would
        // stand beside this one as if it ended it.
        else if (!cmeam.lvalidat) *f = cmhdr.fundef;

        // The phase card, which dates the onset: a file without a
        // reference date and time has none, nor an onset too far from it
        // to be dated.
        if (ldttm(nzdttm) && offsetfits(*a)) {
            setcardtime(*a);
            cmeam.lhcp = 1;
            cmeam.lhcs = 0;
            cmeam.lhcamp = 0;
            cmeam.lhcf = iend > 0;
            if (iend > 0) cmeam.hcdur = *f - *a;
            setfield(kmeam.khcsta, 9, std::string(kstnm, strnlen(kstnm, 8)));
            char card[MHPFCARD];
            whpf1(card, MHPFCARD);
            setmsg("OUTPUT", 99);
            apcmsg(card, MHPFCARD);
            outmsg();
            clrmsg();
            writecard(card);
        }

        // The pick lines: the onset and, when found, the end.
        if (cmeam.lapfop) {
            setfield(kmeam.kpkid, 9, std::string(onsetid, strnlen(onsetid, 8)));
            setfield(kmeam.kpksrc, 9, "A");
            setfield(kmeam.kpkqual, 9, "");
            cmeam.apftime = *a;
            cmeam.pkamp = y[k - 1];
            wapf();
            if (iend > 0) {
                setfield(kmeam.kpkid, 9, "F");
                cmeam.apftime = *f;
                wapf();
            }
        }
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
    if (!unpicked.empty()) {
        setmsg("WARNING", 1910);
        for (const std::string& name : unpicked) apcmsg(name);
        // Where a trigger came but the running mean of the filtered trace
        // was above C7, the trace's amplitudes (raw counts, say) are too
        // large for the defaults: say so rather than leave it unexplained.
        if (!overc7.empty()) {
            char c7[32];
            std::snprintf(c7, sizeof c7, "%g", static_cast<double>(cmeam.c7));
            aplmsg(std::string("The running mean of the filtered trace exceeded C7 (") + c7 + ") at a trigger in:");
            for (const std::string& name : overc7) apcmsg(name);
            aplmsg("The defaults assume amplitudes of order 1: scale the trace (DIV) or raise C7.");
        }
        outmsg();
        clrmsg();
    }
}

}  // namespace keb
