#include "formats/foreigncmds.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/read_engine.h"
#include "formats/csscmds.h"
#include "formats/gse.h"
#include "formats/loadframe.h"
#include "formats/suds.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "workset/ids.h"
#include "workset/kvi.h"
#include "workset/worksets.h"

namespace keb {

namespace {

using Reader = int (*)(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                       double maxPhysMemToUse);

// Each command remembers its own verbosity and file list.
ReadCommand g_readgse;
ReadCommand g_readsuds;

// WRITEGSE's own settings.
int g_wgseDir = 0;
int g_wgseSource = 0;
std::string g_wgseSourceText;
const HoldSettings wgseheld{2, 24, {settingsof(g_wgseDir), settingsof(g_wgseSource), settingsof(cmdfm.lcm6)}};

// The reading frame READGSE and READSUDS share: each file the list names
// goes to the reader until the trace or memory limit is reached.
int readforeign(Reader reader, int lmore, const std::string& dir, const std::string& list, int verbose,
                double maxMem, int* nerr) {
    *nerr = 0;
    ExtremaNotes notes;  // the extrema taken as the rows' headers are made, known to the files made from them
    frameForgetRefusals();
    const std::vector<std::string> files = MakeFileList(dir, list);
    ReadTarget into(lmore);
    *nerr = into.error();
    if (*nerr != 0) return 0;
    int total = 0;
    {
        // Each file's rows are merged into the workset, which nothing else
        // changes until the last file is read.
        const MergeRun run;
        const FrameTraceCount count;
        for (const std::string& f : files) {
            total += reader(f.c_str(), into.name(), 0, kMaxTraces, verbose, maxMem);
            if (readlimit_reached(maxMem)) break;
        }
    }
    if (verbose) std::printf("\n");
    into.finish(total, verbose, LOW, 0, nerr);
    return total;
}

void readcommand(ReadCommand& cmd, Reader reader, int* nerr) {
    // A read that fails leaves the command's list and settings as they were.
    const HeldRead held(cmd);
    const int lmore = readbegin(cmd, false, nerr);
    if (*nerr == 0) {
        cmdfm.nreadflag = LOW;
        readforeign(reader, lmore, fieldtext(kmdfm.krdcssdir, sizeof kmdfm.krdcssdir), cmd.list, cmd.verbose,
                    readMaxMem(), nerr);
    }
    if (*nerr != 0) held.restore(cmd);
}

// SOURCE of WRITEGSE: ON, OFF, or a source text that also switches it on.
bool source_option() {
    char text[21];
    int nchar = 0;
    if (!lckey("SOURCE#$", 8)) return false;
    // The field holds 20 characters: a longer text is refused, not cut.
    int count = 0, span = 0;
    if (optquoted(cmcom.itok, "'\"#", &count, &span) && count > 20) {
        cfmt("TEXT LONGER THAN 20 CHARACTERS:$", 32);
        cresp();
        return true;
    }
    if (!lcchar(20, text, sizeof text, &nchar)) {
        setfield(text, sizeof text, "");
        nchar = 0;
    }
    std::string v(text, static_cast<size_t>(std::max(nchar, 0)));
    const std::string up = uppertext(v);
    if (up == "ON") {
        g_wgseSource = 1;
    } else if (up == "OFF") {
        g_wgseSource = 0;
    } else {
        g_wgseSource = 1;
        const size_t end = v.find_last_not_of(' ');
        g_wgseSourceText = end == std::string::npos ? std::string() : v.substr(0, end + 1);
    }
    return true;
}

}  // namespace

int readgse(int lmore, const std::string& dir, const std::string& list, int verbose, double maxMem, int* nerr) {
    return readforeign(gseRead20, lmore, dir, list, verbose, maxMem, nerr);
}

int readsuds(int lmore, const std::string& dir, const std::string& list, int verbose, double maxMem, int* nerr) {
    return readforeign(sudsToCSSlist, lmore, dir, list, verbose, maxMem, nerr);
}

void xrgse(int* nerr) { readcommand(g_readgse, gseRead20, nerr); }

void xrsuds(int* nerr) { readcommand(g_readsuds, sudsToCSSlist, nerr); }

void xwgse(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (source_option()) {
        } else if (lklog("CM6#$", 5, &cmdfm.lcm6)) {
        } else if (writedir_option(&g_wgseDir)) {
        } else if (lcreconcile()) {
        } else if (lcdfl(kmdfm.kwfl, sizeof kmdfm.kwfl, &cmdfm.nwfl)) {
            cmdfm.lovrrq = 0;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    const std::vector<std::string> names = listitems(kmdfm.kwfl, sizeof kmdfm.kwfl);
    if (cmdfm.nwfl <= 0 || names.empty()) {
        *nerr = 1311;
        setmsg("ERROR", *nerr);
        return;
    }
    if (cmdfm.nwfl != 1) {
        *nerr = 1312;
        setmsg("ERROR", *nerr);
        apimsg(cmdfm.nwfl);
        apimsg(1);
        return;
    }

    // The directory and the name are used whole: a path that does not fit
    // is refused rather than cut to another file's name.
    std::string dir;
    if (g_wgseDir) {
        dir = fieldtext(kmdfm.kwrdir, sizeof kmdfm.kwrdir);
        const size_t end = dir.find_last_not_of(' ');
        dir = end == std::string::npos ? std::string() : dir.substr(0, end + 1);
    }
    std::string name = names[0];
    const size_t end = name.find_last_not_of(" \t\n");
    name = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    if (dir.size() + name.size() > static_cast<size_t>(MCPFN)) {
        *nerr = 916;
        setmsg("ERROR", *nerr);
        apcmsg(dir + name);
        return;
    }
    const std::string out = dir + name;

    // A WRITEGSE refused leaves the workset as it found it, what memory was
    // reconciled into its rows gone again (the rule of every command that
    // may reconcile).
    alignFiles(nerr);
    if (*nerr != 0) return;
    const std::string source = g_wgseSource ? g_wgseSourceText : std::string();
    clrmsg();
    const int written = WriteGSEFile(out.c_str(), tvGetDefaultTree(), source.c_str(), cmdfm.lcm6);
    if (written > 0) {
        std::printf("%d waveforms written in %s\n", written, out.c_str());
    } else if (cmmsg.msgnum == 101 || cmmsg.msgnum == 115) {
        // The writer named the file it could not write and the reason.
        *nerr = cmmsg.msgnum;
    } else {
        *nerr = 1344;
        setmsg("ERROR", *nerr);
        apcmsg(out);
    }
}

}  // namespace keb
