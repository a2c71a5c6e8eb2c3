#include "analysis/stacklist.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analysis/sss.h"
#include "analysis/velocitymodel.h"
#include "cmdline/cmdserial.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "workset/dbltree.h"
#include "workset/kvi.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// Where the property options of GLOBALSTACK, ADDSTACK and CHANGESTACK go:
// the global fields or one entry. Begin and end times are null for
// GLOBALSTACK, which does not take them.
struct Properties {
    float* wt;
    int* lpol;
    float* dst;
    float* dlyt;
    float* dlyn;
    float* dlyti;
    float* dlyni;
    float* tbegin;
    float* tend;
};

struct Given {
    bool distance = false, begintime = false, endtime = false;
};

Properties entry(int n) {
    return {&Wt[n], &Lpol[n], &Dst[n], &Dlyt[n], &Dlyn[n], &Dlyti[n], &Dlyni[n], &Tbegin[n], &Tend[n]};
}

// A real after a keyword, stored only when it was read without error.
bool keyreal(const char* keyword, int len, float* target) {
    float v = 0.0f;
    if (!lkreal(keyword, len, &v)) return false;
    if (cmcom.ntokerr == 0) *target = v;
    return true;
}

// A delay or an increment: a real, then SECONDS (the default) or POINTS.
bool keydelay(const char* keyword, int len, float* seconds, float* points) {
    float v = 0.0f;
    if (!lkreal(keyword, len, &v)) return false;
    if (cmcom.ntokerr != 0) return true;
    // A keyword test past the last word matches (a lone logical option
    // means ON): the unit is looked at only when a word follows.
    if (cmcom.itok <= cmcom.ntok && lckey("POINTS$", 7)) {
        *points = v;
    } else {
        lckey("SECONDS$", 8);
        *seconds = v;
    }
    return true;
}

// One property option at the current token; false when the token is none.
bool property(const Properties& p, Given* given) {
    if (keyreal("WEIGHT$", 7, p.wt)) return true;
    if (keydelay("DE#LAY$", 7, p.dlyt, p.dlyn)) return true;
    if (keydelay("INCREMENT$", 10, p.dlyti, p.dlyni)) return true;
    if (lckey("NORMAL$", 7)) {
        *p.lpol = 1;
        return true;
    }
    if (lckey("REVERSED$", 9)) {
        *p.lpol = 0;
        return true;
    }
    if (keyreal("DI#STANCE$", 10, p.dst)) {
        given->distance = true;
        return true;
    }
    if (p.tbegin != nullptr && keyreal("BE#GINTIME$", 11, p.tbegin)) {
        given->begintime = true;
        return true;
    }
    if (p.tend != nullptr && keyreal("END#TIME$", 9, p.tend)) {
        given->endtime = true;
        return true;
    }
    return false;
}

void properties(const Properties& p, Given* given, int* nerr) {
    while (lcmore(nerr)) {
        if (!property(p, given)) illegaloption();
    }
}

// A file reference: a number in 1 .. ndfl (else 5107 with the number) or a
// name of the name list (else 5106 with the name; 916 when too long for a
// name). 0 when the token is neither read nor there.
int filereference(int* nerr) {
    const int j = cmcom.itok;
    if (optisnum(j)) {
        const int k = optint(Flnum(j));
        ++cmcom.itok;
        if (k < 1 || k > cmdfm.ndfl) {
            stackerror(5107, nerr);
            apimsg(k);
            return 0;
        }
        return k;
    }
    char name[MCPFN + 1];
    int nchar = 0;
    if (!lcname(MCPFN, name, sizeof name, &nchar)) return 0;
    // A name too long is refused whole (916), never cut to another file's.
    if (cmcom.ntokerr != 0) {
        *nerr = cmcom.ntokerr;
        return 0;
    }
    const std::string text(name, static_cast<size_t>(std::max(nchar, 0)));
    int first = 0, last = 0;
    const int k = nfndcl(kmdfm.kdfl, MDFLNAMES + 1, text.c_str(), static_cast<int>(text.size()) + 1, &first, &last);
    if (k < 1 || k > cmdfm.ndfl) {
        stackerror(5106, nerr);
        apcmsg(text);
        return 0;
    }
    return k;
}

// ---- ADDSTACK's mirroring ------------------------------------------------

// The state the last ADDSTACK left memory and the workset in: its command
// serial, the workset's tree and name, the file count and the read flag.
struct MirrorStamp {
    long serial = -2;
    void* tree = nullptr;
    std::string workset;
    int nfiles = -1;
    int readflag = -1;
};
MirrorStamp stamp;

int wfdiscrows(void* tree) {
    int n = 0;
    for (wfdiscList* w = dblFirst<15>(static_cast<DBlist>(tree)); w != nullptr; w = w->next) ++n;
    return n;
}

std::string currentworkset() {
    const char* name = worksetName();
    return name != nullptr ? name : "";
}

void takestamp() {
    stamp.serial = commandserial;
    stamp.tree = worksetTree();
    stamp.workset = currentworkset();
    stamp.nfiles = cmdfm.ndfl;
    stamp.readflag = cmdfm.nreadflag;
}

// True when nothing but ADDSTACK and the module-12 commands that change
// neither memory nor the workset ran since the last ADDSTACK, and the
// workset holds one row per file before the new one.
bool unchangedsince(int nbefore) {
    if (stamp.serial != commandserial - 1) return false;
    void* tree = worksetTree();
    return tree != nullptr && tree == stamp.tree && currentworkset() == stamp.workset &&
           stamp.nfiles == nbefore && stamp.readflag == cmdfm.nreadflag && wfdiscrows(tree) == nbefore;
}

// Mirrors memory into the workset after file n joined it: only file n when
// the workset is as the last ADDSTACK left it (the rows then end as after a
// rebuild), else the whole workset is built anew.
void mirroradded(int n, bool incremental, int* nerr) {
    cmdfm.lread = 1;
    if (incremental && dfmhooks.kebToTrevak != nullptr) kviKebToTrevakAppend(n, nerr);
    else kebToTrevak(1, 0, 1, nerr);
    cmdfm.lread = 0;
}

// The entry of file n as it stands, to put back when ADDSTACK or
// CHANGESTACK fails.
struct SavedEntry {
    float wt, dst, tbegin, tend, dlyt, dlyn, dlyti, dlyni;
    int lpol;
    float stackdelta;
    explicit SavedEntry(int n)
        : wt(Wt[n]), dst(Dst[n]), tbegin(Tbegin[n]), tend(Tend[n]), dlyt(Dlyt[n]), dlyn(Dlyn[n]),
          dlyti(Dlyti[n]), dlyni(Dlyni[n]), lpol(Lpol[n]), stackdelta(cmsss.stackdelta) {}
    void restore(int n) const {
        Wt[n] = wt;
        Dst[n] = dst;
        Tbegin[n] = tbegin;
        Tend[n] = tend;
        Dlyt[n] = dlyt;
        Dlyn[n] = dlyn;
        Dlyti[n] = dlyti;
        Dlyni[n] = dlyni;
        Lpol[n] = lpol;
        cmsss.stackdelta = stackdelta;
    }
};

// Reads, checks and mirrors file n (the file count already raised).
// *mirroring tells whether the workset may have changed.
void readentry(int n, const std::string& name, const Given& given, bool incremental, bool* mirroring, int* nerr) {
    int nlen = 0, ndxh = 0, ndx1 = 0, ndx2 = 0;
    rdkeb(n, name.c_str(), static_cast<int>(name.size()) + 1, 1, 1, &nlen, &ndxh, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    Ndsndx[n] = 1;
    if (!*leven) {
        stackerror(1306, nerr);
        apcmsg(name);
        return;
    }
    if (*iftype != *itime && *iftype != *ixy) {
        stackerror(1307, nerr);
        apcmsg(name);
        return;
    }
    if (n == 1) {
        cmsss.stackdelta = *delta;
    } else if (cmsss.ldeltachk && stackdeltadiffers(*delta, cmsss.stackdelta, cmsss.deltarnd)) {
        stackerror(5109, nerr);
        apcmsg(name);
        return;
    }
    if (!given.distance) {
        if (cmsss.dstg != UNDEF) Dst[n] = cmsss.dstg;
        else Dst[n] = *dist != UNDEF ? *dist : UNDEF;
    }
    if (!given.begintime) Tbegin[n] = *b;
    if (!given.endtime) Tend[n] = *e;
    if (cmdfm.nreadflag != LOW) cmdfm.nreadflag = cmdfm.ltrust ? HIGH : LOW;
    cmdfm.nfilesFirst = 0;
    *mirroring = true;
    mirroradded(n, incremental, nerr);
}

}  // namespace

void stackentryfromglobals(int n) {
    Dlyn[n] = cmsss.dlyng;
    Dlyt[n] = cmsss.dlytg;
    Dlyni[n] = cmsss.dlynig;
    Dlyti[n] = cmsss.dlytig;
    Wt[n] = cmsss.wtg;
    Lpol[n] = cmsss.lpolg;
}

void stackmirrorunchanged() {
    if (stamp.serial == commandserial - 1) stamp.serial = commandserial;
}

// ZEROSTACK empties memory, ADDSTACK adds to it and mirrors it into the
// workset, DELETESTACK deletes files and their rows: they hold memory and
// the workset while they run.
const HoldWork stackwork{{{12, 2}, {12, 4}, {12, 5}}};

void xzerostack(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) illegaloption();
    if (*nerr != 0) return;
    CmSss& c = cmsss;
    c.dlytg = c.dlytig = c.dlyng = c.dlynig = 0.0f;
    c.wtg = 1.0f;
    c.dstg = UNDEF;
    c.lpolg = 1;
    for (int i = 1; i <= MDFL; ++i) Dlyvm[i] = 0.0f;
    if (c.ndxsum > 0 && cmmem.kebmem[c.ndxsum] != nullptr) {
        relamb(&cmmem, c.ndxsum, nerr);
        if (*nerr != 0) return;
        c.ndxsum = 0;
        c.nlnsum = 0;
    }
    cleardfl(nerr);
    if (*nerr != 0) return;
    for (int i = 1; i <= MDFL; ++i) setstackmade(i, false);
    const std::string name = currentworkset();
    if (!name.empty()) worksetDelete(name.c_str());
}

void xglobalstack(int* nerr) {
    CmSss& c = cmsss;
    Given given;
    properties({&c.wtg, &c.lpolg, &c.dstg, &c.dlytg, &c.dlyng, &c.dlytig, &c.dlynig, nullptr, nullptr}, &given,
               nerr);
}

void xaddstack(int* nerr) {
    *nerr = 0;
    std::string name;
    for (;;) {
        char text[MCPFN + 1];
        int nchar = 0;
        if (lcname(MCPFN, text, sizeof text, &nchar) && nchar > 0) {
            name.assign(text, static_cast<size_t>(nchar));
            break;
        }
        // A name too long is refused whole (916), not asked for again.
        if (cmcom.ntokerr != 0) {
            *nerr = cmcom.ntokerr;
            return;
        }
        cfmt("NEED A FILENAME$", 16);
        cresp();
        if (!lcmore(nerr)) {
            if (*nerr == 0) *nerr = 1001;
            return;
        }
    }
    const bool incremental = unchangedsince(cmdfm.ndfl);
    if (cmdfm.ndfl + 1 > MDFL) {
        stackerror(5108, nerr);
        return;
    }
    const int n = cmdfm.ndfl + 1;
    const SavedEntry saved(n);
    stackentryfromglobals(n);
    Given given;
    // The whole line is read before the file: a bad option refuses it, the
    // entry as it was and no file read.
    properties(entry(n), &given, nerr);
    if (*nerr != 0) {
        saved.restore(n);
        return;
    }

    cmdfm.ndfl = n;
    bool mirroring = false;
    readentry(n, name, given, incremental, &mirroring, nerr);
    if (*nerr == 0) {
        setstackmade(n, true);
        takestamp();
        return;
    }
    // Take the file back whole: its blocks, its name, its entry; the
    // workset is rebuilt when the mirroring had begun to change it.
    SavedMessage message;
    dropfile(n);
    saved.restore(n);
    setstackmade(n, false);
    stamp = MirrorStamp{};
    if (mirroring) {
        int merr = 0;
        kebToTrevak(1, 0, 1, &merr);
    }
    message.restore();
}

void stackdeletefiles(const int* files, int count) {
    std::vector<int> order(files, files + count);
    std::sort(order.begin(), order.end(), std::greater<int>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::vector<int> positions;
    for (int k : order) {
        if (k < 1 || k > cmdfm.ndfl) continue;
        const int last = cmdfm.ndfl;
        dropfile(k);
        for (int j = k; j < last; ++j) {
            Dlyt[j] = Dlyt[j + 1];
            Dlyti[j] = Dlyti[j + 1];
            Dlyn[j] = Dlyn[j + 1];
            Dlyni[j] = Dlyni[j + 1];
            Wt[j] = Wt[j + 1];
            Dst[j] = Dst[j + 1];
            Tbegin[j] = Tbegin[j + 1];
            Tend[j] = Tend[j + 1];
            Lpol[j] = Lpol[j + 1];
            // The model delay stays with its file: while velocity model 1
            // is off nothing computes it anew, and the sums and plots
            // still add it.
            Dlyvm[j] = Dlyvm[j + 1];
        }
        shiftstackmade(k, last);
        positions.push_back(k - 1);
    }
    if (!positions.empty())
        worksetDeleteWfdiscs(worksetTree(), positions.data(), static_cast<int>(positions.size()));
}

void xdeletestack(int* nerr) {
    std::vector<int> files;
    while (lcmore(nerr)) {
        const int k = filereference(nerr);
        if (*nerr != 0) return;
        if (k > 0) files.push_back(k);
    }
    if (*nerr != 0) return;
    stackdeletefiles(files.data(), static_cast<int>(files.size()));
}

void xchangestack(int* nerr) {
    *nerr = 0;
    int n = 0;
    if (lcmore(nerr)) n = filereference(nerr);
    if (*nerr != 0) return;
    if (n == 0) {
        cfmt("NEED A FILENAME OR NUMBER$", 26);
        cresp();
        lcmore(nerr);
        if (*nerr == 0) *nerr = 1001;
        return;
    }
    // A file SSS refused has no entry to change.
    if (!stackmade(n)) {
        stackerror(5116, nerr);
        apcmsg(dflname(n));
        return;
    }
    // The entry changes only when the whole line is read.
    const SavedEntry saved(n);
    Given given;
    properties(entry(n), &given, nerr);
    if (*nerr != 0) saved.restore(n);
}

namespace {

void listline(const char* format, ...) __attribute__((format(printf, 1, 2)));
void listline(const char* format, ...) {
    char line[1002];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    aplmsg(line);
}

// Ends the listing's automatic output without printing an error message
// that stands in the message buffer.
void endlisting(bool keepmessage) {
    if (keepmessage) {
        SavedMessage message;
        clrmsg();
        autooutmsg(0);
        message.restore();
    } else {
        autooutmsg(0);
    }
}

void listmodel(int n) {
    const CmSss& c = cmsss;
    if (!Lvm[n]) {
        listline(" Stack Velocity Model %1ld %8s", static_cast<long>(n), "OFF     ");
        return;
    }
    listline(" Stack Velocity Model %1ld %8s", static_cast<long>(n), Ivm[n] == c.ivmnmo ? "= NMO   " : "= REFR  ");
    listline("    %8s%12.8f    %8s", " VAPP = ", static_cast<double>(Vapp[n]), Lcvapp[n] ? " (CALC) " : " (INPUT)");
    if (Vappi[n] != 0.0f) listline("    %8s%12.8f", "VAPPI = ", static_cast<double>(Vappi[n]));
    listline("    %8s%12.8f    %8s", " T0VM = ", static_cast<double>(T0vm[n]), Lct0vm[n] ? " (CALC) " : " (INPUT)");
    if (T0vmi[n] != 0.0f) listline("    %8s%12.8f", "T0VMI = ", static_cast<double>(T0vmi[n]));
    // The points: "    %8s" with the name, then "%12.8f" for each.
    const auto points = [](const char* name, int count, float (&values)[2]) {
        std::string line = "    " + std::string(name);
        char value[32];
        for (int k = 0; k < count && k < 2; ++k) {
            std::snprintf(value, sizeof value, "%12.8f", static_cast<double>(values[k]));
            line += value;
        }
        aplmsg(line);
    };
    points("  DVM = ", Ndvm[n], cmsss.dvm[n - 1]);
    points("  TVM = ", Ntvm[n], cmsss.tvm[n - 1]);
}

// LISTSTACK's output, as one message printed as its lines fill up.
void listing(int* nerr) {
    autooutmsg(1);
    setmsg("OUTPUT", 99);
    stackmodeldelays(nerr);
    if (*nerr != 0) {
        endlisting(true);
        return;
    }
    if (cmsss.lnarrow) {
        aplmsg(" filename  weight      delayt      delayn     delayvm   polarity   distance");
        aplmsg("                           delayti     delayni      begin       end");
    } else {
        aplmsg(" filename                  weight      delayt      delayn     delayvm    polarity    distance"
               "     delayti     delayni      begin       end");
    }
    const std::vector<std::string> names = listitems(kmdfm.kdfl, MDFLNAMES + 1);
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        if (static_cast<int>(names.size()) < i) {
            endlisting(false);
            std::fputs("programming logic error-xliststack\n", stdout);
            return;
        }
        const char* name = names[static_cast<size_t>(i - 1)].c_str();
        if (!stackmade(i)) {
            // No entry: SSS refused the files in memory.
            if (cmsss.lnarrow) listline(" %s  not in the stack", name);
            else listline(" %20s  not in the stack", name);
            continue;
        }
        const char* polarity = Lpol[i] ? "  NORMAL" : "REVERSED";
        const auto d = [](float v) { return static_cast<double>(v); };
        if (cmsss.lnarrow) {
            listline(" %s  %12.3f%12.3f%12.3f%12.3f %s %12.3f", name, d(Wt[i]), d(Dlyt[i]), d(Dlyn[i]), d(Dlyvm[i]),
                     polarity, d(Dst[i]));
            listline("                      %12.3f%12.3f%12.3f%12.3f", d(Dlyti[i]), d(Dlyni[i]), d(Tbegin[i]),
                     d(Tend[i]));
        } else {
            listline(" %20s%12.3f%12.3f%12.3f%12.3f    %8s%12.3f%12.3f%12.3f%12.3f%12.3f", name, d(Wt[i]), d(Dlyt[i]),
                     d(Dlyn[i]), d(Dlyvm[i]), polarity, d(Dst[i]), d(Dlyti[i]), d(Dlyni[i]), d(Tbegin[i]),
                     d(Tend[i]));
        }
    }
    listline(" Time Window:%12.3f%12.3f", static_cast<double>(Twlim[1]), static_cast<double>(Twlim[2]));
    listmodel(1);
    listmodel(2);
    endlisting(false);
}

}  // namespace

void xliststack(int* nerr) {
    // A bad option is shown and the list printed all the same; the syntax
    // error stays the command's error when the listing works.
    int perr = 0;
    while (lcmore(&perr)) {
        if (lckey("NARROW$", 7)) cmsss.lnarrow = 1;
        else if (lckey("WIDE$", 5)) cmsss.lnarrow = 0;
        else illegaloption();
    }
    *nerr = 0;
    listing(nerr);
    if (*nerr == 0) *nerr = perr;
}

void xincrementsta(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) illegaloption();
    if (*nerr != 0) return;
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        Dlyt[i] += Dlyti[i];
        Dlyn[i] += Dlyni[i];
    }
    for (int n = 1; n <= 2; ++n) {
        Vapp[n] += Vappi[n];
        T0vm[n] += T0vmi[n];
    }
}

void xdeltacheck(int* nerr) {
    while (lcmore(nerr)) {
        float v = 0.0f;
        if (lclog(&cmsss.ldeltachk)) {
        } else if (lckey("ROUNDOFF$", 9)) {
            cmsss.ldeltachk = 1;
            cmsss.deltarnd = 1.0e-6f;
        } else if (optisnum(cmcom.itok) && lcreal(&v)) {
            cmsss.deltarnd = v;
            cmsss.ldeltachk = 1;
        } else {
            illegaloption();
        }
    }
}

}  // namespace keb
