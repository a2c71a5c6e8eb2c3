#include "graphics/gcm.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "cmdline/cmdstack.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "graphics/gdm.h"
#include "graphics/kgf.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MNAMES = 4;    // device names one BEGINDEVICES takes
constexpr int MDEVNAME = 9;  // their fields: 8 characters and a NUL

}  // namespace

void xgcmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    case 1: xbegindevices(nerr); return;
    case 2: xenddevices(nerr); return;
    case 3:
        // ERASE takes no words.
        while (lcmore(nerr)) illegaloption();
        if (*nerr == 0) erase(nerr);
        return;
    case 4: xvspac(nerr); return;
    case 5: xkgf(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XGCMC");
        return;
    }
}

void xbegindevices(int* nerr) {
    *nerr = 0;
    char names[MNAMES][MDEVNAME];
    for (auto& n : names) setfield(n, MDEVNAME, "");
    int count = 0;
    while (lcmore(nerr)) {
        // From the fifth name on, each replaces the fourth.
        const int slot = count < MNAMES ? count : MNAMES - 1;
        char word[MDEVNAME];
        int nchar = 0;
        lcchar(MDEVNAME - 1, word, MDEVNAME, &nchar);
        modcase(1, word, MDEVNAME - 1, names[slot]);
        names[slot][MDEVNAME - 1] = '\0';
        if (count < MNAMES) ++count;
    }
    if (*nerr != 0) return;
    if (count == 0) {
        *nerr = 1001;
        sctok(1);
        cfmt("NO DEVICE NAME:$", 16);
        return;
    }
    begindevices(names[0], MDEVNAME, count, nerr);
    calvspace();
}

void xenddevices(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("ALL#$", 5)) {
            endgraphics(nerr);
        } else {
            char word[MDEVNAME];
            int nchar = 0;
            lcchar(MDEVNAME - 1, word, MDEVNAME, &nchar);
            enddevice(word, MDEVNAME, nerr);
        }
        if (*nerr != 0) return;
    }
}

void xvspac(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("FULL$", 5)) {
            int full = 0;
            float old = 0.0f;
            getvspacetype(&full, &old);
            setvspacetype(1, old);
        } else if (optisnum(cmcom.itok)) {
            const float ratio = Flnum(cmcom.itok);
            // A ratio of zero or less would leave a view space without
            // height.
            if (!(ratio > 0.0f)) {
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                showrange(1e-30, static_cast<double>(FLT_MAX), 12);
                cresp();
                continue;
            }
            ++cmcom.itok;
            setvspacetype(0, ratio);
        } else {
            illegaloption();
        }
    }
    calvspace();
}

void xkgf(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        char text[MKGFNAME];
        int nchar = 0;
        int number = 0;
        float value = 0.0f;
        // A prefix or directory too long is refused whole (916, pending),
        // and the one in force stays (the dispatch puts back what a
        // refused line set).
        if (lkname("PREFIX$", 7, MKGFNAME - 1, text, MKGFNAME, &nchar) ||
            lkname("ID$", 3, MKGFNAME - 1, text, MKGFNAME, &nchar)) {
            text[nchar] = '\0';
            setkgfprefix(text);
        } else if (lkint("NUMBER$", 7, &number) || lkint("FRAME$", 6, &number)) {
            setkgfnumber(number);
        } else if (lkname("DIRECTO$", 8, MKGFNAME - 1, text, MKGFNAME, &nchar)) {
            // CURRENT (typed in capitals or small letters, as LOADCTABLE
            // takes it) is the working directory.
            if (std::strncmp(text, "CURRENT", 7) == 0 || std::strncmp(text, "current", 7) == 0) setkgfdir(" ", 2);
            else setkgfdir(text, MKGFNAME);
        } else if (lckey("SIZE$", 5)) {
            if (lckey("NORMAL$", 7)) {
                setkgfsize("NORMAL", 0.0);
            } else if (lkrrc("FIXED$", 6, 1e-30, FLT_MAX, &value)) {
                setkgfsize("FIXED", value);
            } else if (lkrrc("SCALED$", 7, 1e-30, FLT_MAX, &value)) {
                setkgfsize("SCALED", value);
            } else {
                // The display points at SIZE, so that a correction gives
                // the whole option again.
                ictok(-1);
                cfmt("ILLEGAL SIZE OPTION:$", 21);
                cresp();
            }
        } else if (lklog("OVER#WRITE$", 11, &cmgd2.overwrite)) {
        } else {
            illegaloption();
        }
    }
}

}  // namespace keb
