#include "datafile/hdredit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MCOPY = 20;  // fields of COPYHDR

int key(const char* keyword) { return lckey(keyword, static_cast<int>(std::strlen(keyword))); }

void warning(int number, int value) {
    setmsg("WARNING", number);
    apimsg(value);
    outmsg();
    clrmsg();
}

// The current token upper-cased, without trailing blanks ("" at the end).
std::string peekword() {
    char cell[MCPTXT];
    int lnum = 0;
    float v = 0.0f;
    if (!lctok(cell, sizeof cell, &lnum, &v)) return "";
    std::string s = fieldtext(cell, sizeof cell);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The current token as a header field: its category and item; advances.
bool fieldtoken(int* icat, int* item) {
    char cell[MCPTXT];
    int lnum = 0;
    float v = 0.0f;
    if (!lctok(cell, sizeof cell, &lnum, &v)) return false;
    int found = 0;
    hdrfld(cell, indexb(cell, sizeof cell), icat, item, &found);
    if (!found) return false;
    cmcom.itok++;
    return true;
}

// Ends the command with a syntax error shown at the current token.
void badvalue(const char* message, int* nerr) {
    cfmt(message, static_cast<int>(std::strlen(message)));
    *nerr = 1001;
}

// A two-digit year moved into the hundred years that end with this year.
int fullyear(int year) {
    if (year > 99) return year;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int current = local.tm_year + 1900;
    int century = current - current % 100;
    return year > current % 100 ? century - 100 + year : century + year;
}

struct Change {
    int icat;      // category code, or -1 for a GMT time
    int item;      // field number within the category
    float fvalue;
    int ivalue;
    std::string text;
    int gmt[6];
};

std::vector<Change> changes;
std::vector<char> marked;  // files to change, by number

bool undefword() { return peekword() == "UNDEF"; }

// Reads the value of one field into a change; false with *nerr set when
// the command must end.
bool readvalue(int icat, int item, int* nerr) {
    Change c{icat, item, 0.0f, 0, "", {0, 0, 0, 0, 0, 0}};
    if (icat == cmlhf.icatn && (item >= 7 && item <= 12)) {
        // NVHDR, NORID, NEVID, NPTS, NSNPTS and NWFID belong to the program.
        setmsg("WARNING", 1389);
        outmsg();
        clrmsg();
        if (cmcom.itok <= cmcom.ntok) cmcom.itok++;
        return true;
    }
    if (icat == cmlhf.icatf) {
        if (undefword()) {
            cmcom.itok++;
            c.fvalue = cmhdr.fundef;
        } else if (key("GMT$")) {
            int values[6] = {0, 0, 0, 0, 0, 0};
            int count = 0;
            if (!lcia(1, 6, values, &count) || count < 1) {
                if (*nerr == 0 && cmcom.ntokerr == 0) badvalue("NEED A INTEGER VARIABLE:$", nerr);
                else *nerr = 1001;
                return false;
            }
            c.icat = -1;
            std::memcpy(c.gmt, values, sizeof values);
            c.gmt[0] = fullyear(c.gmt[0]);
        } else if (!lcreal(&c.fvalue)) {
            badvalue("NEED A REAL VARIABLE:$", nerr);
            return false;
        }
    } else if (icat == cmlhf.icatn) {
        if (undefword()) {
            cmcom.itok++;
            c.ivalue = cmhdr.nundef;
        } else if (!lcint(&c.ivalue)) {
            badvalue("NEED A INTEGER VARIABLE:$", nerr);
            return false;
        }
    } else if (icat == cmlhf.icati) {
        int index = 0;
        if (undefword()) {
            cmcom.itok++;
            c.ivalue = cmhdr.iundef;
        } else if (lclist(kmlhf.kiv[0], sizeof kmlhf.kiv[0], MIV, &index)) {
            if (cmcom.ntokerr != 0) {
                *nerr = 1001;
                return false;
            }
            c.ivalue = index;
        } else {
            badvalue("ILLEGAL ENUMERATED VALUE:$", nerr);
            return false;
        }
    } else if (icat == cmlhf.icatl) {
        std::string w = peekword();
        if (w == "TRUE" || w == "YES" || w == ".TRUE.") c.ivalue = 1;
        else if (w == "FALSE" || w == "NO" || w == ".FALSE." || w == "UNDEF") c.ivalue = 0;
        else {
            badvalue("NEED TRUE OR FALSE:$", nerr);
            return false;
        }
        cmcom.itok++;
    } else if (icat == cmlhf.icatk) {
        const int most = Nkhdr[item] == 2 ? KEVNMLEN : 8;
        if (undefword()) {
            cmcom.itok++;
            if (item == 1 || item == 21) {
                // KSTNM and KCMPNM name the trace: they stay defined.
                setmsg("WARNING", 1390);
                outmsg();
                clrmsg();
                return true;
            }
            c.text = "-12345";
        } else {
            // A number longer than a cell is kept by the tokeniser as its
            // first seven characters and "$", its whole text saved beside
            // it: such a value is taken from there. A quoted text or a long
            // word is read whole, whatever "$" it holds.
            const int j = cmcom.itok;
            const bool cutnumber = j >= 1 && j <= cmcom.ntok && Itypcm(j) == cmcom.itypnum && Ktok(j)[MCPW - 1] == '$';
            const char* full = nullptr;
            int flen = 0;
            getarg(0, &full, &flen);
            std::string saved = full != nullptr ? std::string(full, static_cast<size_t>(flen)) : "";
            char text[KEVNMLEN + 1];
            int nchar = 0;
            if (!lcchar(most, text, sizeof text, &nchar)) {
                badvalue("NEED A TEXT VALUE:$", nerr);
                return false;
            }
            c.text.assign(text, static_cast<size_t>(nchar));
            if (cutnumber && c.text.find('$') != std::string::npos && !saved.empty())
                c.text = saved.substr(0, static_cast<size_t>(most));
        }
    } else {
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("CHNHDR");
        return false;
    }
    changes.push_back(c);
    return true;
}

}  // namespace

HeaderFit headerfit() { return HeaderFit{*iftype, *leven, *npts, *delta}; }

// After an edit of file n (its header current): a kind of file (IFTYPE) or
// a spacing (LEVEN) that calls for another number of components than the
// file holds, or an NPTS other than the length it holds, would send later
// commands past the end of its samples; an evenly spaced file's DELTA must
// keep to the rule for intervals (deltafits) as the readers ask. Such a
// value goes back to what it was, with a warning naming the field and the
// file; the other changes stay. A file read without its samples holds no
// components and no length, but its DELTA is judged all the same: the
// header may be written back to its file, which no reader would then take.
void keepfit(int n, const HeaderFit& before) {
    const std::string name = dflname(n);
    const bool samples = Ncomp[n] > 0;
    std::string refused;
    if (samples && hdrcomponents() != Ncomp[n]) {
        if (*iftype != before.iftype) refused += " IFTYPE";
        if (*leven != before.leven) refused += " LEVEN";
        *iftype = before.iftype;
        *leven = before.leven;
    }
    if (samples && *npts != before.npts) {
        refused += " NPTS";
        *npts = before.npts;
    }
    if (!refused.empty()) {
        setmsg("WARNING", 1391);
        apcmsg(name + ":");
        apcmsg(refused.substr(1));
        outmsg();
        clrmsg();
    }
    // Only an edit of DELTA, LEVEN or the kind of file is judged: a file
    // whose DELTA was already undefined (one a command made without a
    // sampling interval) keeps it.
    const bool spacing = *delta != before.delta || *iftype != before.iftype || *leven != before.leven;
    int derr = 0;
    if (spacing && !deltaok(name, &derr)) {
        // 1314 as the readers give it, told as a warning: DELTA stays (and
        // the kind of file, when it was the change of kind that made the
        // kept DELTA matter, as from a 3-D file).
        typmsg("WARNING");
        outmsg();
        clrmsg();
        *delta = before.delta;
        if (!deltaok(name, &derr)) {
            clrmsg();
            *iftype = before.iftype;
            *leven = before.leven;
        }
    }
}

namespace {

void applychanges(int n, double allt, bool lallt) {
    const HeaderFit before = headerfit();
    char* textpart = kmhdr.khdr[0];
    for (const Change& c : changes) {
        if (c.icat == -1) {
            // A date becomes an offset from the file's reference time; a
            // file without one keeps the field, with a warning.
            if (!ldttm(&Nzdttm[1])) {
                setmsg("WARNING", 1392);
                apcmsg(dflname(n) + ":");
                apcmsg(fieldtext(kmlhf.kfhdr[c.item - 1], sizeof kmlhf.kfhdr[0]));
                outmsg();
                clrmsg();
                continue;
            }
            float diff = 0.0f;
            ddttm(c.gmt, &Nzdttm[1], &diff);
            Fhdr[c.item] = diff;
        } else if (c.icat == cmlhf.icatf) {
            Fhdr[c.item] = c.fvalue;
            if (c.item >= 6 && c.item <= 20) iztypeMessage(c.item, *iztype);
        } else if (c.icat == cmlhf.icatn) {
            Nhdr[c.item] = c.ivalue;
        } else if (c.icat == cmlhf.icati) {
            Ihdr[c.item] = c.ivalue;
        } else if (c.icat == cmlhf.icatl) {
            Lhdr[c.item] = c.ivalue;
        } else if (c.icat == cmlhf.icatk) {
            sethdrtext(textpart, c.item, c.text);
        }
    }
    keepfit(n, before);
    if (lallt) {
        // The header's times move by the shift as a header value holds it;
        // an evenly spaced file's E is worked out again from B below.
        const float shift = static_cast<float>(allt);
        *b += shift;
        *e += shift;
        if (ldttm(&Nzdttm[1])) {
            // Only a whole reference date and time is moved: undefined
            // parts would otherwise be carried into a made-up date.
            // The reference moves back by the shift to the nearest
            // millisecond: a shift that is no whole number of
            // milliseconds in binary (0.9) must not lose a millisecond to
            // truncation, or the samples and picks would change their
            // absolute times.
            int moved[6];
            if (std::fabs(allt) < 2.0e9) {
                const long long ms = std::llround(allt * 1000.0);
                idttmf(&Nzdttm[1], -static_cast<int>(ms / 1000), -static_cast<int>(ms % 1000), moved);
            } else {
                idttm(&Nzdttm[1], -allt, moved);
            }
            for (int k = 1; k <= 6; ++k) Nzdttm[k] = moved[k - 1];
        }
        for (float* t : {a, f, o, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9})
            if (*t != cmhdr.fundef) *t += shift;
    }
    if (*leven) *e = evenend();
    if (*stla != cmhdr.fundef && *stlo != cmhdr.fundef && *evla != cmhdr.fundef &&
        *evlo != cmhdr.fundef && *lcalda) {
        *dist = *az = *baz = *gcarc = 0.0f;
        int e904 = 0;
        distaz(*evla, *evlo, stla, stlo, 1, dist, az, baz, gcarc, &e904);
        if (*evla == *stla && *evlo == *stlo) *az = *baz = 0.0f;
        if (e904 != 0) {
            *dist = *az = *baz = *gcarc = cmhdr.fundef;
            clrmsg();
        }
    }
}

// COPYHDR's source file, kept for a later COPYHDR without FROM (0: none
// given yet), and the number of fields of its list.
int copysource = 0;
int ncopy = 0;

}  // namespace

void iztypeMessage(int field, int izt) {
    const char* name = nullptr;
    if (field == 6 && izt == *ib) name = "B";
    else if (field == 8 && izt == *io) name = "O";
    else if (field == 9 && izt == *ia) name = "A";
    else if (field >= 11 && field <= 20 && izt == *it0 + (field - 11)) {
        static const char* picks[] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"};
        name = picks[field - 11];
    }
    if (name == nullptr) return;
    setmsg("WARNING", 1388);
    apcmsg(name);
    outmsg();
    clrmsg();
}

void xch(int* nerr) {
    *nerr = 0;
    changes.clear();
    marked.assign(MDFL + 1, 0);
    double allt = 0.0;
    bool lallt = false;

    if (peekword().rfind("FILE", 0) == 0) {
        cmcom.itok++;
        int n = 0;
        while (lcint(&n)) {
            if (n < 1 || n > cmdfm.ndfl) warning(1003, n);
            else marked[static_cast<size_t>(n)] = 1;
        }
    } else {
        for (int n = 1; n <= cmdfm.ndfl; ++n) marked[static_cast<size_t>(n)] = 1;
    }

    while (lcmore(nerr)) {
        int icat = 0, item = 0;
        if (fieldtoken(&icat, &item)) {
            if (!readvalue(icat, item, nerr)) return;
            continue;
        }
        if (key("ALLT$")) {
            if (!lcreal(&allt)) {
                badvalue("NEED A REAL VARIABLE:$", nerr);
                return;
            }
            lallt = true;
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;

    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!marked[static_cast<size_t>(n)]) continue;
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        applychanges(n, allt, lallt);
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

void xcopyhdr(int* nerr) {
    *nerr = 0;
    bool first = true;
    int source = copysource;
    while (lcmore(nerr)) {
        if (key("FROM$")) {
            char cell[MCPTXT];
            int lnum = 0;
            float v = 0.0f;
            if (!lctok(cell, sizeof cell, &lnum, &v)) {
                cfmt("NEED A FILE NAME OR A NUMBER:$", 30);
                cresp();
                continue;
            }
            if (lnum && optint(v) >= 1 && optint(v) <= cmdfm.ndfl) {
                source = optint(v);
                cmcom.itok++;
                continue;
            }
            // Otherwise a file name, compared over the length of each name.
            const int j = cmcom.itok;
            char text[MCPFN + 1];
            int nchar = 0;
            lcchar(MCPFN, text, sizeof text, &nchar);
            std::string want = fieldtext(text, sizeof text);
            int found = 0;
            for (int k = 1; k <= cmdfm.ndfl && found == 0; ++k) {
                std::string name = dflname(k);
                if (!name.empty() && want.compare(0, name.size(), name) == 0) found = k;
            }
            if (found == 0) {
                cmcom.itok = j;
                cfmt("BAD FILE NAME:$", 15);
                cresp();
                continue;
            }
            source = found;
            continue;
        }
        int icat = 0, item = 0;
        if (fieldtoken(&icat, &item)) {
            if (first) {
                ncopy = 0;
                first = false;
            }
            if (ncopy >= MCOPY) {
                cmcom.itok--;
                cfmt("TOO MANY HEADER VARIABLES:$", 27);
                cresp();
                continue;
            }
            cmdfm.icatco[ncopy] = icat;
            cmdfm.itemco[ncopy] = item;
            ncopy++;
            continue;
        }
        cfmt("ILLEGAL HEADER VARIABLE:$", 25);
        cresp();
    }
    if (*nerr != 0) return;
    if (source == 0) {
        // Neither this command nor an earlier one named the source.
        cfmt("NEED A FILE NAME OR A NUMBER:$", 30);
        *nerr = 1001;
        return;
    }
    copysource = source;

    vflist(nerr);
    if (*nerr != 0) return;
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(source, 0, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    HdrRecord from;
    savehdr(&from);
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const HeaderFit before = headerfit();
        for (int k = 0; k < ncopy; ++k) {
            const int icat = cmdfm.icatco[k], item = cmdfm.itemco[k];
            if (icat == cmlhf.icatf) Fhdr[item] = from.fhdr[item - 1];
            else if (icat == cmlhf.icatn) Nhdr[item] = from.nhdr[item - 1];
            else if (icat == cmlhf.icati) Ihdr[item] = from.ihdr[item - 1];
            else if (icat == cmlhf.icatl) Lhdr[item] = from.lhdr[item - 1];
            else if (icat == cmlhf.icatk) {
                // Every slot of the field (both halves of KEVNM).
                for (int s = 0; s < Nkhdr[item] && item - 1 + s < MKHDR; ++s)
                    std::memcpy(kmhdr.khdr[item - 1 + s], from.khdr[item - 1 + s], 9);
            }
        }
        keepfit(n, before);
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

void xHeaderWindow(int* nerr) {
    *nerr = 0;
    std::fputs("HEADERWINDOW command is currently not functioning.\n", stdout);
    std::fflush(stdout);
    // Whatever follows the command word is not looked at.
    cmcom.itok = cmcom.ntok + 1;
}

}  // namespace keb
