// The CSS 2.8 flat-file reader: the waveforms of a CSS 2.8 wfdisc file with
// their samples, the set's origin (when its origin file holds exactly one)
// and its arrivals, turned into CSS 3.0 rows of a new tree that is merged
// into the workset. The selection lists, the per-trace limits, the
// sample-file search and the sample reading are those of the CSS 3.0
// reader.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/css_layout.h"
#include "formats/cssflat.h"
#include "formats/cssreadparts.h"
#include "formats/kebtrace.h"
#include "formats/loadframe.h"
#include "workset/css_null.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/timefuncs.h"
#include "workset/worksets.h"

namespace keb {

namespace {

using namespace cssflat;

// Reader-wide state, rewritten by every call.
int Verbose = 0;
double MaxPhysMemToUse = 0.0;
int TracesInExistingTree = 0;

// ---- Columns of a CSS 2.8 line ------------------------------------------------
// A text field is cut at its width and trimmed of blanks; a number is the
// one the text from its column on begins with. A field whose column lies
// past the end of the line, or a number field without a number, keeps the
// row's null.

template <std::size_t N>
void textAt(const std::string& line, int column, int width, char (&field)[N]) {
    if (static_cast<std::size_t>(column) >= line.size()) return;
    std::snprintf(field, N, "%s", cssTextAt(line.data(), line.size(), column, width).c_str());
}

bool numberAt(const std::string& line, int column, double* value) {
    if (static_cast<std::size_t>(column) >= line.size()) return false;
    const char* from = line.c_str() + column;
    char* end = nullptr;
    const double v = std::strtod(from, &end);
    if (end == from) return false;
    *value = v;
    return true;
}

void doubleAt(const std::string& line, int column, double* field) { numberAt(line, column, field); }

void floatAt(const std::string& line, int column, float* field) {
    double v;
    if (!numberAt(line, column, &v)) return;
    // A finite value beyond the float range becomes the largest float.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) v = std::copysign(static_cast<double>(FLT_MAX), v);
    *field = static_cast<float>(v);
}

void intAt(const std::string& line, int column, int32_t* field) {
    if (static_cast<std::size_t>(column) >= line.size()) return;
    const char* from = line.c_str() + column;
    char* end = nullptr;
    const long long v = std::strtoll(from, &end, 10);
    if (end == from) return;
    *field = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

std::string today() { return tmListEpochTime(tmGetEpochTime(), 18); }

template <std::size_t N>
void setText(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

template <int T>
ListOf<T>* newRow(DBlist tree) {
    auto* e = static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
    if (e == nullptr || e->element == nullptr) throw ReadFailed{};
    return e;
}

wfdisc parseWfdisc(const std::string& line, const std::string& loadDate) {
    wfdisc w;
    std::memcpy(&w, nullRowOf(dbl_LIST_WFDISC), sizeof w);
    intAt(line, 0, &w.jdate);
    doubleAt(line, 9, &w.time);
    textAt(line, 25, 6, w.sta);
    textAt(line, 32, 2, w.chan);
    intAt(line, 35, &w.nsamp);
    floatAt(line, 44, &w.samprate);
    floatAt(line, 56, &w.calib);
    floatAt(line, 66, &w.calper);
    textAt(line, 74, 6, w.instype);
    textAt(line, 81, 1, w.segtype);
    textAt(line, 83, 2, w.dattype);
    textAt(line, 86, 1, w.clip);
    intAt(line, 88, &w.chanid);
    intAt(line, 97, &w.wfid);
    textAt(line, 137, 20, w.dfile);
    intAt(line, 158, &w.foff);
    // The directory column is not read: dir stays ".", so the sample file
    // is looked for in the current directory and beside the wfdisc file.
    setText(w.lddate, loadDate);
    return w;
}

struct origin parseOrigin(const std::string& line) {
    struct origin o;
    std::memcpy(&o, nullRowOf(dbl_LIST_ORIGIN), sizeof o);
    intAt(line, 0, &o.jdate);
    doubleAt(line, 9, &o.time);
    doubleAt(line, 25, &o.lat);
    doubleAt(line, 35, &o.lon);
    doubleAt(line, 45, &o.depth);
    doubleAt(line, 55, &o.mb);
    doubleAt(line, 62, &o.ms);
    intAt(line, 80, &o.nass);
    intAt(line, 85, &o.ndef);
    intAt(line, 90, &o.ndp);
    doubleAt(line, 105, &o.depdp);
    intAt(line, 133, &o.grn);
    intAt(line, 137, &o.srn);
    textAt(line, 146, 1, o.dtype);
    textAt(line, 148, 7, o.etype);
    textAt(line, 156, 15, o.auth);
    return o;
}

arrival parseArrival(const std::string& line) {
    arrival a;
    std::memcpy(&a, nullRowOf(dbl_LIST_ARRIVAL), sizeof a);
    intAt(line, 0, &a.jdate);
    doubleAt(line, 9, &a.time);
    textAt(line, 25, 6, a.sta);
    textAt(line, 32, 2, a.chan);
    textAt(line, 37, 1, a.qual);
    textAt(line, 39, 8, a.iphase);
    textAt(line, 48, 2, a.fm);
    doubleAt(line, 51, &a.amp);
    doubleAt(line, 62, &a.per);
    doubleAt(line, 70, &a.logat);
    doubleAt(line, 93, &a.slow);
    doubleAt(line, 101, &a.ema);
    textAt(line, 117, 1, a.stype);
    textAt(line, 119, 1, a.clip);
    intAt(line, 139, &a.chanid);
    textAt(line, 157, 15, a.auth);
    return a;
}

// The lines of an origin or arrival file, or false (with the verbose
// message) when it is missing.
template <class F>
bool eachLine(const std::string& path, F f) {
    if (eachfileline(path, kShortLimit, f)) return true;
    if (Verbose) std::printf("Missing schema file \t(%s).\n", path.c_str());
    return false;
}

// The set's origin when the file holds exactly one: an origin and an event
// with new ids, and an "evid" tag joining every waveform to the event.
void ReadOriginFile(const std::string& base, DBlist tree) {
    int lines = 0;
    std::string only;
    eachLine(base + ".origin", [&](const std::string& line) {
        if (++lines == 1) only = line;
    });
    if (lines != 1) return;
    struct origin o = parseOrigin(only);
    o.orid = dblNextAvailableOrid(tree);
    o.evid = dblNextAvailableEvid(tree);
    *newRow<dbl_LIST_ORIGIN>(tree)->element = o;
    event& v = *newRow<dbl_LIST_EVENT>(tree)->element;
    v.evid = o.evid;
    v.prefor = o.orid;
    setText(v.auth, o.auth);
    for (wfdiscList* w = dblFirst<dbl_LIST_WFDISC>(tree); w != nullptr; w = w->next) {
        wftag& t = *newRow<dbl_LIST_WFTAG>(tree)->element;
        setText(t.tagname, "evid");
        t.tagid = o.evid;
        t.wfid = w->element->wfid;
        setText(t.lddate, w->element->lddate);
        setText(v.lddate, t.lddate);
    }
}

// Each selected arrival joins the first waveform of its station and
// channel that has begun by its time; it gets the next free arid.
void ReadArrivalFile(const std::string& base, DBlist tree, const Lists& lists, const std::string& loadDate) {
    eachLine(base + ".arrival", [&](const std::string& line) {
        arrival a = parseArrival(line);
        if (!InExactList(lists.authors, lists.nAuthors, a.auth) || !InExactList(lists.phases, lists.nPhases, a.iphase))
            return;
        wfdiscList* w = dblFirst<dbl_LIST_WFDISC>(tree);
        for (; w != nullptr; w = w->next) {
            const wfdisc& r = *w->element;
            if (std::strcmp(r.sta, a.sta) == 0 && std::strcmp(r.chan, a.chan) == 0 && r.time <= a.time &&
                r.endtime >= a.time)
                break;
        }
        if (w == nullptr || w->element->wfid <= 0) return;
        a.arid = dblNextAvailableArid(tree);
        *newRow<dbl_LIST_ARRIVAL>(tree)->element = a;
        wftag& t = *newRow<dbl_LIST_WFTAG>(tree)->element;
        setText(t.tagname, "arid");
        t.tagid = a.arid;
        t.wfid = w->element->wfid;
        setText(t.lddate, loadDate);
    });
}

}  // namespace

int cssRead2_8FlatFiles(const char* baseName, const char* worksetName, int replace, char** stations, int nStations,
                        char** channels, int nChannels, char** bands, int nBands, char** instCodes, int nInstCodes,
                        char** orients, int nOrients, char** authors, int nAuthors, char** files, int nFiles,
                        char** phases, int nPhases, int maxTraces, int verbose, double maxPhysMemToUse) {
    Verbose = verbose;
    MaxPhysMemToUse = maxPhysMemToUse;
    if (baseName == nullptr || *baseName == '\0') {
        std::printf("Invalid root name!\n");
        return 0;
    }
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot add CSS ASCII data to workset.\n");
        return 0;
    }
    DBlist worksetTree = frameChooseWorkset(worksetName, replace);
    if (worksetTree == nullptr) return 0;
    TracesInExistingTree = dblGetNumWaveformsInMemory(worksetTree);

    const std::string base = baseName;
    const std::size_t slash = base.rfind('/');
    const std::string wfdiscDir = slash == std::string::npos ? "." : base.substr(0, slash);
    const Lists lists{stations, nStations, channels, nChannels, bands, nBands, instCodes, nInstCodes,
                      orients,  nOrients,  authors,  nAuthors,  files, nFiles, phases,    nPhases};
    const std::string loadDate = today();
    return LoadSet(
        base + ".wfdisc", worksetTree, worksetName, replace, 0, Verbose, TracesInExistingTree, maxTraces,
        MaxPhysMemToUse,
        [&](DBlist tree, const std::string& line) {
            const std::string sta = cssTextAt(line.data(), line.size(), 25, 6);
            const std::string chan = cssTextAt(line.data(), line.size(), 32, 2);
            if (!InSpecList(lists, sta.c_str(), chan.c_str())) return 0;
            wfdisc w = parseWfdisc(line, loadDate);
            // Null and repeated wfids are renumbered, so that the event and
            // arrival tags join one waveform each.
            return AddWaveform(w, tree, base + ".wfdisc", wfdiscDir, lists, Verbose, true);
        },
        [&](DBlist tree) {
            ReadOriginFile(base, tree);
            ReadArrivalFile(base, tree, lists, loadDate);
        });
}

}  // namespace keb
