/*
 * Keeps the state of the executive module in two global blocks, numbers in cmexm and texts in
 * kmexm, and gives it its start values. While the program's statics are built, the constants below
 * register byte ranges of these blocks, either as settings that a command holds or as state that
 * is not a setting. HeldSettings later copies a command's ranges out and putback copies them back,
 * so the ranges follow the layout of the structs and not the values. iniexm fills both blocks, and
 * the text-wait pair at the end reads and writes one field of kmexm.
 */
#include "runtime/exm.h"

#include <cstring>

#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"

namespace keb {

CmExm cmexm;
KmExm kmexm;

namespace {

// FUNCGEN's function and its parameters; EVALUATE's terms and where its
// value goes.
const HoldSettings funcgenheld{1, 8, {settingsspan(cmexm, &CmExm::nfgfuncs, &CmExm::nrepwords)}};
// A span is given by two members, so it covers whatever lies between them in CmExm. Here that
// takes in nevalterms, ifeval, fevalvalue, ievallogic and levalfloat without naming them. A member
// moved or added in the struct changes what the command holds, with no error from the compiler.
const HoldSettings evaluateheld{
    1, 15, {settingsspan(cmexm, &CmExm::levalarith, &CmExm::lpauseperiod), settingsof(kmexm.kevaldest)}};
// PRODUCTION's and CORRECTION's switches, PAUSE's period and message,
// GETBB's choices (its output is the terminal or none, no file held open),
// SETMACRO's folders and READERR's mode when no file is in memory.
const HoldSettings productionheld{1, 2, {settingsof(cmexm.lproduction)}};
const HoldSettings correctionheld{1, 11, {settingsof(cmexm.lcorrection)}};
const HoldSettings pauseheld{
    1, 13, {settingsspan(cmexm, &CmExm::lpauseperiod, &CmExm::nmacrodirs), settingsof(kmexm.kpausemsg)}};
// getoutfile lies inside this span, and a hold copies bytes, so what is kept and put back is the
// FILE pointer and not the state of the stream.
const HoldSettings getbbheld{1, 17, {settingsspan(cmexm, &CmExm::lgetall, &CmExm::nerrmodes),
                                     settingsof(kmexm.kgetnames), settingsof(kmexm.kgetfile)}};
// The count and the table of folders are held together, so that after a putback nmacrodirs still
// agrees with the names in kmacrodir.
const HoldSettings setmacroheld{1, 21, {settingsof(cmexm.nmacrodirs), settingsof(kmexm.kmacrodir)}};
const HoldSettings nofilesheld{2, 2, {settingsof(kmexm.knofilesmode)}};

// REPORT's items of the line, the tables of names, the transcripts and
// their files, the traced variables, the last macro run, the prompt (which
// the sub-processes change), the time and system of the start.
const NotSettings exmstate{{settingsspan(cmexm, &CmExm::nrepwords, &CmExm::lgetall),
                            settingsspan(cmexm, &CmExm::nerrmodes, &CmExm::levalarith),
                            settingsfrom(cmexm, &CmExm::ntranscripts), settingsof(kmexm.kprompt),
                            settingsspan(kmexm, &KmExm::ktime, &KmExm::kgetnames), settingsof(kmexm.kerrmodes),
                            settingsspan(kmexm, &KmExm::kevalops, &KmExm::kevaldest),
                            settingsspan(kmexm, &KmExm::klastmacro, &KmExm::ktextwait), settingsof(kmexm.ktextwait)}};

}  // namespace

// Can run again at any time, since it assigns each value outright and depends on none left from
// before. ktime, kdate and ksystem are not touched here and keep what they hold.
void iniexm() {
    // The name fields are 9 bytes, 8 characters and the NUL, and setfield cuts whatever is longer,
    // so the names are written here already cut, as in QUADRATI. The length of each list is
    // repeated as a number below, in its count and in the loop that stores it; all of them must
    // change together.
    static const char* fgfuncs[] = {"IMPULSE", "STEP", "BOXCAR", "TRIANGLE", "SINE",    "LINE",
                                    "QUADRATI", "CUBIC", "RANDOM", "SEISMOGR", "UNIT", "IMPSTRIN"};
    static const char* repwords[] = {"HPF",    "APF",     "COLOR",  "FILEID", "PICKS", "TITLE",
                                     "XLABEL", "YLABEL",  "CUT",    "XLIM",   "MEMORY", "DEVICES",
                                     "LINE",   "SYMBOL",  "GTEXT",  "YLIM",   "MTW",   "WIDTH"};
    // The five signs at places 1 to 5 return as words in the same order at places 16 to 20, so +
    // is 1 and ADD is 16.
    static const char* evalops[] = {"+",     "-",      "*",   "/",    "**",   "SQRT",     "EXP",
                                    "ALOG",  "ALOG10", "SIN", "ASIN", "COS",  "ACOS",     "TAN",
                                    "ATAN",  "ADD",    "SUBTRACT", "MULTIPLY", "DIVIDE", "POWER"};
    static const char* logicops[] = {"LT", "LE", "GT", "GE", "EQ", "NE"};
    static const char* errmodes[] = {"FATAL", "WARNING", "IGNORE", "SAVE", "DELETE"};

    CmExm& c = cmexm;
    c.lproduction = 0;
    c.lcorrection = 0;
    c.nfgfuncs = 12;
    c.ifgfunc = 1;
    c.nfgpoints = 100;
    c.fgdelta = 1.0f;
    c.fgbegin = 0.0f;
    c.fgsico[0] = 0.05f;
    c.fgsico[1] = 0.0f;
    c.fglico[0] = c.fglico[1] = 1.0f;
    for (float& v : c.fgquco) v = 1.0f;
    for (float& v : c.fgcuco) v = 1.0f;
    c.fgraco[0] = 1.0f;
    c.fgraco[1] = 12357.0f;
    for (float& v : c.fgimpulses) v = 0.0f;
    c.nrepwords = 18;
    for (int& v : c.irep) v = 0;
    c.nrepitems = 0;
    c.lgetall = 1;
    c.lgetnames = 1;
    c.lgetnewline = 1;
    c.getoutfile = stdout;
    c.nerrmodes = 5;
    c.nevalops = 20;
    c.nlogicops = 6;
    c.levalarith = 1;
    c.nevalterms = 1;
    for (int& v : c.ifeval) v = 0;
    c.ifeval[0] = 3;
    for (float& v : c.fevalvalue) v = 0.0f;
    c.fevalvalue[0] = c.fevalvalue[1] = 1.0f;
    c.ievallogic = 0;
    c.levalfloat = 1;
    c.lpauseperiod = 0;
    c.npausems = 10000;
    c.nmacrodirs = 0;
    c.ntranscripts = 0;
    c.itranscript = 1;
    c.itranaction = 1;
    for (int i = 0; i < MTRANSCRIPTS; ++i) {
        c.transfile[i] = nullptr;
        for (int t = 0; t < 6; ++t) c.ltransflags[i][t] = 1;
    }
    c.ntraced = 0;
    for (int i = 0; i < MTRACED; ++i) {
        // An empty text still fills the field: 16 blanks, then the NUL at index 16, which indexb
        // measures as length 0.
        setfield(c.ktraced[i], 17, "");
        c.lblackboard[i] = 0;
        setfield(c.ktracedvalue[i], 1002, "");
    }

    KmExm& k = kmexm;
    setfield(k.kprompt, 13, "KEB> $");
    setfield(k.knofilesmode, 9, "FATAL");
    // The table has 15 rows for 12 names. The test on i keeps the loop from reading past the end
    // of fgfuncs and leaves the last three rows blank.
    for (int i = 0; i < 15; ++i) setfield(k.kfgfuncs[i], 9, i < 12 ? fgfuncs[i] : "");
    for (int i = 0; i < 30; ++i) setfield(k.krepwords[i], 9, i < 18 ? repwords[i] : "");
    setfield(k.kgetnames, 1002, "");
    setfield(k.kgetfile, 129, "getbbout");
    for (int i = 0; i < 5; ++i) setfield(k.kerrmodes[i], 9, errmodes[i]);
    setfield(k.kpausemsg, 1002, "Pausing $");
    for (int i = 0; i < 30; ++i) setfield(k.kevalops[i], 9, i < 20 ? evalops[i] : "");
    for (int i = 0; i < 10; ++i) setfield(k.klogicops[i], 9, i < 6 ? logicops[i] : "");
    setfield(k.kevaldest, 1002, "TERM");
    for (int i = 0; i < MMACRODIRS; ++i) setfield(k.kmacrodir[i], 129, "");
    setfield(k.klastmacro, 129, "");
    setfield(k.klastargs, 1002, "");
    for (int i = 0; i < MTRANSCRIPTS; ++i) setfield(k.ktransname[i], 129, i == 0 ? "transcript" : "");
    setfield(k.ktextwait, 9, "ON");
}

// len counts the terminator. The stored blanks are dropped first and the text is then filled or
// cut to len - 1 characters, so a len of 3 turns OFF into OF.
void gettextwait(char* text, int len) { setfield(text, len, fieldtext(kmexm.ktextwait, sizeof kmexm.ktextwait)); }

void settextwait(const char* text) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    const char a = text[0] != '\0' ? up(text[0]) : ' ';
    // The test is on text[0], because text[1] may be read only when the first character is not the
    // terminator. The one-letter text "o" gives b the NUL, which is not F, and so stores ON; "off"
    // gives O and F and stores OFF.
    const char b = text[0] != '\0' ? up(text[1]) : ' ';
    const bool off = a == 'O' && b == 'F';
    setfield(kmexm.ktextwait, sizeof kmexm.ktextwait, off ? "OFF" : "ON");
}

}  // namespace keb
