/*
 * Parses the TRANSFER command, checks the instrument descriptions it names and runs the correction
 * over the files in memory. xicmc hands the command to xtransfer, whose body transferCommand walks
 * the tokens and lets getins fill the FROM or the TO half of cmicm and kmicm. ckinst then judges
 * both halves, and the list, spacing, sample and frequency-limit checks cover the files before the
 * loop that changes samples begins. That loop passes each trace to transfer together with four
 * work arrays shared by all traces. iniicm has to run first, because getins matches type names
 * against the table it copies into kmicm.
 */
#include "response/icm.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "response/evresp.h"
#include "response/responses.h"
#include "runtime/heldsettings.h"

namespace keb {

// Parsed settings live here rather than in transferCommand, which does not reset them at its
// start: an option left out of a command finds whatever value the block holds at that moment.
CmIcm cmicm;
KmIcm kmicm;

namespace {

const HoldSettings icmheld{14, 0, {settingsof(cmicm), settingsof(kmicm)}};
}  // namespace

namespace {

// The position in this table is the type's number: getins gets it counted from 1, so DBASE, the
// last entry, is 47 and has to agree with kDbase. An entry can have at most 8 characters, since
// iniicm copies it into a field of 9 bytes. A new type also means raising MINSTYPES.
const char* const kTypes[MINSTYPES] = {
    "ACC",     "BBDISP",   "BBVEL",    "BENBOG", "DSS",    "DWWSSN",  "EKALP6",   "EKASP2",   "ELMAG",  "IW",
    "GBALP",   "GBASP",    "GENERAL",  "GSREF",  "HFSLPWB", "S750",   "DRQ",      "VORQ",     "LRSMLP", "LRSMSP",
    "NORESS",  "NORESSHF", "OLDBB",    "OLDKIR", "PORTABLE", "PTBLLP", "REDKIR",   "RSTN",     "SANDIA", "SANDIA3",
    "SRO",     "VEL",      "WA",       "WABN",   "WIECH",  "WWLPBN",  "WWSP",     "WWSPBN",   "YKALP",  "YKASP",
    "POLEZERO", "NONE",    "REFTEK",   "DRN",    "EVALRESP", "FAPFILE", "DBASE"};
constexpr int kDbase = 47;

// Tests a prefix, not the whole name: "SANDIA" also matches SANDIA3, and "NORESS" also matches
// NORESSHF, so ckinst applies the same sub-type rules to both. A word with a trailing blank, such
// as "VEL ", asks for the complete name and relies on the field being padded with blanks.
bool begins(const char* name, const char* word) { return std::strncmp(name, word, std::strlen(word)) == 0; }

std::string trimmed(const char* field, int size) { return fieldtext(field, size); }

// The texts are appended after the message is set, in the order given, and a null one is skipped.
void error(int number, const char* text = nullptr, const char* more = nullptr) {
    setmsg("ERROR", number);
    if (text != nullptr) apcmsg2(text, static_cast<int>(std::strlen(text)));
    if (more != nullptr) apcmsg2(more, static_cast<int>(std::strlen(more)));
}

char at(const char* sub, int i) {
    const char c = sub[i];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first 8 characters of the sub-type, upper-cased.
std::string first8(const char* sub) {
    // Starting from eight blanks gives every sub-type the same length: "bb" becomes "BB" and six
    // blanks. ckinst can therefore index any of the 8 positions of a short sub-type and compare
    // without regard to case.
    std::string s(8, ' ');
    for (int i = 0; i < 8 && sub[i] != '\0'; ++i) s[static_cast<size_t>(i)] = at(sub, i);
    return s;
}

// strchr also finds the terminator of the set, so a '\0' has to be turned away first. A blank is
// padding from first8 and means that the position was not given.
bool in(char c, const char* set) { return c != '\0' && c != ' ' && std::strchr(set, c) != nullptr; }

}  // namespace

void iniicm() {
    cmicm = CmIcm{};
    std::memset(&kmicm, 0, sizeof kmicm);
    for (auto* f : {kmicm.kfrom[0], kmicm.kfrom[1], kmicm.kto[0], kmicm.kto[1]}) setfield(f, MINSNAME, "");
    cmicm.lprew = 0;
    // The order is set although the switch is off, so that switching prewhitening on without a
    // number uses order 6.
    cmicm.nprew = 6;
    // The default limits leave ordinary data untouched by the taper: f1 and f2 lie below 0 Hz, and
    // f3 is far above usual Nyquist frequencies. The negative f1 also lets frequency 0 through the
    // limit check in transferCommand.
    cmicm.freq[0] = -2.0f;
    cmicm.freq[1] = -1.0f;
    cmicm.freq[2] = 100000.0f;
    cmicm.freq[3] = 1000000.0f;
    cmicm.ninstypes = MINSTYPES;
    cmicm.lprewfd = 0;
    for (int i = 0; i < MINSTYPES; ++i) setfield(kmicm.kinstypes[i], 9, kTypes[i]);
    clearEVRESPstrucs();
}

void xicmc(int index, int* nerr) {
    *nerr = 0;
    if (index == 1) {
        xtransfer(nerr);
        return;
    }
    if (index == 2) {
        xprewit(nerr);
        return;
    }
    *nerr = 901;
    setmsg("ERROR", 901);
    apcmsg2("in XICMC", 8);
}

// Reads the type name first, then takes options in any order until a token fits none of them. That
// token is left unread for transferCommand, which may find TO or FREQ there. Values go straight
// into the caller's arrays, and the flags beside them are set to 1 but not cleared here.
void getins(int* done, float* params, int* lparams, int* nzeros, int* lnzeros, char* names, int* lnames,
            int* nerr) {
    *nerr = 0;
    int index = 0;
    const ListMatch m = optlistword(kmicm.kinstypes[0], 9, MINSTYPES, &index);
    if (m != ListMatch::found) {
        if (m == ListMatch::none) {
            cfmt("UNKNOWN INSTRUMENT TYPE:$", 25);
            cresp();
        }
        // lcmore is called for its error code here: a pending syntax error goes into *nerr, and
        // 1001 stands in when there is none.
        lcmore(nerr);
        if (*nerr == 0) *nerr = 1001;
        *done = 1;
        return;
    }
    setfield(names, MINSNAME, trimmed(kmicm.kinstypes[index - 1], 9));
    lnames[0] = 1;
    // The order fixes the slot in params and lparams, and ckinst refers to the same slots counted
    // from 1: DAMPING is params[2] here and number 3 there.
    static const char* const reals[6] = {"FREEPERIOD$", "MAGNIFICATION$", "DAMPING$",
                                         "CORNER$",     "GAIN$",          "HIGHPASS$"};
    static const char* const texts[6] = {"STATION$", "CHANNEL$", "NETWORK$", "DATE$", "TIME$", "LOCID$"};
    int e = 0;
    while (lcmore(&e)) {
        bool took = false;
        for (int i = 0; i < 6 && !took; ++i)
            if (lkreal(reals[i], static_cast<int>(std::strlen(reals[i])), &params[i])) {
                lparams[i] = 1;
                took = true;
            }
        if (took) continue;
        if (lkint("NZEROS$", 7, nzeros)) {
            *lnzeros = 1;
            continue;
        }
        char text[MINSNAME];
        int nchar = 0;
        if (lkname("SUBTYPE$", 8, 128, text, MINSNAME, &nchar)) {
            // For DBASE the sub-type is read past with a warning and the field blanked; lnames[1]
            // is not set, so the type does not count as having a sub-type.
            if (index == kDbase) {
                setmsg("WARNING", 2117);
                outmsg();
                clrmsg();
                setfield(names + MINSNAME, MINSNAME, "");
            } else {
                // The sub-type belongs in the field directly behind the name, MINSNAME bytes on,
                // where ckinst looks for it too.
                setfield(names + MINSNAME, MINSNAME, std::string(text, static_cast<size_t>(nchar)));
                lnames[1] = 1;
            }
            continue;
        }
        const int side = getTransferDirection();
        for (int i = 0; i < 6 && !took; ++i)
            if (lkchar(texts[i], static_cast<int>(std::strlen(texts[i])), 128, text, MINSNAME, &nchar)) {
                // At most 128 characters are asked for and the buffer holds 129, so the terminator
                // fits even after the longest text.
                text[nchar] = '\0';
                switch (i) {
                    case 0: setStationName(text, side); break;
                    case 1: setChannelName(text, side); break;
                    case 2: setNetworkName(text, side); break;
                    case 3:
                    case 4:
                        // A day or a time that does not exist is refused
                        // rather than carried into the next day or year.
                        if ((i == 3 ? setDate(text, side) : setTime(text, side)) < 0) {
                            // The value has already been consumed, so the position goes back by
                            // one to make the message refer to it.
                            cmcom.itok -= 1;
                            cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                            cresp();
                        }
                        break;
                    default: setLocidName(text, side); break;
                }
                took = true;
            }
        if (took) continue;
        if (lkname("FNAME$", 6, 128, text, MINSNAME, &nchar)) {
            if (index == kDbase) {
                setmsg("WARNING", 2117);
                outmsg();
                clrmsg();
            } else {
                text[nchar] = '\0';
                setFileName(text, getTransferDirection());
            }
            continue;
        }
        break;
    }
    *done = lcmore(&e) ? 0 : 1;
    if (e != 0) *nerr = e;
}

// Applies the rules type by type and stops at the first one broken; a type with no rule here
// passes. The sub-type is judged on its upper-cased first 8 characters, while messages quote it as
// it was typed.
void ckinst(const float* params, const int* lparams, int nzeros, int lnzeros, char* names, const int* lnames,
            int* nerr) {
    (void)params;
    *nerr = 0;
    const char* name = names;
    const char* sub = names + MINSNAME;
    const std::string s8 = first8(sub);
    const std::string subtext = trimmed(sub, MINSNAME);
    const bool hassub = lnames[1] != 0;
    // Parameter numbers count from 1 in the order getins uses, so {1, 3, 4} asks for FREEPERIOD,
    // DAMPING and CORNER.
    auto given = [&](std::initializer_list<int> which) {
        for (int i : which)
            if (!lparams[i - 1]) return false;
        return true;
    };
    auto fail = [&](int number, const char* text = nullptr, bool withsub = false) {
        *nerr = number;
        error(number, text, withsub ? subtext.c_str() : nullptr);
    };
    auto blank_after = [&](int from) {
        for (int i = from; i < 8; ++i)
            if (s8[static_cast<size_t>(i)] != ' ') return false;
        return true;
    };
    if (begins(name, "ELMAG") && !given({1, 2})) return fail(2101);
    if (begins(name, "IW") && !lnzeros) return fail(2102);
    if (begins(name, "GENERAL") && !(lnzeros && given({2, 1, 3}))) return fail(2103);
    // The zero tables hold 30 zeros.
    if ((begins(name, "IW") || begins(name, "GENERAL")) && nzeros > 30) {
        *nerr = 2109;
        error(2109, name[0] == 'I' ? "IW" : "GENERAL", "30");
        return;
    }
    if (begins(name, "POLEZERO") && !hassub) return fail(2104, "POLEZERO");
    if (begins(name, "DRQ")) {
        if (!hassub) return fail(2104, "DRQ");
        if (!in(s8[0], "LMKEB") || !in(s8[1], "VRTB")) return fail(2105, "DRQ:", true);
        // Just the exact sub-type "BB" needs FREEPERIOD and DAMPING; blank_after(2) keeps longer
        // ones that begin with BB out of this rule.
        if (s8[0] == 'B' && s8[1] == 'B' && blank_after(2) && !given({1, 3})) return fail(2106);
    }
    if (begins(name, "NORESS")) {
        if (!hassub) return fail(2104, "NORESS.");
        if (!in(s8[0], "LIS") || s8[1] != 'P') return fail(2105, "NORESS:", true);
    }
    if (begins(name, "PORTABLE") && !given({1, 3, 4})) return fail(2107);
    if (begins(name, "RSTN")) {
        if (!hassub) return fail(2104, "RSTN.");
        const std::string st = s8.substr(0, 2);
        // A valid sub-type reads like "CPKL.Z": two letters of station, K or 7, one of L, M or S,
        // a point, and one of Z, N or E.
        if (!(st == "CP" || st == "NT" || st == "NY" || st == "ON" || st == "SD") || !in(s8[2], "K7") ||
            !in(s8[3], "LMS") || s8[4] != '.' || !in(s8[5], "ZNE"))
            return fail(2105, "RSTN:", true);
    }
    if (begins(name, "SANDIA")) {
        if (!hassub) return fail(2104, "SANDIA.");
        const char a = s8[0], b = s8[1], c = s8[2];
        const bool ok1 = a == 'N' || a == 'O';
        // E goes with O alone, so "OE" passes and "NE" does not. An N in first place also needs V,
        // R or T in third place, as in "NTV".
        const bool ok2 = in(b, "TLBDNE") && (b != 'E' || a == 'O');
        const bool ok3 = a != 'N' || in(c, "VRT");
        if (!(ok1 && ok2 && ok3)) {
            *nerr = 2105;
            error(2105, "SANDIA:", subtext.c_str());
            if (b == 'E' && a != 'O') aplmsg("Invalid combination of \"O\" and \"E\".", static_cast<int>(std::strlen("Invalid combination of \"O\" and \"E\".")) + 1);
            if (a == 'N' && !in(c, "VRT")) {
                setmsg("ERROR", 2105);
                aplmsg("Sub-type \"N\" must be combined with", static_cast<int>(std::strlen("Sub-type \"N\" must be combined with")) + 1);
                apcmsg2("\"V\", \"R\", or \"T\".", 17);
            }
            return;
        }
    }
    if (begins(name, "SRO")) {
        if (!hassub) return fail(2104, "SRO.");
        if (!(s8 == "BB      " || s8 == "SP      " || s8 == "LPDE    ")) {
            fail(2105, "SRO:", true);
            if (s8 == "LPST    ") aplmsg("This sub-type is not currently supported.", static_cast<int>(std::strlen("This sub-type is not currently supported.")) + 1);
            return;
        }
    }
    if (begins(name, "REFTEK") && !given({1, 3, 4, 6})) return fail(2113);
    if (begins(name, "DRN")) {
        if (!hassub) return fail(2104, "DRN.");
        if (!((s8[0] == 'B' && s8[1] == 'B') || (s8[0] == 'H' && s8[1] == 'F'))) {
            fail(2105, "DRN:", true);
            aplmsg("Allowed subtypes are BB and HF.", static_cast<int>(std::strlen("Allowed subtypes are BB and HF.")) + 1);
            return;
        }
    }
}

namespace {
void transferCommand(int* nerr);
}

// The work sits in a function of its own because it returns from many places; the disconnect then
// follows each of them, errors included.
void xtransfer(int* nerr) {
    transferCommand(nerr);
    // A connection a database response opened lasts to the end of the command.
    DisconnectFromOracleTransfer();
}

namespace {

void transferCommand(int* nerr) {
    *nerr = 0;
    clearEVRESPstrucs();
    while (lcmore(nerr)) {
        int done = 0;
        // TO is tried when FROM did not match. The direction must be set before getins runs,
        // because getins asks for it when storing station, channel, date and similar values.
        const bool from = lckey("FROM#$", 6) != 0;
        if (from || lckey("TO#$", 4)) {
            setTransferDirection(from ? 0 : 1);
            if (from)
                getins(&done, cmicm.fpfrom, cmicm.lfpfrom, &cmicm.ipfrom, &cmicm.lipfrom, kmicm.kfrom[0],
                       cmicm.lkpfrom, nerr);
            else
                getins(&done, cmicm.fpto, cmicm.lfpto, &cmicm.ipto, &cmicm.lipto, kmicm.kto[0], cmicm.lkpto,
                       nerr);
            if (*nerr != 0) return;
            if (done) break;
            continue;
        }
        float limits[4];
        int count = 0;
        if (lkra("FREQ#LIMITS$", 12, 4, 4, limits, &count)) {
            if (count != 4) continue;
            // The taper needs f1 < f2 < f3 < f4: limits out of order are
            // refused before any file changes, and the limits held stay.
            if (!(limits[0] < limits[1] && limits[1] < limits[2] && limits[2] < limits[3])) {
                *nerr = 2111;
                setmsg("ERROR", *nerr);
                for (float f : limits) apfmsg(f);
                return;
            }
            std::copy(limits, limits + 4, cmicm.freq);
            continue;
        }
        const int keytoken = cmcom.itok;
        if (lckey("PREW#HITEN$", 11)) {
            int on = 0, n = 0;
            // Position of the value, for the message; keytoken above is the position of the
            // keyword, to which the loop returns for a second reading.
            const int numtoken = cmcom.itok;
            if (lclog(&on)) {
                cmicm.lprew = on;
            } else if (lcint(&n)) {
                // An order below 1 would leave prewhitening on but doing
                // nothing: it is refused, and a mended order is read again
                // with its keyword.
                if (n < 1) {
                    cmcom.itok = numtoken;
                    cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                    cresp();
                    cmcom.itok = keytoken;
                    continue;
                }
                cmicm.lprew = 1;
                // Orders above 12 are lowered without a message: 20 is held as 12.
                cmicm.nprew = std::min(n, 12);
            } else {
                cfmt("NEED \"ON\", \"OFF\" OR AN INTEGER:$", 32);
                cresp();
            }
            continue;
        }
        int e = 0;
        // Separates a token that fits no option from a command that has ended or holds a syntax
        // error; in the latter cases the loop stops and the call after it collects the error.
        if (!lcmore(&e)) break;
        cfmt("Illegal Option:$", 16);
        cresp();
    }
    lcmore(nerr);  // a syntax error the loop ended on
    if (*nerr != 0) return;

    // A direction that was not named becomes NONE, so ckinst and transfer both receive a type name
    // for each side.
    if (!cmicm.lkpfrom[0]) {
        setfield(kmicm.kfrom[0], MINSNAME, "NONE");
        cmicm.lkpfrom[0] = 1;
    }
    if (!cmicm.lkpto[0]) {
        setfield(kmicm.kto[0], MINSNAME, "NONE");
        cmicm.lkpto[0] = 1;
    }
    ckinst(cmicm.fpfrom, cmicm.lfpfrom, cmicm.ipfrom, cmicm.lipfrom, kmicm.kfrom[0], cmicm.lkpfrom, nerr);
    if (*nerr != 0) return;
    ckinst(cmicm.fpto, cmicm.lfpto, cmicm.ipto, cmicm.lipto, kmicm.kto[0], cmicm.lkpto, nerr);
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;
    // Checked for every file before any changes: the transform would turn a
    // whole trace into NaN.
    vffinite(1, nerr);
    if (*nerr != 0) return;
    // Order 0 stands for no prewhitening. The variable is handed to transfer by pointer and shared
    // by the whole loop, so a value changed there would carry over to the following files.
    int order = cmicm.lprew ? cmicm.nprew : 0;

    // One transform length serves all files: the smallest power of two that holds the longest.
    // With 1000 samples as the longest, nfft is 1024 and nfreq 513.
    int longest = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) longest = std::max(longest, Nlndta[n]);
    int nfft = 1;
    while (nfft < longest) nfft *= 2;
    const int nfreq = nfft / 2 + 1;
    // The taper is 0 at and outside f1 and f4: limits that leave no
    // frequency of a file's transform, from 0 to its Nyquist frequency,
    // strictly between them would make every sample 0.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const double step = 1.0 / (nfft * static_cast<double>(*delta));
        const double f1 = cmicm.freq[0], f4 = cmicm.freq[3];
        // The lowest transform frequency strictly above f1. With nfft 1024 and a spacing of 0.01 s
        // the step is about 0.0977 Hz: f1 = 0.1 gives floor(1.024) + 1 = 2 steps, about 0.195 Hz,
        // and f1 = 0 gives one step, since 0 itself is not above it. The file passes if this
        // frequency is no higher than Nyquist and below f4.
        const double first = f1 < 0.0 ? 0.0 : (std::floor(f1 / step) + 1.0) * step;
        if (!(first <= (nfft / 2) * step && first < f4)) {
            *nerr = 2120;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            apfmsg(static_cast<float>(step));
            apfmsg(static_cast<float>(0.5 / *delta));
            return;
        }
    }
    int slots[4] = {0, 0, 0, 0};
    // The real transform's two arrays of nfft/2 doubles (at least one) and
    // the two response arrays of nfreq doubles.
    const int halfwords = std::max(nfft, 2);
    // Sizes count floats, and a double takes two of them: nfft/2 doubles need nfft floats. For
    // nfft = 1024 the sizes are 1024, 1024, 1026 and 1026. The minimum of 2 leaves room for one
    // double when nfft is 1.
    const int sizes[4] = {halfwords, halfwords, 2 * nfreq, 2 * nfreq};
    float* room[4] = {};
    int taken = 0;
    // taken counts the blocks obtained: a failed request leaves the loop before the increment, so
    // the release below does not touch its slot.
    for (; taken < 4; ++taken) {
        room[taken] = allamb(&cmmem, sizes[taken], &slots[taken], nerr);
        if (*nerr != 0) break;
    }
    bool complete = false;
    if (*nerr == 0) {
        double* sre = reinterpret_cast<double*>(room[0]);
        double* sim = reinterpret_cast<double*>(room[1]);
        double* xre = reinterpret_cast<double*>(room[2]);
        double* xim = reinterpret_cast<double*>(room[3]);
        complete = true;
        for (int n = 1; n <= cmdfm.ndfl; ++n) {
            int nlen = 0, ndx1 = 0, ndx2 = 0;
            getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) {
                complete = false;
                break;
            }
            float* y = writablesamples(ndx1, nerr);
            if (*nerr != 0) {
                complete = false;
                break;
            }
            transfer(y, nlen, static_cast<double>(*delta), cmicm.fpfrom, &cmicm.ipfrom, kmicm.kfrom[0], cmicm.fpto,
                     &cmicm.ipto, kmicm.kto[0], MINSNAME, cmicm.freq, &order, sre, sim, nfft, xre, xim, nfreq,
                     nerr);
            if (*nerr != 0) {
                complete = false;
                break;
            }
            *scale = 1.0f;
            // The header extremes have to follow the corrected samples, so they are computed after
            // transfer and before putfil.
            extrma(y, 1, nlen, depmin, depmax, depmen);
            // The output type decides the kind of dependent variable: NONE gives displacement, VEL
            // velocity and ACC acceleration. For other types the header value stays as it was.
            if (begins(kmicm.kto[0], "NONE ")) *idep = *idisp;
            else if (begins(kmicm.kto[0], "VEL ")) *idep = *ivel;
            else if (begins(kmicm.kto[0], "ACC ")) *idep = *iacc;
            putfil(n, nerr);
            if (*nerr != 0) {
                complete = false;
                break;
            }
        }
    }
    // Runs after success and failure alike, in reverse order of allocation. The separate e keeps a
    // release from overwriting the error held in *nerr.
    for (int i = taken - 1; i >= 0; --i) {
        int e = 0;
        relamb(&cmmem, slots[i], &e);
    }
    // Skipped unless all files went through; a failure in allocation or at any file leaves
    // complete false.
    if (complete) setrng();
}

}  // namespace

}  // namespace keb
