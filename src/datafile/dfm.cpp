#include "datafile/dfm.h"

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/commandlists.h"
#include "cmdline/options.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/heldsettings.h"

namespace keb {

CmDfm cmdfm;
KmDfm kmdfm;
CmDfr cmdfr;
int ftype = 0;
KmSnf kmsnf;
KmDataFileList kmdatafilelist;
CmDataFileList cmdatafilelist;

namespace {

// The cut, CONVERT's names and formats, DATAGEN's choices, SORT's keys, the
// read and write directories and forms, the readers' filters and switches
// (the workset's reconciliation and SEG-Y's time reference among them),
// READERR's and READTABLE's settings: held for every command of the
// data-file module and for the READ of the spectral-estimation sub-process,
// which reads the same, and for PLOTALPHA, which reads as READTABLE does.
const HoldSettings readsettings{
    {{2, 0}, {11, 4}, {5, 15}},
    {settingsof(cmdfm.icomORroll), settingsof(cmdfm.iztype), settingsof(cmdfm.lcut), settingsof(cmdfm.ocut),
     settingsof(cmdfm.icuter), settingsof(kmdfm.kcut), settingsof(cmdfm.icfmt), settingsof(kmdfm.kcfile),
     settingsof(kmdfm.kcfmt), settingsof(cmdfm.idgsub), settingsof(cmdfm.ndgfil), settingsof(kmdfm.kdgfil),
     settingsof(cmdfm.nSortOrder), settingsof(kmdfm.ksort), settingsof(cmdfm.idirection), settingsof(cmdfm.lechof),
     settingsof(cmdfm.lovrrq), settingsof(cmdfm.lwrdir), settingsof(cmdfm.iwfmt), settingsof(kmdfm.krddir),
     settingsof(kmdfm.kwrdir), settingsof(kmdfm.krdcssdir), settingsof(cmdfm.lshift), settingsof(cmdfm.lscale),
     settingsof(cmdfm.nMagSpec), settingsof(cmdfm.larray), settingsof(cmdfm.lrascii), settingsof(cmdfm.lwascii),
     settingsof(cmdfm.liftype), settingsof(cmdfm.lheader), settingsof(cmdfm.ltrust), settingsof(kmdfm.lstation),
     settingsof(kmdfm.kstation), settingsof(kmdfm.lchannel), settingsof(kmdfm.kchannel), settingsof(kmdfm.lbandw),
     settingsof(kmdfm.kbandw), settingsof(kmdfm.lorient), settingsof(kmdfm.korient), settingsof(kmdfm.kecbdf),
     settingsof(kmdfm.kecmem), settingsof(kmdfm.kdcont), settingsof(kmdfm.kdform)}};

// The write list, of the commands that write files of memory.
const HoldSettings writelist{{{2, 3}, {2, 17}, {2, 21}, {2, 24}, {2, 25}}, {settingsof(cmdfm.nwfl), settingsof(kmdfm.kwfl)}};

// What READDB sets from the words before its selection.
const HoldSettings readdbsettings{WHOLELINE, WHOLE_READDB,
                                  {settingsof(cmdfm.lshift), settingsof(cmdfm.lscale), settingsof(cmdfm.ltrust),
                                   settingsof(cmdfm.nMagSpec), settingsof(cmdfm.icomORroll)}};

// The reconciliation mode, read by MERGE, WRITESP and the stack's
// WRITESTACK as well.
const HoldSettings reconciliation{{{8, 1}, {6, 4}, {12, 19}}, {settingsof(cmdfm.icomORroll)}};

// SYNCHRONIZE's rounding and the pick preferences of the readers (PICKPREFS,
// PICKPHASE and their file).
const HoldSettings pickprefsheld{2, 0, {settingsof(cmdfm.lround), settingsof(cmdfm.lpref),
                                        settingsof(kmdfm.kprefsFileName), settingsof(kmdfm.ktPh), settingsof(kmdfm.ktAu)}};

// The files in memory and their blocks, the read windows, the tables of
// names and codes, the station renames, and the preferred authors (a list of
// no plain bytes, with its count; PICKAUTHOR changes both only once its line
// is read whole).
const NotSettings dfmstate{
    {settingsspan(cmdfm, &CmDfm::ndfl, &CmDfm::lechof), settingsspan(cmdfm, &CmDfm::ndxhdr, &CmDfm::nwfl),
     settingsof(cmdfm.nrwfmt), settingsspan(cmdfm, &CmDfm::ipckn, &CmDfm::lround),
     settingsspan(cmdfm, &CmDfm::icatco, &CmDfm::idgsub), settingsof(cmdfm.iauthors), settingsof(cmdfm.ldata),
     settingsof(cmdfm.lcommit), settingsspan(cmdfm, &CmDfm::nreadflag, &CmDfm::lcm6), settingsof(kmdfm.kdfl),
     settingsof(kmdfm.kdflrq), settingsof(kmdfm.kdirnm), settingsof(kmdfm.ksuffx), settingsof(kmdfm.kcuter),
     settingsof(kmdfm.krwfmt), settingsof(kmdfm.kpick), settingsof(kmdfm.kdgsub), settingsof(kmdfm.kauthors),
     settingsof(kmdfm.kbinORasc), settingsof(cmdfr), settingsof(ftype), settingsof(kmsnf),
     settingsof(kmdatafilelist), settingsof(cmdatafilelist)}};

}  // namespace

namespace {

template <size_t N>
void fill(char (&field)[N], const char* text) {
    setfield(field, static_cast<int>(N), text);
}

// Address of the header block of file n, to be written, or null when it
// has none. A header block is never shared (ownblock: error 901 otherwise).
float* headerblock(int n, int* nerr) {
    int slot = cmdfm.ndxhdr[n - 1];
    if (slot < 1 || slot >= cmmem.nallocated || cmmem.kebmem == nullptr || cmmem.kebmem[slot] == nullptr)
        return nullptr;
    return ownblock(slot, nerr);
}

void nosuchfile(int n, int* nerr) {
    *nerr = 1310;
    setmsg("ERROR", *nerr);
    apimsg(n);
}

}  // namespace

void inidfm() {
    inihdr();

    cmdfm.ndfl = 0;
    cmdfm.idflc = 0;
    cmdfm.ndsflcnt = 0;
    cmdfm.ncdir = 10;
    cmdfm.lechof = 1;
    for (int i = 0; i < MDFLSLOTS; ++i) {
        cmdfm.ndsndx[i] = 0;
        cmdfm.ndxhdr[i] = 0;
        cmdfm.ndxdta[i][0] = 0;
        cmdfm.ndxdta[i][1] = 0;
        cmdfm.nlndta[i] = 0;
        cmdfm.ncomp[i] = 0;
    }
    cmdfm.nwfl = 0;
    cmdfm.lovrrq = 0;
    cmdfm.lwrdir = 0;
    cmdfm.lcut = 0;
    cmdfm.ocut[0] = cmdfm.ocut[1] = 0.0f;
    cmdfm.icuter = 2;
    cmdfm.nrwfmt = 2;
    cmdfm.iwfmt = 1;
    cmdfm.icfmt[0] = cmdfm.icfmt[1] = 1;

    // Positions of the reference names in kpick and the float header field
    // each one names (0 for N, Z and G).
    int* positions[18] = {&cmdfm.ipckn,  &cmdfm.ipckz,  &cmdfm.ipckg,  &cmdfm.ipckb,
                          &cmdfm.ipcke,  &cmdfm.ipcko,  &cmdfm.ipcka,  &cmdfm.ipckt0,
                          &cmdfm.ipckt1, &cmdfm.ipckt2, &cmdfm.ipckt3, &cmdfm.ipckt4,
                          &cmdfm.ipckt5, &cmdfm.ipckt6, &cmdfm.ipckt7, &cmdfm.ipckt8,
                          &cmdfm.ipckt9, &cmdfm.ipckf};
    static const int fields[18] = {0, 0, 0, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < 18; ++i) {
        *positions[i] = i + 1;
        cmdfm.ipckhd[i] = fields[i];
        std::memcpy(kmdfm.kpick[i], ktimerefs[i], sizeof kmdfm.kpick[i]);
    }

    cmdfm.lround = 0;
    cmdfm.ldfree = 1;
    cmdfm.idgsub = 1;
    cmdfm.ndgfil = 1;
    cmdfm.lshift = 1;
    cmdfm.lscale = 0;
    cmdfm.nMagSpec = 0;
    cmdfm.iauthors = 0;
    cmdfm.nSortOrder = 0;
    cmdfm.larray = 0;
    cmdfm.lrascii = 1;
    cmdfm.lwascii = 1;
    cmdfm.lpref = 0;
    cmdfm.icomORroll = 0;
    for (int& d : cmdfm.idirection) d = 0;
    cmdfm.lcommit = 0;
    cmdfm.iztype = 9;
    cmdfm.liftype = 0;
    cmdfm.lheader = 0;
    cmdfm.ltrust = 1;
    cmdfm.nreadflag = 0;
    cmdfm.lread = 0;
    cmdfm.nfilesFirst = 0;
    cmdfm.lcm6 = 0;

    fill(kmdfm.kdfl, "");
    fill(kmdfm.kdflrq, "");
    fill(kmdfm.krddir, "");
    fill(kmdfm.kwrdir, "");
    fill(kmdfm.krdcssdir, "");
    kmdfm.lstation = 0;
    fill(kmdfm.kstation, "*");
    kmdfm.lchannel = 0;
    fill(kmdfm.kchannel, "*");
    kmdfm.lbandw = 0;
    fill(kmdfm.kbandw, "*");
    kmdfm.lorient = 0;
    fill(kmdfm.korient, "*");
    fill(kmdfm.kdirnm, "FIRST_TIME");
    fill(kmdfm.kwfl, "");
    for (int i = 1; i <= 100; ++i) {
        char suffix[3] = {static_cast<char>('0' + (i % 100) / 10), static_cast<char>('0' + i % 10),
                          '\0'};
        std::memcpy(kmdfm.ksuffx[i - 1], suffix, 3);
    }
    fill(kmdfm.kcut[0], "");
    fill(kmdfm.kcut[1], "");
    fill(kmdfm.kcuter[0], "FATAL");
    fill(kmdfm.kcuter[1], "USEBE");
    fill(kmdfm.kcuter[2], "FILLZ");
    fill(kmdfm.kecbdf, "WARNING ");
    fill(kmdfm.kecmem, "SAVE    ");
    for (auto& f : kmdfm.krwfmt) fill(f, "");
    fill(kmdfm.krwfmt[0], "KEB");
    fill(kmdfm.krwfmt[1], "ALPHA");
    fill(kmdfm.kcfile[0], "in.kaf");
    fill(kmdfm.kcfile[1], "out.kaf");
    fill(kmdfm.kcfmt[0], "%15.7g");
    fill(kmdfm.kcfmt[1], "%15.7g");
    fill(kmdfm.kdcont, "Y.");
    fill(kmdfm.kdform, "(5G15.7)");
    fill(kmdfm.kdgsub[0], "LOCAL");
    fill(kmdfm.kdgsub[1], "REGIONAL");
    fill(kmdfm.kdgsub[2], "TELESEIS");
    fill(kmdfm.kdgfil, " cdv.z");
    kmdfm.kauthors.clear();
    for (auto& f : kmdfm.ktPh) fill(f, "");
    for (auto& f : kmdfm.ktAu) fill(f, "");
    fill(kmdfm.kbinORasc[0], "BINARY");
    fill(kmdfm.kbinORasc[1], "ASCII");
    for (auto& f : kmdfm.ksort) fill(f, "");

    // The pick-preference file lies in the auxiliary directory; zbasename
    // ends the program when KEBAUX is unset or too long.
    char aux[MCPFN + 1];
    zbasename(aux, MCPFN + 1);
    fill(kmdfm.kprefsFileName, (fieldtext(aux, MCPFN + 1) + "/csspickprefs").c_str());

    std::memset(&cmdfr, 0, sizeof cmdfr);
    ftype = 0;
    fill(kmdatafilelist.kmode, "ALL");
    cmdatafilelist.nfiles = 0;
    cmdatafilelist.nselect = 0;
    cmdatafilelist.ipos = 0;
}

void inisnf() {
    // Old station names of the network and the names that replace them
    // when a data file is read.
    static const char* const table[MSNF][2] = {
        {"CL00", "CDV "}, {"CL01", "CSA "}, {"CL02", "CMN "}, {"CL03", "CDA "}, {"CL04", "CPN "},
        {"CL05", "CVL "}, {"CL06", "CPS "}, {"PIGS", "CPS "}, {"LTFT", "CTF "}, {"LWFT", "CWG "},
        {"LFRT", "CFR "}, {"ELKO", "ELK "}, {"KANA", "KNB "}, {"LAND", "LAC "}, {"MINA", "MNV "}};
    for (int i = 0; i < MSNF; ++i) {
        std::memcpy(kmsnf.ksnf[i], table[i][0], 5);
        std::memcpy(kmsnf.ksnf[MSNF + i], table[i][1], 5);
    }
    kmsnf.nsnf = MSNF;
}

void getfil(int n, int ldta, int* nlen, int* ndx1, int* ndx2, int* nerr) {
    *nerr = 0;
    const int slot = n >= 1 && n <= cmdfm.ndfl ? cmdfm.ndxhdr[n - 1] : 0;
    const float* block = slot >= 1 && slot < cmmem.nallocated ? cmmem.kebmem[slot] : nullptr;
    if (block == nullptr) {
        nosuchfile(n, nerr);
        *nlen = 0;
        *ndx1 = 0;
        *ndx2 = 0;
        return;
    }
    hdrfromblock(block);
    cmdfm.idflc = n;
    if (!ldta) return;
    *nlen = Nlndta[n];
    if (*nlen < 1) {
        *nerr = 1335;
        setmsg("ERROR", *nerr);
        *ndx1 = 0;
        *ndx2 = 0;
        return;
    }
    *ndx1 = Ndxdta(n, 1);
    *ndx2 = Ncomp[n] >= 2 ? Ndxdta(n, 2) : 1;
}

void putfil(int n, int* nerr) {
    *nerr = 0;
    float* block = (n >= 1 && n <= MDFLSLOTS) ? headerblock(n, nerr) : nullptr;
    if (*nerr != 0) return;
    if (block == nullptr) {
        nosuchfile(n, nerr);
        return;
    }
    hdrtoblock(block);
}

void forgetcurfile() { cmdfm.idflc = 0; }

std::string dflname(int n) {
    // Files are named one after another: the walk to the name last asked
    // for is kept with the list's text up to the delimiter after that name,
    // and a later name is walked to from there while that text is as it
    // was (the walk to it read nothing else), so that naming file after
    // file does not walk the list from its start each time.
    static struct {
        int n = 0, first = 0, last = 0;
        std::string text;
    } kept;
    if (n < 1) return std::string();
    const char* list = kmdfm.kdfl;
    int at = 0, first = 0, last = 0;
    const bool from_kept =
        kept.n > 0 && kept.n <= n && std::memcmp(list, kept.text.data(), kept.text.size()) == 0;
    if (from_kept) {
        at = kept.n;
        first = kept.first;
        last = kept.last;
    }
    for (; at < n; ++at) {
        if (!lnxtcl(list, MDFLNAMES + 1, &first, &last)) {
            kept.n = 0;
            return std::string();
        }
    }
    kept.n = n;
    kept.first = first;
    kept.last = last;
    // The text kept is the list's up to the delimiter after this name: from
    // the kept walk only the part past the text already kept (just compared)
    // is copied, so that naming file after file copies each name once.
    const size_t upto = static_cast<size_t>(last) + 1;
    if (from_kept && upto >= kept.text.size()) kept.text.append(list + kept.text.size(), upto - kept.text.size());
    else kept.text.assign(list, upto);
    return std::string(list + first - 1, static_cast<size_t>(last - first + 1));
}

void vflist(int* nerr) {
    *nerr = 0;
    if (cmdfm.ndfl <= 0) {
        *nerr = 1301;
        setmsg("ERROR", *nerr);
    }
}

void vfeven(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (!*leven) {
            *nerr = 1306;
        } else if (*iftype == *irlim || *iftype == *iamph) {
            *nerr = 1307;
        } else if (*iftype == *ixyz) {
            *nerr = 1378;
            setmsg("ERROR", *nerr);
            return;
        }
        if (*nerr != 0) {
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
    }
}

extern "C" void getnfiles(int* count) { *count = cmdfm.ndfl; }

extern "C" void setnfiles(int count) {
    if (count > MDFL) count = MDFL;
    if (count < 0) count = 0;
    cmdfm.ndfl = count;
}

void markhdr(int current, int first, int last, const char* marker, double time, const char* label) {
    // The marker's time field and the text slot of its label.
    float* field = nullptr;
    int slot = 0;
    char c0 = marker != nullptr ? marker[0] : '\0';
    char c1 = c0 != '\0' ? marker[1] : '\0';
    if (c0 >= 'a' && c0 <= 'z') c0 = static_cast<char>(c0 - 32);
    if (c0 == 'A') {
        field = a;
        slot = 6;
    } else if (c0 == 'O') {
        field = o;
        slot = 5;
    } else if (c0 == 'F') {
        field = f;
        slot = 17;
    } else if (c0 == 'T' && c1 >= '0' && c1 <= '9') {
        field = t0 + (c1 - '0');
        slot = 7 + (c1 - '0');
    }
    std::string text = label != nullptr ? std::string(label, strnlen(label, 8)) : std::string();

    int nerr = 0;
    for (int n = first; n <= last; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &nerr);
        if (nerr != 0) break;
        if (field != nullptr) {
            *field = static_cast<float>(time);
            sethdrtext(kmhdr.khdr[0], slot, text);
        }
        putfil(n, &nerr);
        if (nerr != 0) break;
    }
    if (current > 0) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(current, 0, &nlen, &ndx1, &ndx2, &nerr);
    }
}

void setinputmode(const char* mode) {
    char c = mode != nullptr ? mode[0] : '\0';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    fill(kmdatafilelist.kmode, c == 'S' ? "SELECT" : "ALL");
    cmdatafilelist.ipos = 0;
}

void selectinputfiles(const int* list, int count) {
    if (count > MDFL) count = MDFL;
    if (count < 0) count = 0;
    for (int i = 0; i < count; ++i) cmdatafilelist.iselect[i] = list[i];
    cmdatafilelist.nselect = count;
    cmdatafilelist.ipos = 0;
}

int nextinputfile(int* n) {
    if (kmdatafilelist.kmode[0] == 'S') {
        if (*n < 1) cmdatafilelist.ipos = 0;
        if (cmdatafilelist.ipos < cmdatafilelist.nselect) {
            *n = cmdatafilelist.iselect[cmdatafilelist.ipos++];
            return 1;
        }
    } else {
        if (*n < 1) cmdatafilelist.nfiles = cmdfm.ndfl;
        if (*n < cmdatafilelist.nfiles) {
            ++*n;
            return 1;
        }
    }
    *n = 0;
    return 0;
}

void getxw(double x, float* value) {
    *value = 0.0f;
    const int n = cmdfm.idflc;
    if (n < 1 || n > cmdfm.ndfl || n > MDFL) return;
    const int slot = Ndxdta(n, 1);
    const int npts = Nlndta[n];
    if (slot < 1 || slot >= cmmem.nallocated || npts < 1) return;
    const float* data = cmmem.kebmem[slot];
    if (data == nullptr) return;
    // Rounded to the nearest sample by adding half an interval and
    // truncating toward zero; kept within the data whatever the time.
    const double at = (x - *b + *delta / 2.0) / *delta;
    long index = 0;
    if (at >= npts - 1) index = npts - 1;
    else if (at > 0.0) index = static_cast<long>(at);
    *value = data[index];
}

void getyw(double x, float* value) { getxw(x, value); }

DfmHooks dfmhooks;
namespace {
const NotSettings dfmhooksset{{settingsof(dfmhooks)}};  // set at start-up, by no command
}  // namespace

void setrng() {
    if (dfmhooks.setrng) dfmhooks.setrng();
}

void kebToTrevak(int ldelete, int lrecall, int lcommit, int* nerr) {
    *nerr = 0;
    if (dfmhooks.kebToTrevak) dfmhooks.kebToTrevak(ldelete, lrecall, lcommit, nerr);
}

void alignFiles(int* nerr) {
    *nerr = 0;
    if (dfmhooks.alignFiles) dfmhooks.alignFiles(nerr);
}

void setFirstNewFile(int lmore, int* nerr) {
    *nerr = 0;
    cmdfm.nfilesFirst = lmore ? cmdfm.ndfl : 0;
}

void deleteAllKebFiles(int* nerr, int lnames) {
    *nerr = 0;
    if (dfmhooks.deleteAllKebFiles) dfmhooks.deleteAllKebFiles(nerr, lnames);
    else freedfl(lnames, nerr);
}

void* worksetTree() { return dfmhooks.worksetTree ? dfmhooks.worksetTree() : nullptr; }

const char* worksetName() {
    return dfmhooks.worksetName ? dfmhooks.worksetName() : nullptr;
}

void worksetDelete(const char* name) {
    if (dfmhooks.worksetDelete) dfmhooks.worksetDelete(name);
}

void worksetDeleteWfdiscs(void* tree, const int* positions, int count) {
    if (dfmhooks.worksetDeleteWfdiscs) dfmhooks.worksetDeleteWfdiscs(tree, positions, count);
}

}  // namespace keb
