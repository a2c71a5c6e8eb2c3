#include "formats/cutim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/read_engine.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "formats/kebtrace.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/hdrconv.h"
#include "workset/kvi.h"
#include "workset/worksets.h"

namespace keb {

namespace {

// A block of trace memory whose samples the workset's rows copy: the rows'
// data record takes plain float arrays.
float* heldblock(int slot) { return arrayforholder(slot); }

constexpr int kMaxWindows = 10;

struct Window {
    std::string ref[2];
    double off[2];
};

// A window reference CUTIM can cut at: A, B, E, F, O, Z or T0 .. T9.
bool usable(const std::string& r) {
    if (r.size() == 1) return std::strchr("ABEFOZ", r[0]) != nullptr;
    return r.size() == 2 && r[0] == 'T' && r[1] >= '0' && r[1] <= '9';
}

// The references of a header rebuilt from its row are the file's own, as
// CUT takes them: the rows keep a time as an epoch time, whose last bits
// a header value counted from the reference time loses (A 0.03 comes back
// as 0.02999997), and a window bound a half-sample from a sample would
// round the other way. A value the row gives back within that loss is the
// file's own value.
void own_references(KEBheader* rebuilt, const KEBheader& own) {
    float* to[] = {&rebuilt->b, &rebuilt->o, &rebuilt->a, &rebuilt->f, &rebuilt->t0, &rebuilt->t1, &rebuilt->t2,
                   &rebuilt->t3, &rebuilt->t4, &rebuilt->t5, &rebuilt->t6, &rebuilt->t7, &rebuilt->t8, &rebuilt->t9};
    const float* from[] = {&own.b, &own.o, &own.a, &own.f, &own.t0, &own.t1, &own.t2,
                           &own.t3, &own.t4, &own.t5, &own.t6, &own.t7, &own.t8, &own.t9};
    for (std::size_t k = 0; k < std::size(to); ++k) {
        const float r = *to[k], m = *from[k];
        if (r == -12345.0f || m == -12345.0f) continue;
        const double loss = 1e-6 + 4.0 * std::ldexp(std::fabs(static_cast<double>(m)), -24);
        if (std::fabs(static_cast<double>(r) - static_cast<double>(m)) <= loss) *to[k] = m;
    }
}

void warn(int number) {
    setmsg("WARNING", number);
    outmsg();
    clrmsg();
}

void fail(int number, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
}

// A window as the user may have typed it: references and offsets, each
// offset in the fewest digits that give it back.
std::string windowtext(const Window& w) {
    std::string text;
    for (int k = 0; k < 2; ++k) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, w.off[k]).ptr;
        text += (k == 0 ? "" : " ") + w.ref[k] + " " + std::string(number, end);
    }
    return text;
}

// The errors of making a file that are the window's: a reference the file
// lacks, or a window that misses its data or is empty.
bool windowfault(int number) { return number >= 1322 && number <= 1328; }

// Error 1405 naming the windows refused, with the reason.
void unusable(const std::vector<Window>& windows, const char* reason, int* nerr) {
    fail(1405, nerr);
    std::string named;
    for (const Window& w : windows) named += (named.empty() ? "" : "; ") + windowtext(w);
    apcmsg(named.empty() ? std::string("none given") : named);
    if (reason != nullptr) aplmsg(reason);
}

}  // namespace

void xcutim(int* nerr) {
    *nerr = 0;
    int pending = 0;
    if (lcmore(&pending)) lcreconcile();

    std::vector<Window> windows;
    bool refused = false, unread = false;
    int last = cmcom.itok;  // where the last window read began
    while (static_cast<int>(windows.size()) < kMaxWindows && lcmore(nerr)) {
        int flag = 0;
        char refs[2][9];
        setfield(refs[0], sizeof refs[0], "");
        setfield(refs[1], sizeof refs[1], "");
        double offsets[2] = {0.0, 0.0};
        const int at = cmcom.itok;
        if (!lcrtw(&flag, refs[0], sizeof refs[0], offsets)) {
            unread = true;
            break;
        }
        Window w{{fieldtext(refs[0], sizeof refs[0]), fieldtext(refs[1], sizeof refs[1])}, {offsets[0], offsets[1]}};
        // ON or OFF gives no references: no window to cut at.
        if (w.ref[0].empty() || w.ref[1].empty()) {
            refused = true;
            break;
        }
        if (w.ref[0] == "A" && w.ref[1] == "F") break;
        windows.push_back(w);
        last = at;
    }
    if (*nerr != 0) return;
    if (unread && cmcom.ntokerr == 0) {
        // A word that is neither a reference nor an offset (NAN, a word
        // mistyped) leaves its window unread: the window is refused, as
        // typed from its first word on, and not cut short.
        char rest[MCMSGLINE];
        auto typed = [&rest] {
            int n = 0;
            lcrest(sizeof rest - 1, rest, sizeof rest, &n);
            std::string text(rest, static_cast<std::size_t>(std::max(n, 0)));
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        const std::string left = typed();
        const std::string word = left.substr(0, left.find(' '));
        if (!windows.empty()) cmcom.itok = last;
        fail(1405, nerr);
        apcmsg(typed());
        aplmsg(word + " is neither a reference nor a finite offset");
        return;
    }
    // Words left after the tenth window would be a window dropped.
    if (!refused && static_cast<int>(windows.size()) == kMaxWindows && lcmore(nerr)) {
        *nerr = 1408;
        setmsg("ERROR", *nerr);
        apimsg(kMaxWindows);
        return;
    }
    if (*nerr != 0) return;

    // A command without a usable window changes nothing.
    if (refused || windows.empty()) {
        unusable({}, nullptr, nerr);
        return;
    }
    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;
    const int nwin = static_cast<int>(windows.size());
    const int savedFiles = cmdfm.ndfl;
    if (savedFiles * nwin > MDFL) {
        fail(1403, nerr);
        return;
    }
    const std::vector<std::string> names = listitems(kmdfm.kdfl, sizeof kmdfm.kdfl);
    const std::string savedList = fieldtext(kmdfm.kdfl, sizeof kmdfm.kdfl);
    if (static_cast<long>(savedList.size()) * nwin > MDFLNAMES) {
        fail(1404, nerr);
        return;
    }
    for (const Window& w : windows) {
        if (!usable(w.ref[0]) || !usable(w.ref[1])) {
            unusable({w}, "a reference must be A, B, E, F, O, Z or T0 to T9", nerr);
            return;
        }
        if (!std::isfinite(w.off[0]) || !std::isfinite(w.off[1])) {
            unusable({w}, "an offset must be a finite number", nerr);
            return;
        }
    }

    // Memory is cut from the workset's rows once it is reconciled with
    // them; a CUTIM that fails leaves memory, the workset and the header
    // mirror as they were (the rule of every command that may reconcile).
    alignFiles(nerr);
    if (*nerr != 0) return;
    DBlist tree = tvGetDefaultTree();
    // The headers the files had, whose references the windows take.
    const std::vector<KEBheader> savedMirror(globalKebHeader, globalKebHeader + savedFiles);
    // Where each file was read from: a cut file is made anew, and WRITE OVER
    // must still write it over the file its data came from.
    std::vector<ReadOrigin> origins;
    for (int n = 1; n <= savedFiles; ++n) origins.push_back(readorigin(n));
    std::vector<int> madefrom;  // the file in memory each new file was cut from
    HeldFiles held(false);

    const int savedCut = cmdfm.lcut;
    char savedRefs[2][9];
    std::memcpy(savedRefs, kmdfm.kcut, sizeof savedRefs);
    const double savedOffsets[2] = {cmdfm.ocut[0], cmdfm.ocut[1]};
    auto restoreCut = [&] {
        cmdfm.lcut = savedCut;
        std::memcpy(kmdfm.kcut, savedRefs, sizeof savedRefs);
        cmdfm.ocut[0] = savedOffsets[0];
        cmdfm.ocut[1] = savedOffsets[1];
    };

    cmdfm.lcut = 1;
    // File k of each window carries the name file k had. Names are appended
    // at the end of the list's text, which is kept here.
    int count = 0;
    int listend = lastcl(kmdfm.kdfl, sizeof kmdfm.kdfl);
    // A trace that gives no file in a window (the window misses its data)
    // is left out: its message waits until the next one or the end, a
    // warning when some file was made, else the command's error (1405
    // naming the windows when it was every time the window's fault).
    bool waiting = false, windows_at_fault = true;
    for (const Window& w : windows) {
        setfield(kmdfm.kcut[0], sizeof kmdfm.kcut[0], w.ref[0]);
        setfield(kmdfm.kcut[1], sizeof kmdfm.kcut[1], w.ref[1]);
        cmdfm.ocut[0] = w.off[0];
        cmdfm.ocut[1] = w.off[1];
        // One new file per file that was in memory: the workset's first rows.
        int taken = 0;
        for (wfdiscList* row = dblFirst<15>(tree);
             row != nullptr && taken < savedFiles && taken < static_cast<int>(names.size()); row = row->next, ++taken) {
            double ref = 0.0;
            const int n = count + 1;
            // The window's references are the file's own, as for CUT: its
            // zero time stays where it was.
            kebHeaderFromCSSAtZero(tree, &globalKebHeader[count], row,
                                   savedMirror[static_cast<std::size_t>(taken)], &ref, cmdfm.nMagSpec);
            own_references(&globalKebHeader[count], savedMirror[static_cast<std::size_t>(taken)]);
            cmdfm.ndfl = n;
            if (cmdfm.lpref) {
                int err = 0;
                prefPicksToHeader(n, row, tree, ref, &err);
                if (err != 0) warn(1401);
            }
            if (waiting) {
                typmsg("WARNING");
                outmsg();
                clrmsg();
                waiting = false;
            }
            // The file is made under the name it keeps, so that a message
            // names it so.
            const std::string& name = names[static_cast<std::size_t>(taken)];
            int err = 0;
            const int listbefore = listend;
            putclafter(kmdfm.kdfl, sizeof kmdfm.kdfl, name.c_str(), static_cast<int>(name.size()) + 1, &listend,
                       &err);
            kviMakeFile(n, taken, &globalKebHeader[count], row->seis, 0, 1, &err);
            if (err != 0) {
                // 1402 with its reason; what the file took goes again.
                releasefileentry(takefileentry(n));
                fndelcl(kmdfm.kdfl, sizeof kmdfm.kdfl, n);
                listend = listbefore;
                cmdfm.ndfl = count;
                waiting = true;
                if (!windowfault(err)) windows_at_fault = false;
                continue;
            }
            madefrom.push_back(taken);
            count = n;
        }
    }
    if (count == 0 && !windows_at_fault) {
        // No file could be made, not for the windows' sake (a trace without
        // samples): the last trace's message is the command's error.
        *nerr = 1402;
        return;
    }
    if (waiting) {
        typmsg("WARNING");
        outmsg();
        clrmsg();
    }
    if (count == 0) {
        // No window gave a file: the command is refused, naming them.
        unusable(windows, "no file could be cut to it", nerr);
        return;
    }
    held.settle(false);

    cmdfm.ndfl = count;
    for (int n = 1; n <= count; ++n) {
        const int from = madefrom[static_cast<std::size_t>(n - 1)];
        if (from < static_cast<int>(origins.size())) keepreadorigin(n, origins[static_cast<std::size_t>(from)]);
    }
    // The overall data range (YLIM ALL) is that of the cut files.
    setrng();

    // The workset is rebuilt from the new files only.
    const char* current = tvGetDefaultWorksetName();
    const std::string worksetName = current != nullptr ? current : "workset01";
    if (current != nullptr) tvDeleteWorksetByName(worksetName.c_str());
    kebBeginLoadPass();
    bool complete = true, rowrefused = false;
    for (int i = 1; i <= count; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) {
            fail(1406, nerr);
            complete = false;
            break;
        }
        KEBheader& h = globalKebHeader[i - 1];
        h.b = *keb::b;
        h.e = *keb::e;
        h.npts = *keb::npts;
        h.scale = *keb::scale;
        kebKEBdata samples{*iftype, Ncomp[i] > 1 ? heldblock(Ndxdta(i, 2)) : nullptr, heldblock(Ndxdta(i, 1))};
        const int errors = dblGetNumErrors();
        if (!kebLoadFromHeaderAndData(&h, &samples, worksetName.c_str(), 0, i - 1, 1, cmdfm.ltrust)) {
            kviRefused(i, errors);
            rowrefused = true;
        }
    }
    kebEndLoadPass();
    if (complete) gcCollect(tvGetDefaultTree());
    if (rowrefused && *nerr == 0) *nerr = 1407;

    restoreCut();
}

}  // namespace keb
