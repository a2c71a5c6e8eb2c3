/*
 * Gathers travel-time curves, from a model or from files, and looks up the time a curve gives at a
 * distance. xtraveltime parses the command, settles source, units, phases and depth, has
 * iaspmodel, readcurvefile or readtaup supply the curves, and last writes a blackboard variable or
 * header picks. Curves are numbered from 1 in cmtt and kmtt, and their points lie in blocks of
 * cmmem named by slot number. Both file readers fill the entries after nttcurve, which xtraveltime
 * raises once a file is complete. They store distances in km, so degrees are multiplied by
 * KMPERDEG on reading. curvetime and curvename read the result back.
 */
#include "analysis/traveltime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sss.h"
#include "analysis/taup.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "datafile/readtable.h"
#include "datafile/texttable.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/wildcard.h"
#include "runtime/heldsettings.h"

namespace keb {

CmTt cmtt;
KmTt kmtt;

namespace {

// TRAVELTIME's phases, model, depth, units and header lines, and the record
// section's curves switch and time reduction; not the curves computed.
const HoldSettings ttheld{12, 0, {settingsof(cmtt.lttime), settingsspan(cmtt, &CmTt::ttdepth, &CmTt::nttcurve),
                                  settingsof(kmtt.kttredph), settingsof(kmtt.kttphase), settingsof(kmtt.kttmodel)}};
const NotSettings ttcurves{{settingsspan(cmtt, &CmTt::ltteven, &CmTt::ttdepth), settingsfrom(cmtt, &CmTt::nttcurve),
                            settingsof(kmtt.kttcurve), settingsof(kmtt.kttredlist), settingsof(kmtt.kttflist),
                            settingsof(kmtt.phaseNames)}};
}  // namespace

namespace {

// taupname cuts names here, but the curve's own name field holds 5 characters; the longer form
// survives in kmtt.phaseNames, which curvename prefers.
constexpr int MTAUPNAME = 25;       // characters of a TAUP phase name
constexpr int MTAUPBLOCKS = 59;     // curves TAUP files fill up to
constexpr int MCURVECOLS = 40;      // values a curve-file line may hold (fewer)
constexpr int MCONTCOLS = 60;       // columns a content description maps
constexpr int FIRSTALLOC = 500;     // points of a curve file's first blocks
// Doubles as curvetime's "no arrival" answer. Callers compare with it exactly, and writepicks
// stores it as the pick itself.
constexpr float UNDEFINED = -12345.0f;

// The field is 6 wide and the name is cut to 5, so "PKKPdf" is held as "PKKPd".
void setname(char* field, std::string_view name) { setfield(field, 6, name.substr(0, 5)); }

// One line of a text file, whatever its length, without its line end.
// False at the end of the file with nothing read.
bool readline(FILE* fp, std::string* line) {
    // A blank line gives true with an empty string, and a last line without a newline still
    // counts, so callers must test the return value and not the text. Tabs become blanks here
    // because words splits on blanks alone.
    line->clear();
    int c;
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        line->push_back(c == '\t' ? ' ' : static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Leaves the message set without writing it out, unlike the places that call outmsg and clrmsg
// themselves. The caller gets the number through nerr.
void fail(int* nerr, int number, const std::string& text = "") {
    *nerr = number;
    setmsg("ERROR", number);
    if (!text.empty()) apcmsg(text);
}

// Grows a block to size words keeping its slot; the new part is zero.
void growblock(int slot, int oldsize, int size, int* nerr) {
    // size must be larger than oldsize, as the difference is the length cleared. The data may move
    // when the block grows, so a pointer taken earlier must not be used afterwards; the slot
    // number is what stays good.
    int newslot = 0;
    float* grown = reaamb(&cmmem, size, oldsize, slot, &newslot, nerr);
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        return;
    }
    std::memset(grown + oldsize, 0, sizeof(float) * static_cast<size_t>(size - oldsize));
}

// Reads one alphanumeric curve file into curves after those held; the
// number read goes to *count. *limited is set when curves beyond the
// block's 60 were dropped.
void readcurvefile(FILE* fp, const std::string& name, int* count, bool* limited, int* nerr) {
    *nerr = 0;
    *count = 0;
    const int held = cmtt.nttcurve;
    // With units 2 the file's distances are degrees, and the factor turns them into km, the unit
    // in which curvetime is asked. Any other unit leaves them as read.
    const float factor = cmtt.ittunits == 2 ? KMPERDEG : 1.0f;
    std::string line;
    if (!readline(fp, &line)) {
        fail(nerr, 114, name);
        return;
    }
    bool pending = true;
    std::vector<std::string> first = words(line);
    // A first line whose first word begins with PHASE names the coming curves, its second word
    // going to curve held + 1. The names are stored in capitals, so "Pn" becomes "PN". The line is
    // then used up and does not count as one of the ntthdr header lines.
    if (!first.empty() && upper(first[0]).rfind("PHASE", 0) == 0) {
        for (size_t i = 1; i < first.size(); ++i) {
            int c = held + static_cast<int>(i);
            if (c > MTTCURVE) {
                *limited = true;
                break;
            }
            setname(Kttcurve(c), upper(first[i]));
        }
        pending = false;
    }
    // pending means the first line is read but not yet used. With ntthdr 1 and no PHASE line, that
    // line is the header and the next one is data. With ntthdr 0 it stays pending and is itself
    // the first data line. After a PHASE line, ntthdr 1 skips one further line. A file that ends
    // within its header gives no curves and no error here.
    for (int i = 0; i < cmtt.ntthdr; ++i) {
        if (pending) {
            pending = false;
            continue;
        }
        if (!readline(fp, &line)) return;
    }
    if (!pending && !readline(fp, &line)) return;

    std::string content = fieldtext(kmdfm.kdcont, sizeof kmdfm.kdcont);
    int icol[MCONTCOLS];
    int ncols = 0, nxcols = 0, nychan = 0, lrest = 0;
    // icol gives each column its role: COLX for the distance, or the number, from 1, of the curve
    // within this file that the column feeds.
    decont(content.c_str(), static_cast<int>(content.size()) + 1, MCONTCOLS, &ncols, &nxcols, &nychan, icol, &lrest,
           nerr);
    if (*nerr != 0) return;

    float values[MCURVECOLS];
    int ncolsread = 0;
    auto convert = [&](int lineno) -> bool {
        std::memset(values, 0, sizeof values);
        int cerr = 0;
        if (cmdfm.ldfree) {
            cnvfre(line.c_str(), static_cast<int>(line.size()) + 1, MCURVECOLS, &ncolsread, values, icol, nullptr, 0, 0,
                   &cerr);
        } else {
            std::string format = fieldtext(kmdfm.kdform, sizeof kmdfm.kdform);
            int nvals = 0;
            detnum(format.c_str(), static_cast<int>(format.size()) + 1, &nvals);
            cnvfmt(line.c_str(), static_cast<int>(line.size()) + 1, format.c_str(), static_cast<int>(format.size()) + 1,
                   nvals, values, &cerr);
            ncolsread = -1;  // nothing converted: the file gives no curves
        }
        if (cerr >= 100) {
            *nerr = cerr;  // the converter's own message (too many values)
            return false;
        }
        if (cerr != 0) {
            fail(nerr, 114, name);
            aplmsg("line " + std::to_string(lineno) + ": " + line);
            return false;
        }
        return true;
    };
    // The first data line is converted before any block is allocated, because the columns it
    // really holds decide how many curves the file gives. With a content of one X and three Y
    // columns, a first line of three values makes two curves; a third Y value on a later line is
    // then ignored.
    if (!convert(1) || ncolsread < 0) return;
    int ny = 0;
    for (int j = 0; j < ncolsread && j < MCONTCOLS; ++j)
        if (icol[j] > ny) ny = icol[j];
    if (ny == 0) {
        fail(nerr, 1362);
        return;
    }
    if (nxcols >= 2) {
        fail(nerr, 1361, "Can only have one X channel per file.");
        return;
    }
    // Curves past the table's end are dropped, not refused: with 58 held and 5 in the file, 2 are
    // kept out of a limit of 60. The flag makes xtraveltime report it at the end.
    int nkeep = ny;
    if (held + nkeep > MTTCURVE) {
        nkeep = MTTCURVE - held;
        *limited = true;
    }
    const bool lx = nxcols == 1;
    int alloc = FIRSTALLOC;
    int xslot = 0;
    if (lx) {
        // One distance block serves all curves of the file, so several Ndxttx entries hold the
        // same slot. Whoever releases curves must free it once.
        allamb(&cmmem, alloc, &xslot, nerr);
        if (*nerr != 0) return;
    }
    // The curves count from here, so that a failure releases what they own.
    for (int i = 1; i <= nkeep; ++i) {
        int c = held + i;
        int ty = 0;
        allamb(&cmmem, alloc, &ty, nerr);
        if (*nerr != 0) {
            *count = i - 1;
            // When not even the first curve got its block, no curve refers to the distance block,
            // and the caller, which releases by curve, could not find it. It has to go here. From
            // the second curve on, the counted curves lead the caller to it.
            if (*count == 0) {
                int rerr = 0;
                relamb(&cmmem, xslot, &rerr);
            }
            return;
        }
        Ndxtty[c] = ty;
        Nttpt[c] = 0;
        if (lx) {
            Ltteven[c] = 0;
            Ndxttx[c] = xslot;
        } else {
            // Without an X column the points are evenly spaced from 0, one unit apart: the third
            // point lies at 2 km, or at 2 * KMPERDEG for degrees.
            Ltteven[c] = 1;
            Xttfirst[c] = 0.0f;
            Xttdel[c] = factor;
            Ndxttx[c] = 0;
        }
        *count = i;
    }
    if (nkeep <= 0) {
        int rerr = 0;
        relamb(&cmmem, xslot, &rerr);
    }

    int p = 0;
    for (;;) {
        // A line that yields no values adds no point, so p counts points and not lines.
        if (ncolsread > 0) {
            ++p;
            // alloc describes the distance block and every curve block of the file together, so
            // all must grow in the same step. Point 501 takes them from 500 to 1000. When one
            // fails, the return leaves the blocks to the caller, which releases them by the count
            // already set.
            if (p > alloc) {
                if (lx) growblock(xslot, alloc, 2 * alloc, nerr);
                for (int i = 1; i <= nkeep && *nerr == 0; ++i) growblock(Ndxtty[held + i], alloc, 2 * alloc, nerr);
                if (*nerr != 0) return;
                alloc *= 2;
            }
            for (int j = 0; j < ncolsread && j < MCONTCOLS; ++j) {
                int role = icol[j];
                const int slot = role == COLX && lx ? xslot : role >= 1 && role <= nkeep ? Ndxtty[held + role] : 0;
                if (slot == 0) continue;
                // The pointer is fetched anew for each value instead of being kept across lines,
                // since growblock may have moved the block in between.
                float* column = ownblock(slot, nerr);
                if (column == nullptr) return;
                if (slot == xslot) {
                    column[p - 1] = values[j] * factor;
                } else {
                    column[p - 1] = values[j];
                    // The length follows the last line that held a value for this curve, so a
                    // column missing from the closing lines ends its curve earlier than its
                    // neighbours.
                    Nttpt[held + role] = p;
                }
            }
        }
        if (!readline(fp, &line)) break;
        if (!convert(p + 1)) return;
    }
    // getc returns EOF for a read error as well as for the end of the file, so the loop's end
    // alone does not show that the whole file was read.
    if (std::ferror(fp)) fail(nerr, 114, name);
}

// The first line of a TAUP block, or an ending line: '>' opens a block,
// 'E' ends the file.
bool blockline(const std::string& line) { return !line.empty() && line[0] == '>'; }
bool endline(const std::string& line) { return !line.empty() && line[0] == 'E'; }

// The name starts at the third character, the one after '>' being taken as a separator, and ends
// at the next blank: "> PKiKP at 10 km" gives "PKiKP". A line with nothing there gives an empty
// name.
std::string taupname(const std::string& line) {
    std::string name = line.size() > 2 ? line.substr(2) : "";
    size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    if (name.size() > MTAUPNAME) name.resize(MTAUPNAME);
    return name;
}

// A TAUP data line: a distance in degrees and a time.
bool taupdata(const std::string& line, double* deg, double* t) {
    char* end = nullptr;
    *deg = std::strtod(line.c_str(), &end);
    // strtod leaves its end pointer at the start when it finds no number, which is how text lines
    // are told from data. Both numbers must be present; anything after the second is ignored.
    if (end == line.c_str()) return false;
    char* end2 = nullptr;
    *t = std::strtod(end, &end2);
    return end2 != end;
}

// Why curve c gives no time for file n: its phase has no arrival at the
// file's distance (current header).
std::string nomatch(int c, int n) {
    const std::string phase = curvename(c);
    char where[64];
    std::snprintf(where, sizeof where, "%g", static_cast<double>(*dist));
    return (phase.empty() ? std::string("Curve ") + std::to_string(c) : "Phase " + phase) +
           " has no arrival at DIST " + where + " km of file " + dflname(n) + ".";
}

void setbb(int m, const std::string& name, int* nerr) {
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(m, 0, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    // The getfil above made file m's header current, so *dist is that file's distance. The value
    // is the bare travel time of curve 1, without the origin time that writepicks adds, and curve
    // 1 is an older curve when MORE kept some.
    float t = curvetime(1, *dist);
    if (t != UNDEFINED) {
        char value[64];
        std::snprintf(value, sizeof value, "%f", static_cast<double>(t));
        int berr = 0;
        setbbv(name.c_str(), value, &berr, static_cast<int>(name.size()), static_cast<int>(std::strlen(value)));
    } else {
        // The phase and the distance say why: a phase name matches one
        // branch, which has no arrival at every distance.
        setmsg("WARNING", 5122);
        apcmsg(name);
        aplmsg(nomatch(1, m));
        outmsg();
        clrmsg();
    }
}

void writepicks(int n, int kept) {
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, ferr = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, &ferr);
        if (ferr != 0) {
            clrmsg();
            continue;
        }
        for (int c = kept + 1; c <= cmtt.nttcurve; ++c) {
            // The pick field follows the curve's number, not its place among the new curves. With
            // n = 2 and nothing kept, curve 1 goes to T2 and curve 8 to T9, and curve 9 ends the
            // loop. With n = 0 and 3 curves kept, the first new curve is number 4 and goes to T3.
            int slot = n + c - 1;
            if (slot > 9) break;
            float t = curvetime(c, *dist);
            // A pick counts from the file's zero as every other pick does:
            // the travel time after the origin O, where O is defined.
            if (t != UNDEFINED && *o != cmhdr.fundef) t = static_cast<float>(static_cast<double>(*o) + t);
            // Stored even when undefined, so that a pick from an earlier run does not stay in the
            // header as if it belonged to this curve.
            t0[slot] = t;
            // The label names the curve the time was taken from (a model
            // phase, a column of a curve file or a TAUP phase), not the
            // entry of the same number in the phase list, which after a
            // curve file or MORE belongs to another curve.
            const std::string entry = curvename(c);
            // Eight characters and the closing null: shorter names are padded with blanks, longer
            // ones cut. A curve without a name gets the undefined label although its time is
            // written.
            char label[9];
            if (t != UNDEFINED && !entry.empty()) std::snprintf(label, sizeof label, "%-8.8s", entry.c_str());
            else std::memcpy(label, "-12345  ", 9);
            setfield(kt0 + 9 * slot, 9, std::string_view(label, 8));
            if (t == UNDEFINED) {
                setmsg("WARNING", 5128);
                std::string name(1, 'T');
                name += std::to_string(slot);
                apcmsg(name);
                aplmsg(nomatch(c, i));
                outmsg();
                clrmsg();
            }
        }
        putfil(i, &ferr);
        if (ferr != 0) {
            outmsg();
            clrmsg();
        }
    }
}

}  // namespace

// Sets the defaults the first command starts from, among them one header line to skip and units 2.
// With nttcurve at 0 and the slots cleared, the curves held before can no longer be reached, so
// this is no substitute for releasecurves while the block memory lives on.
void initt() {
    // Owned texts are released; blocks are not (the block memory is
    // reset with the rest of the program's state).
    cmtt = CmTt{};
    cmtt.lttime = 0;
    cmtt.lttmodel = 0;
    cmtt.nttflist = 0;
    cmtt.ttdepth = 0.0f;
    cmtt.ittunits = 2;
    cmtt.lttred = 0;
    cmtt.ittred = 1;
    cmtt.ntthdr = 1;
    cmtt.ttredvel = 8.0f;
    cmtt.ittredph = 0;
    cmtt.nttph = 0;
    cmtt.nttcurve = 0;
    for (int j = 1; j <= MTTCURVE; ++j) {
        setname(Kttcurve(j), "");
        setname(Kttphase(j), "");
    }
    setfield(kmtt.kttredlist[0], 9, "VELOCITY");
    setfield(kmtt.kttredlist[1], 9, "PHASE");
    setname(kmtt.kttredph, "");
    setfield(kmtt.kttmodel, 9, "");
    kmtt.kttflist.clear();
    kmtt.phaseNames.clear();
}

void releasecurves() {
    int rerr = 0;
    // If curves 1 to 3 share distance block 7, curve 1 releases it, and curves 2 and 3 find the
    // same slot at a lower number and leave it. The test reads the slots of curves already
    // handled, which is why they are zeroed in a second loop afterwards.
    for (int j = 1; j <= cmtt.nttcurve && j <= MTTCURVE; ++j) {
        relamb(&cmmem, Ndxtty[j], &rerr);
        // A distance block shared by the curves of one file goes once.
        bool shared = false;
        for (int k = 1; k < j; ++k)
            if (Ndxttx[k] == Ndxttx[j]) shared = true;
        if (Ndxttx[j] > 0 && !shared) relamb(&cmmem, Ndxttx[j], &rerr);
    }
    for (int j = 1; j <= MTTCURVE; ++j) {
        Ndxtty[j] = 0;
        Ndxttx[j] = 0;
        Nttpt[j] = 0;
    }
    cmtt.nttcurve = 0;
}

// Looks along the curve in point order and returns the first segment that reaches d, so where a
// curve doubles back the earlier branch wins. A segment is interpolated when its distance
// increases; otherwise only an exact hit on its end point counts. A single point makes no segment
// and gives UNDEFINED.
float timecrossing(const float* x, float d, const float* y, int n) {
    for (int i = 1; i < n; ++i) {
        if (x[i] == d || (x[i - 1] < d && d < x[i])) {
            float t;
            // A time of -1 marks a point without arrival. An exact hit needs just its own point,
            // but interpolating from a -1 would invent a time: halfway between -1 and 39 it would
            // be 19. For distances 100 and 200 with times 20 and 40, d = 150 gives 40 + (-50) * 20
            // / 100 = 30.
            if (x[i - 1] == x[i] || x[i] == d) t = y[i];
            else if (y[i] == -1.0f || y[i - 1] == -1.0f) t = -1.0f;
            else t = y[i] + (d - x[i]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
            return t == -1.0f ? UNDEFINED : t;
        }
    }
    return UNDEFINED;
}

float curvetime(int j, float d) {
    if (j < 1 || j > cmtt.nttcurve || Nttpt[j] < 1 || Ndxtty[j] <= 0) return UNDEFINED;
    const int n = Nttpt[j];
    const float* y = cmmem.kebmem[Ndxtty[j]];
    if (!Ltteven[j] && Ndxttx[j] > 0) return timecrossing(cmmem.kebmem[Ndxttx[j]], d, y, n);
    // An evenly spaced curve stores no distances, so they are built here from its first distance
    // and step to let both kinds share one search.
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = Xttfirst[j] + static_cast<float>(k) * Xttdel[j];
    return timecrossing(x.data(), d, y, n);
}

std::string curvename(int j) {
    const int nphase = static_cast<int>(kmtt.phaseNames.size());
    // phaseNames belongs to the last curves held. With 5 curves and 2 names, firstphase is 4:
    // curve 4 takes the first name, and curve 3 falls back to its short name field. The two counts
    // must therefore change together.
    const int firstphase = cmtt.nttcurve - nphase + 1;
    if (nphase > 0 && j >= firstphase) return kmtt.phaseNames[static_cast<size_t>(j - firstphase)];
    return fieldtext(Kttcurve(j), 6);
}

// Reads the file twice: first to count each block's data lines, so that blocks can be allocated at
// their final size, then to store the points. The new curves are filled in after nttcurve, which
// is left for the caller to raise by *count. fp must allow rewinding.
void readtaup(FILE* fp, int* count, std::vector<std::string>* names, int* nerr) {
    *nerr = 0;
    *count = 0;
    names->clear();
    const int room = MTAUPBLOCKS - cmtt.nttcurve;
    std::string line;
    // First pass: the names and the data lines of each block.
    std::vector<int> points;
    bool found = false;
    while (readline(fp, &line))
        if (blockline(line)) {
            found = true;
            break;
        }
    if (!found) {
        setmsg("ERROR", 5125);
        outmsg();
        clrmsg();
        *nerr = 5125;
        return;
    }
    bool more = true;
    while (more && static_cast<int>(names->size()) < room) {
        names->push_back(taupname(line));
        int np = 0;
        more = false;
        while (readline(fp, &line)) {
            if (blockline(line)) {
                // line still holds the '>' line that ended this block, and the outer loop takes
                // the next name from it.
                more = true;
                break;
            }
            if (endline(line)) break;
            double d, t;
            if (taupdata(line, &d, &t)) ++np;
        }
        points.push_back(np);
    }
    // Second pass: the points.
    std::rewind(fp);
    // Stops after the first '>' line. Each block's loop below then consumes the next '>' line
    // itself, so block b here is the same as block b of the first pass, provided both passes use
    // the same tests.
    while (readline(fp, &line) && !blockline(line)) {
    }
    for (size_t b = 0; b < names->size(); ++b) {
        const int c = cmtt.nttcurve + static_cast<int>(b) + 1;
        int ty = 0, tx = 0;
        // A block without data lines still gets one word, so that its curve owns a real slot; its
        // point count of 0 makes curvetime answer UNDEFINED.
        float* times = allamb(&cmmem, points[b] > 0 ? points[b] : 1, &ty, nerr);
        float* distances = *nerr == 0 ? allamb(&cmmem, points[b] > 0 ? points[b] : 1, &tx, nerr) : nullptr;
        if (*nerr != 0) {
            int rerr = 0;
            relamb(&cmmem, ty, &rerr);
            outmsg();
            clrmsg();
            // The blocks before b are complete and stay counted, so the caller can release them;
            // only the half-made pair is released here.
            names->resize(b);
            *count = static_cast<int>(b);
            return;
        }
        Ndxtty[c] = ty;
        Ndxttx[c] = tx;
        Ltteven[c] = 0;
        int np = 0;
        while (readline(fp, &line)) {
            if (blockline(line) || endline(line)) break;
            double d, t;
            if (np < points[b] && taupdata(line, &d, &t)) {
                distances[np] = static_cast<float>(d * KMPERDEG);
                times[np] = static_cast<float>(t);
                ++np;
            }
        }
        Nttpt[c] = np;
        setname(Kttcurve(c), (*names)[b]);
        *count = static_cast<int>(b) + 1;
    }
}

void xtraveltime(int* nerr) {
    *nerr = 0;
    // A TRAVELTIME that fails keeps the source of the curves it had (the
    // model or file list, the units, the phases, the depth and the reading
    // settings; the curves it held are gone once the read was begun). One
    // that stops at the most curves (5126) has read them.
    struct Held {
        std::string list = kmtt.kttflist;
        int nlist = cmtt.nttflist, model = cmtt.lttmodel, units = cmtt.ittunits, nph = cmtt.nttph;
        float depth = cmtt.ttdepth;
        int nhdr = cmtt.ntthdr, free = cmdfm.ldfree;
        std::vector<char> phases{&kmtt.kttphase[0][0], &kmtt.kttphase[0][0] + sizeof kmtt.kttphase};
        std::string name{kmtt.kttmodel, sizeof kmtt.kttmodel};
        std::string dir{kmdfm.krddir, sizeof kmdfm.krddir};
        std::string content{kmdfm.kdcont, sizeof kmdfm.kdcont};
        std::string form{kmdfm.kdform, sizeof kmdfm.kdform};
        int* nerr;
        // Runs at every return, and reads the error through the pointer because its value is not
        // known until then. A refused DEPTH thus also undoes a DIR given before it. A return with
        // error 0, as when no file matches the list, keeps the new settings.
        ~Held() {
            if (*nerr == 0 || *nerr == 5126) return;
            kmtt.kttflist = list;
            cmtt.nttflist = nlist;
            cmtt.lttmodel = model;
            cmtt.ittunits = units;
            cmtt.nttph = nph;
            cmtt.ttdepth = depth;
            cmtt.ntthdr = nhdr;
            cmdfm.ldfree = free;
            std::copy(phases.begin(), phases.end(), &kmtt.kttphase[0][0]);
            std::copy(name.begin(), name.end(), kmtt.kttmodel);
            std::copy(dir.begin(), dir.end(), kmdfm.krddir);
            std::copy(content.begin(), content.end(), kmdfm.kdcont);
            std::copy(form.begin(), form.end(), kmdfm.kdform);
        }
    } held{.nerr = nerr};
    bool lmore = false, lunits = false, lmodel = false, ltaup = false, lphase = false, lbb = false, lpicks = false;
    bool limited = false;
    int units = 0, mbb = 0, npicks = 0, nlist = 0;
    std::string bbname;
    std::vector<std::string> phases;
    char klist[MCMSG + 1];
    setfield(klist, sizeof klist, "");
    bool listgiven = false;

    while (lcmore(nerr)) {
        char ktext[MCMSG + 1];
        int nchar = 0;
        float depth = 0.0f;
        if (lckey("&MORE$", 6)) {
            lmore = true;
        } else if (lkname("DIR#$", 5, MCPFN, ktext, MCPFN + 1, &nchar)) {
            std::string dir(ktext, static_cast<size_t>(nchar));
            if (dir.rfind("CURRENT", 0) == 0 || dir.rfind("current", 0) == 0) dir.clear();
            else if (!dir.empty() && dir.back() != '/' && dir.size() < MCPFN) dir += '/';
            setfield(kmdfm.krddir, sizeof kmdfm.krddir, dir);
        } else if (lklist("UNITS$", 6, kmsss.kdwun[0], 9, 3, &units)) {
            lunits = true;
        } else if (lkreal("DEPTH$", 6, &depth)) {
            // A source above the surface has no travel times: refused, the
            // depth held stays.
            if (!(depth >= 0.0f)) {
                *nerr = 1038;
                setmsg("ERROR", *nerr);
                apcmsg("DEPTH");
                apfmsg(depth);
                return;
            }
            cmtt.ttdepth = depth;
        } else if (lkint("HEADER$", 7, &cmtt.ntthdr)) {
            if (cmtt.ntthdr < 0) cmtt.ntthdr = 0;
        } else if (lkchar("&CONTENT$", 9, MCMSG, ktext, sizeof ktext, &nchar)) {
            modcase(1, ktext, nchar, ktext);
            setfield(kmdfm.kdcont, sizeof kmdfm.kdcont, std::string_view(ktext, static_cast<size_t>(nchar)));
        } else if (lkchar("&MODEL$", 7, 8, ktext, sizeof ktext, &nchar)) {
            lmodel = true;
            setfield(kmtt.kttmodel, sizeof kmtt.kttmodel, std::string_view(ktext, static_cast<size_t>(nchar)));
        } else if (lckey("&FREE$", 6)) {
            cmdfm.ldfree = 1;
        } else if (lkint("BB$", 3, &mbb)) {
            lbb = true;
            bbname.clear();
            if (cmcom.itok <= cmcom.ntok && lcchar(32, ktext, 33, &nchar)) bbname.assign(ktext, static_cast<size_t>(nchar));
        } else if (lckey("PIC#KS$", 7)) {
            lpicks = true;
            npicks = 0;
            // The first pick field written: T0 to T9.
            if (optisnum(cmcom.itok)) lcirc(0, 9, &npicks);
        } else if (lckey("&PHASE$", 7)) {
            // From here on a word that is no option is a phase name, where before it would be a
            // data file. Files must therefore come ahead of PHASE.
            lphase = true;
        } else if (lckey("&TAUP$", 6)) {
            ltaup = true;
        } else if (lkchar("&FORMAT$", 8, MCMSG, ktext, sizeof ktext, &nchar)) {
            modcase(1, ktext, nchar, ktext);
            setfield(kmdfm.kdform, sizeof kmdfm.kdform, std::string_view(ktext, static_cast<size_t>(nchar)));
            cmdfm.ldfree = 0;
        } else if (lphase && lcchar(5, ktext, 6, &nchar)) {
            phases.emplace_back(ktext, static_cast<size_t>(nchar));
        } else if (!lphase && lcdfl(klist, sizeof klist, &nlist)) {
            listgiven = true;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    if (listgiven && lmodel) {
        setmsg("WARNING", 5120);
        outmsg();
        clrmsg();
        listgiven = false;
    }
    // The source of the curves.
    bool usemodel;
    std::string list = fieldtext(klist, sizeof klist);
    // A character list starts with its delimiter, so the leading blank goes; a list of blanks
    // alone becomes empty.
    list.erase(0, list.find_first_not_of(' ') == std::string::npos ? list.size() : list.find_first_not_of(' '));
    // The order decides: MODEL, then files named now, then a model held, then the files held, then
    // iasp91. After a run with files, a command that gives just a new DEPTH reads the same files
    // again, while one with PHASE turns to the model.
    if (lmodel) {
        usemodel = true;
    } else if (listgiven) {
        usemodel = false;
    } else if (cmtt.lttmodel) {
        usemodel = true;
    } else if (!kmtt.kttflist.empty() && !lphase) {
        usemodel = false;
        list = kmtt.kttflist;
    } else {
        usemodel = true;
        setfield(kmtt.kttmodel, sizeof kmtt.kttmodel, "iasp91");
    }
    if (usemodel && fieldtext(kmtt.kttmodel, sizeof kmtt.kttmodel).empty())
        setfield(kmtt.kttmodel, sizeof kmtt.kttmodel, "iasp91");
    if (ltaup && usemodel) {
        fail(nerr, 5124);
        return;
    }
    cmtt.lttmodel = usemodel ? 1 : 0;
    kmtt.kttflist.clear();
    cmtt.nttflist = 0;
    if (!usemodel) {
        // klistf below is MCMSG + 2 long, which leaves room for the delimiter put in front of a
        // list of this length.
        if (list.size() > MCMSG) list.resize(MCMSG);
        kmtt.kttflist = list;
        cmtt.nttflist = static_cast<int>(list.size());
    }
    // Units of an earlier command are not carried over: without UNITS, a model takes 2 and files
    // take 1, distances as they stand.
    cmtt.ittunits = lunits ? units : (usemodel ? 2 : 1);

    // The phase list.
    if (usemodel && !lphase) {
        const char* defaults[6] = {"P", "S", "Pn", "Pg", "Sn", "Sg"};
        // Every entry is written, the unused ones empty, so that nothing of a longer earlier list
        // remains. PHASE without names reaches neither branch and keeps the list held.
        for (int j = 1; j <= MTTCURVE; ++j) setname(Kttphase(j), j <= 6 ? defaults[j - 1] : "");
        cmtt.nttph = 6;
    } else if (!phases.empty()) {
        if (static_cast<int>(phases.size()) > MTTCURVE) {
            phases.resize(MTTCURVE);
            limited = true;
        }
        for (int j = 1; j <= MTTCURVE; ++j)
            setname(Kttphase(j), j <= static_cast<int>(phases.size()) ? phases[static_cast<size_t>(j - 1)] : "");
        cmtt.nttph = static_cast<int>(phases.size());
    }

    // The depth of the source: file 1's when none was given. An undefined
    // EVDP leaves it at 0.
    if (cmtt.ttdepth == 0.0f && cmdfm.ndfl > 0) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, ferr = 0;
        getfil(1, 0, &nlen, &ndx1, &ndx2, &ferr);
        if (ferr == 0 && *evdp != cmhdr.fundef) cmtt.ttdepth = *evdp / 1000.0f;
        else clrmsg();
    }

    // The model's tables serve sources down to its deepest depth: a deeper
    // one is refused before any curve changes.
    if (usemodel) {
        tabin(kmtt.kttmodel, sizeof kmtt.kttmodel, nerr);
        if (*nerr != 0) return;
        if (cmtt.ttdepth > taupdeepest()) {
            *nerr = 5129;
            setmsg("ERROR", *nerr);
            apfmsg(cmtt.ttdepth);
            apfmsg(taupdeepest());
            return;
        }
    }

    // Must be taken before any curve is read: writepicks uses it to pass over the curves that MORE
    // kept.
    const int kept = lmore ? cmtt.nttcurve : 0;
    if (!lmore) releasecurves();
    // curvename counts these names back from the last curve, so old ones would be attached to the
    // new curves. TAUP curves kept by MORE go by their short names from now on.
    kmtt.phaseNames.clear();

    if (usemodel) {
        float first = 0.0f;
        iaspmodel(cmtt.ttdepth, &first, 1.0, 360, nerr);
        if (*nerr != 0 && *nerr != 5126) return;
        // Reaching the curve limit is no failure yet: the flag carries it to the end, so that the
        // curves which did fit still serve BB and PICKS.
        if (*nerr == 5126) limited = true;
        *nerr = 0;
    } else {
        char klistf[MCMSG + 2];
        setfield(klistf, sizeof klistf, " " + list);  // a character list begins with its delimiter
        int count = 0, expanded = 0;
        wildfl(kmdfm.krddir, sizeof kmdfm.krddir, klistf, sizeof klistf, kmdfm.kdflrq, LISTSIZE, &count, &expanded);
        clrmsg();
        const std::vector<std::string> names = listitems(kmdfm.kdflrq, LISTSIZE);
        if (names.empty()) {
            setmsg("WARNING", 5121);
            outmsg();
            clrmsg();
            return;
        }
        if (expanded && cmdfm.lechof) printnames(names);
        for (const std::string& name : names) {
            FILE* fp = nullptr;
            zopensdata(&fp, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
            if (*nerr != 0) return;
            int got = 0;
            if (ltaup) {
                std::vector<std::string> taupnames;
                readtaup(fp, &got, &taupnames, nerr);
                // Replaces the names of the file before, whose curves then answer to their short
                // names; curvename expects the names of the last curves alone.
                if (*nerr == 0) kmtt.phaseNames = taupnames;
            } else {
                readcurvefile(fp, name, &got, &limited, nerr);
            }
            int status = 0;
            zcloses(fp, &status);
            if (*nerr != 0) {
                // Only the curves of completed files are counted; the
                // failing file's blocks are released.
                int rerr = 0;
                for (int c = cmtt.nttcurve + 1; c <= cmtt.nttcurve + got && c <= MTTCURVE; ++c) {
                    relamb(&cmmem, Ndxtty[c], &rerr);
                    bool shared = false;
                    for (int k = cmtt.nttcurve + 1; k < c; ++k)
                        if (Ndxttx[k] == Ndxttx[c]) shared = true;
                    if (!shared) relamb(&cmmem, Ndxttx[c], &rerr);
                    Ndxtty[c] = Ndxttx[c] = 0;
                }
                // readtaup has already written and cleared its own message, so a new one naming
                // the file is set for the caller.
                if (ltaup) fail(nerr, 114, name);
                return;
            }
            // Raised after a file is read in full, so the next file's curves follow on and
            // releasecurves does not meet a partly read one.
            cmtt.nttcurve += got;
        }
        // A file that ends in its header raises no error of its own, so the lack of curves is
        // caught here. Curves kept by MORE are enough to pass.
        if (cmtt.nttcurve <= 0) {
            fail(nerr, 1301);
            return;
        }
    }

    if (lbb) {
        if (bbname.empty()) {
            setmsg("WARNING", 5123);
            outmsg();
            clrmsg();
        } else {
            setbb(mbb, bbname, nerr);
            if (*nerr != 0) return;
        }
    }
    if (lpicks) writepicks(npicks, kept);
    // Reported last, after the variable and the picks are written. Held treats 5126 as a completed
    // command and restores nothing.
    if (limited) {
        fail(nerr, 5126);
        apimsg(MTTCURVE);
    }
}

}  // namespace keb
