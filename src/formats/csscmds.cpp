#include "formats/csscmds.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <glob.h>
#include <sys/stat.h>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/read_engine.h"
#include "formats/cssflat.h"
#include "formats/kebtrace.h"
#include "formats/loadframe.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"
#include "runtime/textfile.h"
#include "workset/bridgesupport.h"
#include "workset/dbltree.h"
#include "workset/hdrconv.h"
#include "workset/kvi.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

namespace keb {

namespace {

// The memory fraction shared by the workset reading commands.
double g_maxMem = 0.3;

// READCSS's own settings, kept between uses.
ReadCommand g_readcss;

// WRITECSS's own settings.
int g_wcssVerbose = 0;
int g_wcssDir = 0;
const HoldSettings wcssheld{2, 25, {settingsof(g_wcssVerbose), settingsof(g_wcssDir)}};


std::vector<std::string> splitwords(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

bool endswith(const std::string& word, const std::string& tail) {
    // The first occurrence of tail ends the word.
    const size_t at = word.find(tail);
    return at != std::string::npos && at + tail.size() == word.size();
}

// DIR of the reading commands: the directory into krdcssdir; CURRENT is
// refused.
bool readdir_option() {
    char text[MCPFN + 1];
    int nchar = 0;
    // The directory leaves room for the "/" put after it.
    if (!lkname("DIR#$", 5, MCPFN - 1, text, sizeof text, &nchar)) return false;
    std::string dir(text, static_cast<size_t>(std::max(nchar, 0)));
    if (dir.compare(0, 7, "CURRENT") == 0 || dir.compare(0, 7, "current") == 0) {
        cfmt("ILLEGAL PARAM VALUE: current$", 29);
        cresp();
        return true;
    }
    if (dir.empty()) return true;
    if (dir.back() != '/') dir += '/';
    setfield(kmdfm.krdcssdir, sizeof kmdfm.krdcssdir, dir);
    return true;
}

bool magnitude_option() {
    char text[9];
    int nchar = 0;
    if (!lkchar("MAG#NITUDE$", 11, 8, text, sizeof text, &nchar)) return false;
    const std::string v = uppertext(std::string(text, static_cast<size_t>(std::max(nchar, 0))));
    if (v == "MB") cmdfm.nMagSpec = 3;
    else if (v == "MS") cmdfm.nMagSpec = 1;
    else if (v == "ML") cmdfm.nMagSpec = 2;
    else if (v.compare(0, 3, "DEF") == 0) cmdfm.nMagSpec = 0;
    else {
        cfmt("ILLEGAL PARAM VALUE:$", 21);
        cresp();
    }
    return true;
}

// ON, OFF or a value (cut at its first blank) for a READCSS filter.
bool filter_option(const char* keyword, int len, int* flag, char* field, int size) {
    char text[MCPFN + 1];
    int nchar = 0;
    if (!lkchar(keyword, len, MCPFN, text, sizeof text, &nchar)) return false;
    std::string v(text, static_cast<size_t>(std::max(nchar, 0)));
    const size_t blank = v.find(' ');
    if (blank != std::string::npos) v.resize(blank);
    const std::string up = uppertext(v);
    if (up == "ON") *flag = 1;
    else if (up == "OFF") *flag = 0;
    else if (!v.empty()) {
        *flag = 1;
        setfield(field, size, v.substr(0, static_cast<size_t>(size - 1)));
    }
    return true;
}

// A filter list of one item, or none.
std::vector<std::string> filter_of(int on, const char* field, int size, bool firstLetter) {
    std::string v = fieldtext(field, size);
    if (!on || v.empty() || v == "*") return {};
    if (firstLetter) {
        if (v[0] == '*') return {};
        return {std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))))};
    }
    return {v};
}

// A string list as the readers take it.
struct CList {
    std::vector<std::string> items;
    std::vector<char*> ptrs;
    explicit CList(std::vector<std::string> v) : items(std::move(v)) {
        for (std::string& s : items) ptrs.push_back(s.data());
    }
    char** data() { return ptrs.empty() ? nullptr : ptrs.data(); }
    int size() const { return static_cast<int>(ptrs.size()); }
};

const char* const kSyntaxLines[] = {
    "The syntax of the readcss command has been changed.\n",
    "The new syntax is:\n\n",
    "readcss {MORE}{DIR name} wfdisclist filelist {css options}\n\n",
    "The DIR option is no longer required, but the name of one \n",
    "or more wfdisc files must be supplied on the input line.\n",
    "If the DIR option is supplied, it will be used as a directory\n",
    "to be searched for the file(s) in the wfdisclist.  Data files\n",
    "will also be searched for first in the directory specified with\n",
    "the DIR option, then in the path specified in the wfdisc.\n\n",
};

// The workset a read without MORE fills before it replaces the current one.
constexpr const char* kScratch = " readcss scratch";

}  // namespace

ReadTarget::ReadTarget(int lmore) : more_(lmore != 0) {
    const char* current = tvGetDefaultWorksetName();
    if (current == nullptr) {
        tvCreateEmptyWorkset("workset01");
        current = tvGetDefaultWorksetName();
    }
    workset_ = current;
    if (!more_) {
        tvDeleteWorksetByName(kScratch);
        tvCreateEmptyWorkset(kScratch);
        tvChangeDefaultWorksetByName(workset_.c_str());
    } else {
        // The rows are merged into the workset as they are read (ids of
        // rows there may be renumbered), after memory was reconciled with
        // them; a read that fails gives both back (the rule of every
        // command that may reconcile).
        alignFiles(&error_);
        if (error_ != 0) return;
        cmdfm.nfilesFirst = cmdfm.ndfl;
    }
}

ReadTarget::~ReadTarget() {
    if (!more_) tvDeleteWorksetByName(kScratch);
    tvChangeDefaultWorksetByName(workset_.c_str());
}

const char* ReadTarget::name() const { return more_ ? workset_.c_str() : kScratch; }

void ReadTarget::finish(int total, int verbose, int readflag, int cutflag, int* nerr) {
    if (total == 0) {
        tvChangeDefaultWorksetByName(workset_.c_str());
        std::printf("PROBLEM: No traces returned from Trevak!\n");
        *nerr = 76;
        setmsg("ERROR", *nerr);
        apcmsgnum(*nerr);  // its text: a number below 100 brings none itself
        frameAppendRefusals();
        return;
    }
    frameForgetRefusals();
    // Without MORE the scratch rows become the workset's; the old rows stay
    // with the scratch workset until memory has been rebuilt from the new
    // ones.
    tvChangeDefaultWorksetByName(kScratch);
    Workset* scratch = more_ ? nullptr : tvGetDefaultWorkset();
    tvChangeDefaultWorksetByName(workset_.c_str());
    Workset* w = tvGetDefaultWorkset();
    if (scratch != nullptr) std::swap(scratch->tree, w->tree);
    DBlist tree = tvGetDefaultTree();
    if (verbose) dblTableOfContents(tree, stdout);
    if (readflag >= 0) cmdfm.nreadflag = readflag;

    // The files in memory are held aside (their blocks, names, the current
    // file and header) while memory is rebuilt: when no trace of this read
    // becomes a data file they come back as they were, and the command's
    // failure gives the workset and the mirror back.
    const int former = cmdfm.ndfl;
    const std::string names(kmdfm.kdfl, MDFLNAMES);
    // With MORE the files in memory are made anew under their own names:
    // each keeps where it was read from.
    std::vector<ReadOrigin> origins;
    for (int n = 1; more_ && n <= former; ++n) origins.push_back(readorigin(n));
    HeldFiles held(false);
    // Memory looks to the rebuild as before, but without blocks to release.
    std::memcpy(kmdfm.kdfl, names.data(), MDFLNAMES);
    cmdfm.ndfl = former;
    if (cutflag == 0) {
        // Nothing but the headers' pass looks at the rows (with a cut, each
        // file's cut samples go back into its rows between two headers).
        const HeaderPass pass(tree);
        TrevakToKeb(tree, more_ ? 0 : 1, nerr, verbose, cutflag, &origins);
    } else {
        TrevakToKeb(tree, more_ ? 0 : 1, nerr, verbose, cutflag, &origins);
    }
    if (*nerr != 0 && cmdfm.ndfl <= (more_ ? former : 0)) {
        int e = 0;
        kviDeleteAllKebFiles(&e, 0);
    }
    held.settle(false);
    if (!more_) tvDeleteWorksetByName(kScratch);
    tvChangeDefaultWorksetByName(workset_.c_str());
}

bool readlimit_reached(double maxMem) {
    return frameTracesIn(tvGetDefaultTree()) >= kMaxTraces || tvFracPhysMemUsed() > maxMem;
}

std::vector<std::string> getwfdiscs(const std::string& list, std::string* rest, int* nerr) {
    *nerr = 0;
    std::vector<std::string> wfdiscs;
    std::string others;
    bool warned = false;
    for (const std::string& w : splitwords(list)) {
        if (endswith(w, ".wfdisc")) {
            wfdiscs.push_back(w);
            continue;
        }
        const size_t at = w.find("wfdisc");
        if (at != std::string::npos && at + 6 == w.size() && at > 0 && (w[at - 1] == '*' || w[at - 1] == '?')) {
            setmsg("WARNING", 126);
            apcmsg("\n The token");
            apcmsg(w);
            apcmsg("is not treated as a .wfdisc file");
            outmsg();
            clrmsg();
            warned = true;
        }
        others += w + " ";
    }
    *rest = others;
    if (wfdiscs.empty()) {
        if (warned) {
            *nerr = 126;
        } else {
            *nerr = 120;
            for (const char* line : kSyntaxLines) std::fputs(line, stdout);
        }
        setmsg("ERROR", *nerr);
    }
    return wfdiscs;
}

std::vector<std::string> MakeFileList(const std::string& dir, const std::string& patterns) {
    std::vector<std::string> out;
    const std::vector<std::string> d = splitwords(dir);
    std::string prefix = d.empty() ? std::string() : d[0];
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (const std::string& p : splitwords(patterns)) {
        const std::string pattern = prefix + p;
        glob_t g{};
        // The program expands the pattern itself: no shell, no tilde or brace forms.
        if (glob(pattern.c_str(), GLOB_NOCHECK, nullptr, &g) == 0) {
            std::vector<std::string> found(g.gl_pathv, g.gl_pathv + g.gl_pathc);
            std::sort(found.begin(), found.end());
            for (const std::string& f : found) {
                // A directory opens for reading too, but it is no file to
                // read. What is skipped is named if the read gives nothing.
                struct stat st {};
                if (stat(f.c_str(), &st) != 0) {
                    const bool wild = f.find_first_of("*?[") != std::string::npos;
                    frameRefuseFile(f, wild ? "no file matches" : "no such file");
                    continue;
                }
                if (S_ISDIR(st.st_mode)) {
                    frameRefuseFile(f, "a directory");
                    continue;
                }
                if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
                    frameRefuseFile(f, "a pipe, not a file");
                    continue;
                }
                FILE* fp = fopenwithoutwaiting(f.c_str(), "r");
                if (fp == nullptr) {
                    frameRefuseFile(f, "cannot be opened");
                    continue;
                }
                std::fclose(fp);
                out.push_back(f);
            }
        }
        globfree(&g);
    }
    return out;
}

int readcfl(int lmore, const std::string& dir, const std::string& list, int verbose, int ascii, double maxMem,
            int* nerr) {
    *nerr = 0;
    ExtremaNotes notes;  // the extrema taken as the rows' headers are made, known to the files made from them
    frameForgetRefusals();
    if (lmore) {
        if (!cmdfm.ltrust) cmdfm.nreadflag = LOW;
        else if (cmdfm.nreadflag == 0) cmdfm.nreadflag = HIGH;
    } else {
        cmdfm.nreadflag = HIGH;
    }
    int merge = (cmdfm.nreadflag != LOW && cmdfm.ltrust) ? 1 : 0;

    // Everything that can fail before reading is checked first, so that
    // a refused command leaves the workset and memory as they were.
    std::vector<std::string> wfdiscs;
    std::string others;
    std::vector<std::string> files;
    if (ascii) {
        wfdiscs = getwfdiscs(list, &others, nerr);
        if (*nerr != 0) return 0;
        std::string in = " ";
        for (const std::string& w : wfdiscs) in += w + " ";
        std::vector<char> input(in.begin(), in.end());
        input.push_back('\0');
        std::vector<char> output(MDFLNAMES + 1, ' ');
        output.back() = '\0';
        char rddir[MCPFN + 1];
        setfield(rddir, sizeof rddir, dir);
        int count = 0, expanded = 0;
        wildfl(rddir, sizeof rddir, input.data(), static_cast<int>(input.size()), output.data(),
               static_cast<int>(output.size()), &count, &expanded);
        // A name that matches no file reads nothing.
        for (const std::string& f : listitems(output.data(), static_cast<int>(output.size()))) {
            FILE* fp = fopenwithoutwaiting(f.c_str(), "r");
            if (fp == nullptr) {
                frameRefuseFile(f, errno == ESPIPE ? "a pipe, not a file" : "no such file");
                continue;
            }
            std::fclose(fp);
            files.push_back(f);
        }
        if (files.empty()) {
            std::printf("No wfdisc file(s) found in the specified directory\n");
            *nerr = 1301;
            setmsg("ERROR", *nerr);
            frameAppendRefusals();
            return 0;
        }
    } else {
        files = MakeFileList(dir, list);
    }

    ReadTarget into(lmore);
    *nerr = into.error();
    if (*nerr != 0) return 0;
    const std::string target = into.name();

    int total = 0;
    if (ascii) {
        CList stations(filter_of(kmdfm.lstation, kmdfm.kstation, sizeof kmdfm.kstation, false));
        CList channels(filter_of(kmdfm.lchannel, kmdfm.kchannel, sizeof kmdfm.kchannel, false));
        CList bands(filter_of(kmdfm.lbandw, kmdfm.kbandw, sizeof kmdfm.kbandw, true));
        CList orients(filter_of(kmdfm.lorient, kmdfm.korient, sizeof kmdfm.korient, true));
        CList datafiles(splitwords(others));
        for (const std::string& f : files) {
            std::string name = f.substr(0, MCPFN);
            std::vector<char> text(name.begin(), name.end());
            text.push_back('\0');
            total += cssReadFlatFiles(text.data(), target.c_str(), 0, kMaxTraces, stations.data(), stations.size(),
                                      channels.data(), channels.size(), bands.data(), bands.size(), nullptr, 0,
                                      orients.data(), orients.size(), nullptr, 0, datafiles.data(), datafiles.size(),
                                      nullptr, 0, verbose, maxMem, &merge);
            if (merge == 0) cmdfm.nreadflag = LOW;
        }
    } else {
        for (const std::string& f : files) {
            total += ReadCSSBfile(f.c_str(), target.c_str(), 0, kMaxTraces, verbose, maxMem, merge);
            if (readlimit_reached(maxMem)) break;
        }
        if (verbose) std::printf("\n");
    }

    into.finish(total, verbose, -1, 1, nerr);
    return total;
}

int readoptions(ReadCommand& cmd, bool cssOptions, int* nerr) {
    *nerr = 0;
    int lmore = 0;
    int listStart = 0, listEnd = 0;
    bool listEnded = false;
    while (lcmore(nerr)) {
        const int at = cmcom.itok;
        float value = 0.0f;
        int on = 0;
        bool option = true;
        if (lckey("MORE#$", 6)) {
            if (cmdfm.ndfl > 0) lmore = 1;
        } else if (lklog("VER#BOSE$", 9, &cmd.verbose)) {
        } else if (lklog("SHIFT$", 6, &cmdfm.lshift)) {
        } else if (lklog("SCALE$", 6, &on)) {
            cmdfm.lscale = on;
            if (on) {
                setmsg("WARNING", 2119);
                outmsg();
                clrmsg();
            }
        } else if (cssOptions && lklog("ARRAY$", 6, &cmdfm.larray)) {
        } else if (lkreal("MAX#MEM$", 8, &value)) {
            g_maxMem = value;
        } else if (readdir_option()) {
        } else if (magnitude_option()) {
        } else if (cssOptions &&
                   filter_option("STA#TION$", 9, &kmdfm.lstation, kmdfm.kstation, sizeof kmdfm.kstation)) {
        } else if (cssOptions &&
                   filter_option("CHAN#NEL$", 9, &kmdfm.lchannel, kmdfm.kchannel, sizeof kmdfm.kchannel)) {
        } else if (cssOptions &&
                   filter_option("BAND#WIDTH$", 11, &kmdfm.lbandw, kmdfm.kbandw, sizeof kmdfm.kbandw)) {
        } else if (cssOptions &&
                   filter_option("ORIENT#ATION$", 13, &kmdfm.lorient, kmdfm.korient, sizeof kmdfm.korient)) {
        } else if (cssOptions && lklog("TRUST#$", 7, &cmdfm.ltrust)) {
        } else if (lcreconcile()) {
        } else {
            int index = 0;
            if (cssOptions && lclist(kmdfm.kbinORasc[0], 9, 2, &index)) {
                cmdfm.lrascii = index - 1;
            } else {
                option = false;
            }
        }
        if (option) {
            if (listStart > 0) listEnded = true;
            continue;
        }
        if (listEnded) {
            cfmt("Duplicate DFL, check spelling of prior keywds:$", 47);
            cresp();
            continue;
        }
        if (listStart == 0) listStart = at;
        // A word of the list may take several token cells (a long or
        // quoted word): step over all of them.
        cmcom.itok = at;
        char word[MCPFN + 1];
        int nchar = 0;
        if (!lcchar(MCPFN, word, sizeof word, &nchar)) cmcom.itok = at + 1;
        listEnd = cmcom.itok;
    }
    if (*nerr != 0) return 0;

    if (listStart == 0) {
        cmd.list = cmd.saved;
    } else {
        char list[MDFLLIST];
        int count = 0;
        const int ntok = cmcom.ntok;
        cmcom.itok = listStart;
        cmcom.ntok = listEnd - 1;
        const int ok = lcdfl(list, sizeof list, &count);
        cmcom.ntok = ntok;
        cmcom.itok = ntok + 1;
        if (cmcom.ntokerr != 0) {  // a name refused as too long
            *nerr = cmcom.ntokerr;
            return 0;
        }
        if (!ok) {
            illegaloption();
            lcmore(nerr);
            if (*nerr == 0) *nerr = 1001;
            return 0;
        }
        std::string text;
        for (const std::string& item : listitems(list, sizeof list)) text += item + " ";
        cmd.list = text;
        cmd.saved = text;
    }
    if (splitwords(cmd.list).empty()) cmd.list.assign(1, '*');
    return lmore;
}

double readMaxMem() { return g_maxMem; }

HeldRead::HeldRead(const ReadCommand& cmd) : cmd_(cmd), maxmem_(g_maxMem) {}

void HeldRead::restore(ReadCommand& cmd) const {
    cmd = cmd_;
    g_maxMem = maxmem_;
}

int readbegin(ReadCommand& cmd, bool cssOptions, int* nerr) {
    const int lmore = readoptions(cmd, cssOptions, nerr);
    if (*nerr != 0) return 0;
    if (lmore) {
        // Memory is rebuilt from the workset's rows after the read, the
        // files already there too: a file read without its samples
        // (READHDR) has none there to come back from, and would be lost.
        for (int i = 1; i <= cmdfm.ndfl; ++i) {
            if (Nlndta[i] < 1) {
                *nerr = 1335;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(i));
                return 0;
            }
        }
        cmdfm.nfilesFirst = cmdfm.ndfl;
    } else {
        cmdfm.nfilesFirst = 0;
    }
    return lmore;
}

void xrcss(int* nerr) {
    const HeldRead held(g_readcss);
    const int lmore = readbegin(g_readcss, true, nerr);
    if (*nerr == 0) {
        if (!lmore) cmdfm.nreadflag = HIGH;
        readcfl(lmore, fieldtext(kmdfm.krdcssdir, sizeof kmdfm.krdcssdir), g_readcss.list, g_readcss.verbose,
                cmdfm.lrascii, g_maxMem, nerr);
    }
    if (*nerr != 0) held.restore(g_readcss);
}

bool writedir_option(int* flag) {
    char text[MCPFN + 1];
    int nchar = 0;
    // The directory leaves room for the "/" put after it.
    if (!lkname("DIR#$", 5, MCPFN - 1, text, sizeof text, &nchar)) return false;
    std::string dir(text, static_cast<size_t>(std::max(nchar, 0)));
    const std::string word = uppertext(dir.substr(0, 8));
    if (word == "ON") {
        *flag = 1;
    } else if (word == "OFF") {
        *flag = 0;
    } else if (word == "CURRENT") {
        *flag = 1;
        setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, "");
    } else if (!dir.empty()) {
        if (dir.back() != '/') dir += '/';
        setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, dir);
        *flag = 1;
    }
    return true;
}

void xwcss(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int index = 0;
        if (lckey("OVER#$", 6)) {
            cmdfm.lovrrq = 1;
            cmdfm.nwfl = cmdfm.ndfl;
            std::memcpy(kmdfm.kwfl, kmdfm.kdfl, sizeof kmdfm.kwfl);
        } else if (lklog("VER#BOSE$", 9, &g_wcssVerbose)) {
        } else if (writedir_option(&g_wcssDir)) {
        } else if (lcreconcile()) {
        } else if (lclist(kmdfm.kbinORasc[0], 9, 2, &index)) {
            cmdfm.lwascii = index - 1;
        } else if (lcdfl(kmdfm.kwfl, sizeof kmdfm.kwfl, &cmdfm.nwfl)) {
            cmdfm.lovrrq = 0;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (cmdfm.nwfl <= 0) {
        *nerr = 1311;
        setmsg("ERROR", *nerr);
        return;
    }
    std::vector<std::string> names = listitems(kmdfm.kwfl, sizeof kmdfm.kwfl);
    if (names.empty()) {
        *nerr = 1311;
        setmsg("ERROR", *nerr);
        return;
    }
    std::string item = names[0];
    std::string out;
    if (g_wcssDir) {
        const size_t slash = item.find_last_of('/');
        const std::string last = slash == std::string::npos ? item : item.substr(slash + 1);
        const std::string dir = fieldtext(kmdfm.kwrdir, sizeof kmdfm.kwrdir);
        out = dir + last;
    } else {
        out = item.substr(0, MCPFN);
    }
    const size_t end = out.find_last_not_of(" \t\n");
    out = end == std::string::npos ? std::string() : out.substr(0, end + 1);

    if (tvGetDefaultWorkset() == nullptr) {
        *nerr = 1385;
        setmsg("ERROR", *nerr);
        return;
    }
    const char* name = tvGetDefaultWorksetName();
    if (name == nullptr || *name == '\0') {
        *nerr = 1386;
        setmsg("ERROR", *nerr);
        return;
    }
    const std::string worksetName = name;
    // A WRITECSS refused leaves the workset as it found it, what memory was
    // reconciled into its rows gone again (the rule of every command that
    // may reconcile).
    alignFiles(nerr);
    if (*nerr != 0) return;
    // A set without a waveform is no set: nothing is written, so that no
    // table file of the base name is replaced by rows that belong to none.
    DBlist tree = tvGetDefaultTree();
    if (tree == nullptr || dblFirst<15>(tree) == nullptr) {
        *nerr = 1397;
        setmsg("ERROR", *nerr);
        return;
    }
    int ok = 0;
    clrmsg();
    if (cmdfm.lwascii) {
        ok = WriteCSSflatFiles(worksetName.c_str(), out.c_str());
    } else {
        ok = WriteCSSBfile(worksetName.c_str(), out.c_str(), g_wcssVerbose);
        if (g_wcssVerbose) std::printf("\n");
    }
    if (!ok && cmmsg.msgnum != 0) {
        // The writer built its own message: a name too long (916), or the
        // file it could not write and the system's reason.
        *nerr = cmmsg.msgnum;
    } else if (!ok) {
        *nerr = 115;
        setmsg("ERROR", *nerr);
        apcmsg(out);
    }
}

}  // namespace keb
