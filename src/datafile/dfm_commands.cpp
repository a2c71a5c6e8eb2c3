#include "datafile/dfm_commands.h"

#include <cstring>
#include <string>

#include "runtime/exm.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecmds.h"
#include "datafile/hdredit.h"
#include "datafile/listhdr.h"
#include "datafile/read_engine.h"
#include "datafile/readtable.h"
#include "datafile/synch.h"
#include "datafile/write.h"
#include "datafile/writetable.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// The MORE keyword of the reading commands: consumed always, effective
// only when files are in memory.
bool more_option(const char* keyword, int len, int* lmore) {
    if (!lckey(keyword, len)) return false;
    if (cmdfm.ndfl > 0) *lmore = 1;
    return true;
}

// The options of READHDR and READVDF: MORE, DIR, the reconciliation mode
// and the file list.
void list_options(char* list, int* nnames, int* lmore, int* nerr) {
    setfield(list, MDFLLIST, "");
    while (lcmore(nerr)) {
        if (more_option("MORE#$", 6, lmore)) {
        } else if (lkreaddir()) {
        } else if (lcreconcile()) {
        } else if (lcdfl(list, MDFLLIST, nnames)) {
        } else {
            illegaloption();
        }
    }
}

// The mirroring flags as a reading command found them, given back when
// its read leaves memory as it was.
class KeptFlags {
public:
    KeptFlags() : readflag_(cmdfm.nreadflag), first_(cmdfm.nfilesFirst) {}
    void restore() const {
        cmdfm.nreadflag = readflag_;
        cmdfm.nfilesFirst = first_;
    }

private:
    int readflag_, first_;
};

// Mirrors memory into the workset with `lread` set while it runs.
void mirror(int ldelete, int lcommit, int* nerr) {
    cmdfm.lread = 1;
    kebToTrevak(ldelete, 0, lcommit, nerr);
    cmdfm.lread = 0;
}

}  // namespace

int lcreconcile() {
    if (lckeyExact("COMMIT$", 7)) cmdfm.icomORroll = 0;
    else if (lckeyExact("RECALLTRACE$", 12)) cmdfm.icomORroll = 1;
    else if (lckeyExact("RECALL$", 7)) cmdfm.icomORroll = 1;
    else if (lckeyExact("ROLLBACK$", 9)) cmdfm.icomORroll = 2;
    else return 0;
    return 1;
}

int lkreaddir() {
    char text[MCPFN + 1];
    int nchar = 0;
    if (!lkname("DIR#$", 5, MCPFN - 1, text, sizeof text, &nchar)) return 0;
    if (nchar <= 0) return 1;
    std::string dir(text, static_cast<size_t>(nchar));
    if (dir.compare(0, 7, "CURRENT") == 0 || dir.compare(0, 7, "current") == 0) {
        setfield(kmdfm.krddir, sizeof kmdfm.krddir, "");
    } else {
        if (dir.back() != '/') dir += '/';
        setfield(kmdfm.krddir, sizeof kmdfm.krddir, dir);
    }
    return 1;
}

// The commands of the module that may reconcile memory with the workset or
// replace memory: READ, WRITE, CONVERT, READHDR, WRITEHDR, READTABLE,
// DATAGEN, READVDF, WRITEVDF, WRITETABLE and DELETECHANNEL hold memory and
// the workset while they run (runtime/heldsettings.h).
const HoldWork datafilework{{{2, 1}, {2, 3}, {2, 4}, {2, 9}, {2, 10}, {2, 13}, {2, 15}, {2, 16}, {2, 17}, {2, 21}, {2, 27}}};

void xdfmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xr(nerr); break;
        case 2: xrerr(nerr); break;
        case 3: xw(0, nerr); break;
        case 4: xconv(nerr); break;
        case 5: xcrtw(&cmdfm.lcut, kmdfm.kcut[0], 9, cmdfm.ocut, nerr); break;
        case 6: xcuter(nerr); break;
        case 7: xlh(nerr); break;
        case 8: xch(nerr); break;
        case 9: xrh(nerr); break;
        case 10: xwh(nerr); break;
        case 11: xsynch(nerr); break;
        case 12: xwild(nerr); break;
        case 13: xrtab(0, nerr); break;
        case 14: xcopyhdr(nerr); break;
        case 15: xdatagen(nerr); break;
        case 16: xrvdf(nerr); break;
        case 17: xw(1, nerr); break;
        case 19: xHeaderWindow(nerr); break;
        case 21: xwtab(nerr); break;
        case 27: xdeletechannel(nerr); break;
        default:
            // Index 22 has no command; the other commands of the module
            // are added here as they are built.
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XDFMC");
            break;
    }
}

void xr(int* nerr) {
    *nerr = 0;
    ftype = 0;
    int lmore = 0;
    char list[MDFLLIST];
    setfield(list, MDFLLIST, "");
    int nnames = 0;

    while (lcmore(nerr)) {
        int on = 0;
        if (more_option("MORE #$", 7, &lmore)) {
        } else if (lckey("ALPHA #$", 8)) {
            ftype = 1;
        } else if (lckey("XDR #$", 6)) {
            ftype = 2;
        } else if (lckey("SEGY #$", 7)) {
            ftype = 3;
        } else if (lckey("IB #$", 5)) {
            cmdfm.iztype = 9;
        } else if (lckey("IO #$", 5)) {
            cmdfm.iztype = 11;
        } else if (lklog("TRUST#$", 7, &cmdfm.ltrust)) {
        } else if (lkreaddir()) {
        } else if (lcreconcile()) {
        } else if (lklog("SCALE$", 6, &on)) {
            cmdfm.lscale = on;
            if (on) {
                setmsg("WARNING", 2119);
                outmsg();
                clrmsg();
            }
        } else if (lcdfl(list, MDFLLIST, &nnames)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) {
        ftype = 0;
        return;
    }

    const KeptFlags flags;
    if (!lmore) {
        cmdfm.nreadflag = HIGH;
    } else if (cmdfm.ndfl + nnames > MDFL) {
        char line[80];
        setmsg("OUTPUT", 99);
        std::snprintf(line, sizeof line, "There are already %3d files in keb memory.", cmdfm.ndfl);
        apcmsg(line);
        std::snprintf(line, sizeof line, "Attempted to read %3d more files.", nnames);
        aplmsg(line);
        aplmsg("No files read in.");
        outmsg();
        clrmsg();
        *nerr = 6010;
        setmsg("ERROR", *nerr);
        ftype = 0;
        return;
    }
    if (lmore && readbound.files > 0 && cmdfm.ndfl >= readbound.files) {
        // Whatever it reads, a read of more leaves more files than the
        // command can take: refused before memory is aligned with the
        // workset (a roll-back would replace the files it holds).
        *nerr = readbound.error;
        setmsg("ERROR", *nerr);
        ftype = 0;
        return;
    }
    if (lmore) {
        // Memory and the workset are reconciled before the read; a read
        // that then fails gives both back, as every command that may
        // reconcile does.
        alignFiles(nerr);
        if (*nerr != 0) {
            ftype = 0;
            return;
        }
    }
    setFirstNewFile(lmore, nerr);
    if (*nerr != 0) {
        ftype = 0;
        return;
    }

    // The extrema the readers take stay known to the mirroring.
    ExtremaNotes notes;
    int rerr = 0;
    readfl(1, lmore, 0, kmdfm.krddir, sizeof kmdfm.krddir, list, MDFLLIST, nnames, &rerr);
    if (readkeptmemory()) {
        // Memory is as it was: so are the workset and the mirroring flags.
        flags.restore();
        ftype = 0;
        *nerr = rerr;
        return;
    }
    cmdfm.nreadflag = (!cmdfm.ltrust || cmdfm.nreadflag == LOW) ? LOW : HIGH;

    // The files read before a failure are mirrored all the same; a failed
    // read stays the command's error unless the mirroring fails too.
    SavedMessage reader;
    int merr = 0;
    mirror(!lmore, 1, &merr);
    ftype = 0;
    if (merr != 0) {
        if (rerr != 0) {
            SavedMessage mirrored;
            reader.restore();
            outmsg();
            mirrored.restore();
        }
        *nerr = merr;
        return;
    }
    if (rerr != 0) reader.restore();
    *nerr = rerr;
}

void xrerr(int* nerr) {
    *nerr = 0;
    const char* modes = kmexm.kerrmodes[0];
    const int nmodes = cmexm.nerrmodes;
    while (lcmore(nerr)) {
        int k = 0;
        if (lklist("BADFILE$", 8, modes, 9, nmodes, &k)) {
            if (k > 0) setfield(kmdfm.kecbdf, 9, fieldtext(kmexm.kerrmodes[k - 1], 9));
        } else if (lklist("NOFILES$", 8, modes, 9, nmodes, &k)) {
            if (k > 0) setfield(kmexm.knofilesmode, 9, fieldtext(kmexm.kerrmodes[k - 1], 9));
        } else if (lklist("MEMORY$", 7, modes, 9, nmodes, &k)) {
            if (k > 0) setfield(kmdfm.kecmem, 9, fieldtext(kmexm.kerrmodes[k - 1], 9));
        } else {
            illegaloption();
        }
    }
}

void xrh(int* nerr) {
    *nerr = 0;
    int lmore = 0;
    char list[MDFLLIST];
    int nnames = 0;
    list_options(list, &nnames, &lmore, nerr);
    if (*nerr != 0) return;

    const KeptFlags flags;
    if (lmore) alignFiles(nerr);
    if (*nerr != 0) return;
    if (!lmore || cmdfm.nreadflag == 0) cmdfm.nreadflag = HIGH;
    setFirstNewFile(lmore, nerr);
    if (*nerr != 0) return;
    readfl(0, lmore, 0, kmdfm.krddir, sizeof kmdfm.krddir, list, MDFLLIST, nnames, nerr);
    if (readkeptmemory()) flags.restore();
    if (*nerr != 0) return;
    if (!cmdfm.ltrust) cmdfm.nreadflag = LOW;
    mirror(!lmore, lmore, nerr);
}

void xrvdf(int* nerr) {
    *nerr = 0;
    ftype = 0;
    int lmore = 0;
    char list[MDFLLIST];
    int nnames = 0;
    list_options(list, &nnames, &lmore, nerr);
    if (*nerr != 0) return;

    const KeptFlags flags;
    if (lmore) alignFiles(nerr);
    if (*nerr != 0) return;
    setFirstNewFile(lmore, nerr);
    if (*nerr != 0) return;
    ExtremaNotes notes;  // the readers' extrema, known to the mirroring
    readfl(1, lmore, 1, kmdfm.krddir, sizeof kmdfm.krddir, list, MDFLLIST, nnames, nerr);
    if (readkeptmemory()) flags.restore();
    if (*nerr != 0) return;
    cmdfm.nreadflag = LOW;
    mirror(!lmore, 1, nerr);
}

void xcuter(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int k = 0;
        if (lclist(kmdfm.kcuter[0], 9, 3, &k)) {
            if (k > 0) cmdfm.icuter = k;
        } else {
            illegaloption();
        }
    }
}

}  // namespace keb
