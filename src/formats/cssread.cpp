// The CSS 3.0 flat-file reader: the selected waveforms of a wfdisc file
// with their samples, then the rows of the other tables of the set that
// join what was loaded, into a new tree that is merged into the workset.
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <unordered_set>

#include "formats/css_layout.h"
#include "formats/cssflat.h"
#include "formats/cssreadparts.h"
#include "formats/kebtrace.h"
#include "formats/loadframe.h"
#include "workset/css_null.h"
#include "workset/dbltree.h"
#include "workset/stationnames.h"
#include "workset/ids.h"
#include "workset/rowvisitors.h"
#include "workset/seismograms.h"
#include "workset/tabledump.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// Reader-wide state, rewritten by every call.
int Verbose = 0;
int TracesInExistingTree = 0;
double MaxPhysMemToUse = 0.0;

constexpr std::size_t kLongLimit = 399;   // lines of the other tables

using cssflat::ReadFailed;

template <int T>
using RowOf = std::remove_pointer_t<decltype(ListOf<T>::element)>;

template <int T>
ListOf<T>* new_row(DBlist tree) {
    auto* e = static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
    if (e == nullptr || e->element == nullptr) throw ReadFailed{};
    return e;
}

}  // namespace

namespace cssflat {

bool next_line(FILE* f, std::size_t limit, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < limit) line.push_back(static_cast<char>(c));
    }
    return any;
}

}  // namespace cssflat

namespace {

using namespace cssflat;

// A row of table T from the line: the null row with every field that the
// line holds.
template <int T>
RowOf<T> parse_row(const std::string& line) {
    RowOf<T> row;
    std::memcpy(&row, nullRowOf(T), sizeof row);
    const CssLayout* layout = cssLayout(T);
    for (int k = 0; k < layout->count; ++k) cssExtractField(line.data(), line.size(), layout->fields[k], &row);
    return row;
}

template <int T>
ListOf<T>* add_row(DBlist tree, const RowOf<T>& row) {
    ListOf<T>* e = new_row<T>(tree);
    *e->element = row;
    return e;
}

// First row of table T for which pred holds, or null.
template <int T, class P>
ListOf<T>* find_row(DBlist tree, P pred) {
    for (ListOf<T>* e = dblFirst<T>(tree); e != nullptr; e = e->next)
        if (pred(*e->element)) return e;
    return nullptr;
}

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool tag_is(const wftag& t, const char* upper) { return strcasecmp(t.tagname, upper) == 0; }

std::string today(int layout) { return tmListEpochTime(tmGetEpochTime(), layout); }

template <std::size_t N>
void set_text(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

namespace cssflat {

// ---- Selection lists ----------------------------------------------------

namespace {

bool given(char** list, int n) { return list != nullptr && n > 0; }

// Letter test at a position of the channel name (its last letter when the
// name is shorter), case-insensitive; "*" and "?" items match any letter.
bool InOneCharList(char** list, int n, const char* chan, std::size_t position) {
    if (!given(list, n)) return true;
    const std::size_t len = std::strlen(chan);
    const char c = len == 0 ? '\0' : chan[position < len ? position : len - 1];
    for (int k = 0; k < n; ++k) {
        const char* item = list[k];
        if (item == nullptr || *item == '\0') continue;
        if (*item == '*' || *item == '?') return true;
        if (std::tolower(static_cast<unsigned char>(*item)) == std::tolower(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

}  // namespace

// Wildcard list test; an empty list selects everything.
bool InList(char** list, int n, const char* text) {
    if (!given(list, n)) return true;
    for (int k = 0; k < n; ++k)
        if (list[k] != nullptr && fnmatch(list[k], text, 0) == 0) return true;
    return false;
}

bool InSpecList(const Lists& l, const char* sta, const char* chan) {
    return InList(l.stations, l.nStations, sta) && InList(l.channels, l.nChannels, chan) &&
           InOneCharList(l.bands, l.nBands, chan, 0) && InOneCharList(l.instCodes, l.nInstCodes, chan, 1) &&
           InOneCharList(l.orients, l.nOrients, chan, 2);
}

bool InExactList(char** list, int n, const char* text) {
    if (!given(list, n)) return true;
    for (int k = 0; k < n; ++k)
        if (list[k] != nullptr && same(list[k], text)) return true;
    return false;
}

}  // namespace cssflat

namespace {

// ---- Wfdisc lines and samples ----------------------------------------------

// Size of a readable file, or -1 when it cannot be opened.
// Only a regular file holds samples: a directory (an empty dfile names the
// directory itself) opens but has no size to check the row against.
long long readable_size(const std::string& path) {
    FILE* f = fopenwithoutwaiting(path.c_str(), "rb");
    if (f == nullptr) return -1;
    struct stat st {};
    const long long size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    std::fclose(f);
    return size;
}

// Bytes per sample of a datatype, at least: the width of the fixed-width
// types, 1 for compressed e1 (its densest group packs four samples into a
// word); 0 for a type unknown to the sample reader, which refuses it.
int sample_bytes(const char* dattype) {
    static const struct { const char* code; int bytes; } kSizes[] = {
        {"t4", 4}, {"f4", 4}, {"s4", 4}, {"i4", 4}, {"t8", 8}, {"f8", 8}, {"s2", 2},
        {"i2", 2}, {"g2", 2}, {"s3", 3}, {"ri", 8}, {"e1", 1}};
    for (const auto& s : kSizes)
        if (same(s.code, dattype)) return s.bytes;
    return 0;
}

// The three places of a sample file; sets dir to where it was found.
// Returns the file's size, or -1 when it is in none of them.
long long find_sample_file(wfdisc& w, const std::string& wfdiscDir) {
    const std::string dir = w.dir;
    const std::string dfile = w.dfile;
    const std::string sep = !dir.empty() && dir.back() == '/' ? "" : "/";
    long long size = readable_size(dir + sep + dfile);
    if (size >= 0) return size;
    const std::string joined = wfdiscDir + "/" + dir;
    if (joined.size() <= kDirWidth) {
        size = readable_size(joined + "/" + dfile);
        if (size >= 0) {
            set_text(w.dir, joined);
            return size;
        }
    }
    if (wfdiscDir.size() <= kDirWidth) {
        size = readable_size(wfdiscDir + "/" + dfile);
        if (size >= 0) {
            set_text(w.dir, wfdiscDir);
            return size;
        }
    }
    return -1;
}

}  // namespace

namespace cssflat {

std::string RateRefusal;

int AddWaveform(wfdisc& w, DBlist tree, const std::string& wfdiscFile, const std::string& wfdiscDir,
                const Lists& lists, int verbose, bool renumberRepeats) {
    const long long size = find_sample_file(w, wfdiscDir);
    if (size < 0) {
        std::printf("Cannot open waveform file(%s). Skipping trace...\n", w.dfile);
        return 0;
    }
    if (lists.files != nullptr && lists.nFiles > 0 && !InList(lists.files, lists.nFiles, w.dfile)) return 0;
    // A rate not given (the null value) gives no sampling interval either.
    if (!frameRateOk(wfdiscFile, w.samprate, &RateRefusal, w.samprate == wfdisc_null.samprate)) return 0;
    if (!CSSlngDefined(w.wfid) || (renumberRepeats && dblWfidInUse(tree, w.wfid)))
        w.wfid = dblNextAvailableWfid(tree);
    if (verbose) std::printf("Adding station (%s) channel (%s)...\n", w.sta, w.chan);
    // The row's samples must lie inside the file before anything is
    // allocated for them; a row that holds none becomes no data file. The
    // message names the wfdisc file, the sample file and the cause.
    const long long offset = w.foff < 0 ? 0 : w.foff;
    const int bytes = sample_bytes(w.dattype);
    const std::size_t dirLength = strnlen(w.dir, sizeof w.dir);
    const std::string sampleFile = std::string(w.dir, dirLength) +
                                   (dirLength > 0 && w.dir[dirLength - 1] == '/' ? "" : "/") + w.dfile;
    std::string cause;
    if (w.nsamp < 0) {
        cause = "no sample count for " + sampleFile + " (nsamp " + std::to_string(w.nsamp) + ")";
    } else if (w.nsamp == 0) {
        cause = "no samples in its row for " + sampleFile + " (nsamp 0)";
    } else if (offset >= size) {
        cause = "samples past the end of " + sampleFile + " (foff " + std::to_string(offset) + "; the file holds " +
                std::to_string(size) + " bytes)";
    } else if (bytes > 0 && static_cast<long long>(w.nsamp) * bytes > size - offset) {
        cause = "samples past the end of " + sampleFile + " (" + std::to_string(w.nsamp) + " samples of " +
                std::string(w.dattype, strnlen(w.dattype, 2)) + " from byte " + std::to_string(offset) + " need " +
                std::to_string(static_cast<long long>(w.nsamp) * bytes) + " bytes; the file holds " +
                std::to_string(size) + ")";
    }
    if (!cause.empty()) {
        std::printf("ERROR: %s: %s. Ignoring trace.\n", wfdiscFile.c_str(), cause.c_str());
        if (RateRefusal.empty()) RateRefusal = cause;
        return 0;
    }
    auto* e = new_row<15>(tree);
    dblCopyTableElement(15, &w, e);
    // The sample file's path is written only when the read is verbose.
    dblSetSeismogramEcho(verbose != 0);
    const int got = dblGetSeismograms(e, nullptr, nullptr);
    dblSetSeismogramEcho(true);
    if (!got) {
        std::printf("Problem reading seismogram. Freeing wfdisc struct...\n");
        dblDeleteTableInstance(15, tree, e);
        return 0;
    }
    return 1;
}

int ReadWfdiscLines(const std::string& path, int tracesBefore, int maxTraces, double maxPhysMemToUse, bool* opened,
                    const std::function<int(const std::string&)>& add) {
    FILE* f = fopenwithoutwaiting(path.c_str(), "r");
    *opened = f != nullptr;
    if (f == nullptr) {
        std::printf("ERROR: Unable to open file (%s).\n", path.c_str());
        return 0;
    }
    int count = 0;
    int total = tracesBefore;
    std::string line;
    try {
        while (next_line(f, kShortLimit, line)) {
            if (line.empty()) continue;
            const int added = add(line);
            count += added;
            total += added;
            if (frameMustStop(total, maxTraces, maxPhysMemToUse)) break;
        }
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return count;
}

int LoadSet(const std::string& wfdiscPath, DBlist worksetTree, const char* worksetName, int replace, int mergeFlag,
            int verbose, int tracesBefore, int maxTraces, double maxPhysMemToUse,
            const std::function<int(DBlist, const std::string&)>& addLine, const std::function<void(DBlist)>& readOthers) {
    DBlist tree = dblNewTree();
    if (tree == nullptr) return 0;
    int count = 0;
    try {
        bool opened = false;
        count = ReadWfdiscLines(wfdiscPath, tracesBefore, maxTraces, maxPhysMemToUse, &opened,
                                [&](const std::string& line) { return addLine(tree, line); });
        if (!opened) {
            dblDeleteTree(tree);
            if (replace != 0) tvDeleteWorksetByName(worksetName);
            return 0;
        }
        if (count == 0) {
            if (verbose) std::printf("No rows returned from wfdisc file. Other tables ignored.\n");
            dblDeleteTree(tree);
            return 0;
        }
        readOthers(tree);
    } catch (const ReadFailed&) {
        dblDeleteTree(tree);
        if (replace != 0) tvDeleteWorksetByName(worksetName);
        return 0;
    } catch (...) {
        // A fatal library error on its way to an armed recovery point.
        dblDeleteTree(tree);
        throw;
    }
    DBlist merged = dblMergeTrees(worksetTree, tree, mergeFlag);
    dblDeleteTree(tree);
    if (verbose) {
        std::printf("%d traces read into CSStree\n", count);
        std::fflush(stdout);
        dblTableOfContents(merged, stdout);
    }
    return count;
}

}  // namespace cssflat

namespace {

int AddToWfdisc(const std::string& line, DBlist tree, const std::string& wfdiscFile, const std::string& wfdiscDir,
                const Lists& lists) {
    const std::string sta = cssTextAt(line.data(), line.size(), 0, 6);
    const std::string chan = cssTextAt(line.data(), line.size(), 7, 8);
    if (!InSpecList(lists, sta.c_str(), chan.c_str())) return 0;
    wfdisc w = parse_row<15>(line);
    // A rate written as inf or nan is kept as such (the column parser takes
    // it for a null rate), so that the row is refused by its cause.
    const std::string rate = cssTextAt(line.data(), line.size(), 88, 11);
    const double r = std::strtod(rate.c_str(), nullptr);
    if (!std::isfinite(r)) w.samprate = static_cast<float>(r);
    return AddWaveform(w, tree, wfdiscFile, wfdiscDir, lists, Verbose, false);
}

// ---- Other tables --------------------------------------------------------

// Reads a table file line by line, handing each non-empty line to join.
// A missing file is skipped silently.
template <class J>
void read_table(const std::string& base, const char* suffix, std::size_t limit, J join) {
    eachfileline(base + "." + suffix, limit, join);
}

// The wfids of the waveform rows loaded, which the other tables join:
// looked up by value rather than by a walk of the rows for every line.
class WfidSet {
public:
    explicit WfidSet(DBlist tree) {
        for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) ids_.insert(w->element->wfid);
    }
    bool has(int wfid) const { return ids_.count(wfid) != 0; }

private:
    std::unordered_set<int> ids_;
};

void AddMatchingWftagStruct(const std::string& line, DBlist tree, const WfidSet& wfids) {
    wftag t = parse_row<16>(line);
    if (wfids.has(t.wfid)) add_row<16>(tree, t);
}

eventList* EventExists(DBlist tree, int evid) {
    return find_row<4>(tree, [&](const event& v) { return v.evid == evid; });
}

void AddMatchingEventStruct(const std::string& line, DBlist tree) {
    event v = parse_row<4>(line);
    bool tagged = find_row<16>(tree, [&](const wftag& t) { return tag_is(t, "EVID") && t.tagid == v.evid; });
    if (tagged && EventExists(tree, v.evid) == nullptr) add_row<4>(tree, v);
}

// Adds the origin unless one with the same orid and evid is there.
void AddOriginLine(const struct origin& o, DBlist tree) {
    bool dup = find_row<8>(tree, [&](const struct origin& x) {
        return CSSlngDefined(o.orid) && CSSlngDefined(o.evid) && x.orid == o.orid && x.evid == o.evid;
    });
    if (!dup) add_row<8>(tree, o);
}

// The event of evid with only its evid set, made when there is none.
eventList* ensure_event(DBlist tree, int evid) {
    eventList* e = EventExists(tree, evid);
    if (e == nullptr) {
        e = new_row<4>(tree);
        e->element->evid = evid;
    }
    return e;
}

// Whether the origin line was taken.
bool AddMatchingOriginStruct(const std::string& line, DBlist tree) {
    struct origin o = parse_row<8>(line);
    if (find_row<16>(tree, [&](const wftag& t) { return tag_is(t, "EVID") && t.tagid == o.evid; })) {
        eventList* e = EventExists(tree, o.evid);
        const int prefor = e != nullptr ? e->element->prefor : 0;
        if (o.orid != prefor) return false;
    } else {
        while (wftagList* t = find_row<16>(tree, [&](const wftag& x) { return tag_is(x, "ORID") && x.tagid == o.orid; })) {
            set_text(t->element->tagname, "evid");
            t->element->tagid = o.evid;
            ensure_event(tree, o.evid);
        }
    }
    AddOriginLine(o, tree);
    return true;
}

void RemoveOridWftags(DBlist tree) {
    for (wftagList* t = dblFirst<16>(tree); t != nullptr;) {
        wftagList* next = t->next;
        if (same(t->element->tagname, "orid")) dblDeleteTableInstance(16, tree, t);
        t = next;
    }
}

void CheckPrefors(DBlist tree) {
    for (eventList* e = dblFirst<4>(tree); e != nullptr; e = e->next) {
        event& v = *e->element;
        if (find_row<8>(tree, [&](const struct origin& o) { return o.evid == v.evid && o.orid == v.prefor; })) continue;
        if (originList* o = find_row<8>(tree, [&](const struct origin& x) { return x.evid == v.evid; }))
            v.prefor = o->element->orid;
    }
}

void ReadOriginFile(const std::string& base, DBlist tree) {
    const std::string path = base + ".origin";
    FILE* f = fopenwithoutwaiting(path.c_str(), "r");
    if (f == nullptr) return;
    int taken = 0, lines = 0;
    std::string line, only;
    try {
        while (next_line(f, kShortLimit, line)) {
            if (line.empty()) continue;
            if (++lines == 1) only = line;
            if (AddMatchingOriginStruct(line, tree)) ++taken;
        }
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    if (taken != 0 || lines != 1) return;

    // One origin in the file and none taken: it is the set's origin.
    struct origin o = parse_row<8>(only);
    if (Verbose) {
        std::printf("No origins match any prefor in the Event table.\n");
        std::printf("One origin matched one and only one evid in Wftag table.\n");
        std::printf("That origin will be loaded.\n");
    }
    if (EventExists(tree, o.evid) == nullptr)
        read_table(base, "event", kLongLimit, [&](const std::string& l) {
            event v = parse_row<4>(l);
            if (v.evid == o.evid && EventExists(tree, v.evid) == nullptr) add_row<4>(tree, v);
        });
    eventList* e = EventExists(tree, o.evid);
    if (e == nullptr) {
        e = new_row<4>(tree);
        e->element->evid = o.evid;
        set_text(e->element->lddate, today(19));
    }
    e->element->prefor = o.orid;
    AddOriginLine(o, tree);
    // Every waveform points to that event: its own event or origin tag is
    // renamed, or it gets a new one; arrival tags stay as they are.
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
        const wfdisc& row = *w->element;
        wftagList* t = find_row<16>(tree, [&](const wftag& x) {
            return x.wfid == row.wfid && (tag_is(x, "EVID") || tag_is(x, "ORID"));
        });
        if (t == nullptr) {
            t = new_row<16>(tree);
            t->element->wfid = row.wfid;
            set_text(t->element->lddate, row.lddate);
        }
        set_text(t->element->tagname, "evid");
        t->element->tagid = o.evid;
    }
}

void AddMatchingArrivalStruct(const std::string& line, DBlist tree, const Lists& lists, const WfidSet& wfids) {
    arrival a = parse_row<2>(line);
    if (!InExactList(lists.authors, lists.nAuthors, a.auth) || !InExactList(lists.phases, lists.nPhases, a.iphase))
        return;
    const bool ownArid = a.arid >= 1;
    if (!ownArid) a.arid = dblNextAvailableArid(tree);
    if (ownArid && find_row<16>(tree, [&](const wftag& t) {
            return tag_is(t, "ARID") && t.tagid == a.arid && wfids.has(t.wfid);
        })) {
        add_row<2>(tree, a);
        return;
    }
    if (!CSSchrDefined(a.sta) || !CSSchrDefined(a.chan)) return;
    wfdiscList* w = find_row<15>(tree, [&](const wfdisc& x) {
        return same(x.sta, a.sta) && same(x.chan, a.chan) && x.time <= a.time && x.endtime >= a.time;
    });
    if (w == nullptr) return;
    add_row<2>(tree, a);
    wftagList* t = new_row<16>(tree);
    set_text(t->element->tagname, "arid");
    t->element->tagid = a.arid;
    t->element->wfid = w->element->wfid;
    set_text(t->element->lddate, today(18));
}

// Whether a wfdisc row of the station (and channel, when given) is active
// on the day range.
bool on_day(int jdate, int ondate, int offdate) { return ondate <= jdate && (offdate < 0 || offdate >= jdate); }

void read_other_tables(const std::string& base, DBlist tree, const Lists& lists) {
    // No waveform row is added or removed from here on.
    const WfidSet wfids(tree);
    read_table(base, "wftag", kLongLimit, [&](const std::string& l) { AddMatchingWftagStruct(l, tree, wfids); });
    read_table(base, "event", kLongLimit, [&](const std::string& l) { AddMatchingEventStruct(l, tree); });
    ReadOriginFile(base, tree);
    RemoveOridWftags(tree);
    CheckPrefors(tree);
    {
        const std::string path = base + ".arrival";
        if (FILE* f = fopenwithoutwaiting(path.c_str(), "r")) {
            std::string line;
            try {
                while (next_line(f, kShortLimit, line))
                    if (!line.empty()) AddMatchingArrivalStruct(line, tree, lists, wfids);
            } catch (...) {
                std::fclose(f);
                throw;
            }
            std::fclose(f);
        }
    }
    read_table(base, "assoc", kLongLimit, [&](const std::string& l) {
        assoc r = parse_row<3>(l);
        if (find_row<8>(tree, [&](const struct origin& o) { return o.orid == r.orid; }) &&
            find_row<2>(tree, [&](const arrival& a) { return a.arid == r.arid; }))
            add_row<3>(tree, r);
    });
    read_table(base, "sitechan", kLongLimit, [&](const std::string& l) {
        sitechan r = parse_row<12>(l);
        // A null angle is written as the first six characters of its null
        // value, "-10000"; anything at or below that is the null again.
        if (r.hang <= -10000.0) r.hang = nullSitechan.hang;
        if (r.vang <= -10000.0) r.vang = nullSitechan.vang;
        bool joins = find_row<15>(tree, [&](const wfdisc& w) {
            return same(w.sta, r.sta) && same(w.chan, r.chan) && on_day(w.jdate, r.ondate, r.offdate);
        });
        bool dup = find_row<12>(tree, [&](const sitechan& x) {
            return same(x.sta, r.sta) && same(x.chan, r.chan) && x.ondate == r.ondate && x.offdate == r.offdate;
        });
        if (joins && !dup) add_row<12>(tree, r);
    });
    read_table(base, "site", kLongLimit, [&](const std::string& l) {
        site r = parse_row<11>(l);
        bool joins = find_row<15>(tree, [&](const wfdisc& w) {
            return same(w.sta, r.sta) && on_day(w.jdate, r.ondate, r.offdate);
        });
        bool dup = find_row<11>(tree, [&](const site& x) {
            return same(x.sta, r.sta) && x.ondate == r.ondate && x.offdate == r.offdate;
        });
        if (joins && !dup) add_row<11>(tree, r);
    });
    read_table(base, "affiliation", kLongLimit, [&](const std::string& l) {
        affiliation r = parse_row<1>(l);
        if (find_row<11>(tree, [&](const site& s) { return same(s.sta, r.sta); }) &&
            !find_row<1>(tree, [&](const affiliation& x) { return same(x.sta, r.sta); }))
            add_row<1>(tree, r);
    });
    read_table(base, "origerr", kLongLimit, [&](const std::string& l) {
        origerr r = parse_row<7>(l);
        if (find_row<8>(tree, [&](const struct origin& o) { return o.orid == r.orid; }) &&
            !find_row<7>(tree, [&](const origerr& x) { return x.orid == r.orid; }))
            add_row<7>(tree, r);
    });
    read_table(base, "sensor", kLongLimit, [&](const std::string& l) {
        sensor r = parse_row<10>(l);
        bool joins = find_row<15>(tree, [&](const wfdisc& w) {
            return same(w.sta, r.sta) && same(w.chan, r.chan) && r.time <= w.time && r.endtime >= w.endtime;
        });
        bool dup = find_row<10>(tree, [&](const sensor& x) {
            return same(x.sta, r.sta) && same(x.chan, r.chan) && x.time == r.time && x.endtime == r.endtime;
        });
        if (joins && !dup) add_row<10>(tree, r);
    });
    read_table(base, "instrument", kLongLimit, [&](const std::string& l) {
        instrument r = parse_row<6>(l);
        if (find_row<10>(tree, [&](const sensor& s) { return s.inid == r.inid; }) &&
            !find_row<6>(tree, [&](const instrument& x) { return x.inid == r.inid; }))
            add_row<6>(tree, r);
    });
    read_table(base, "gregion", kLongLimit, [&](const std::string& l) {
        gregion r = parse_row<5>(l);
        if (find_row<8>(tree, [&](const struct origin& o) { return o.grn == r.grn; }) &&
            !find_row<5>(tree, [&](const gregion& x) { return x.grn == r.grn; }))
            add_row<5>(tree, r);
    });
    read_table(base, "stassoc", kLongLimit, [&](const std::string& l) {
        stassoc r = parse_row<13>(l);
        if (find_row<2>(tree, [&](const arrival& a) { return a.stassid == r.stassid; }) &&
            !find_row<13>(tree, [&](const stassoc& x) { return x.stassid == r.stassid; }))
            add_row<13>(tree, r);
    });
    // The comment ids the rows read so far refer to, and the comment lines
    // held, gathered once at the first remark line: no row but a remark is
    // added while the remarks are read, so each line is looked up rather
    // than every table walked for it.
    bool indexed = false;
    std::unordered_set<int32_t> referred;
    std::unordered_set<int64_t> held;
    auto line_key = [](int32_t commid, int32_t lineno) {
        return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(commid)) << 32 |
                                    static_cast<uint32_t>(lineno));
    };
    auto index = [&] {
        indexed = true;
        forEachCommentHolder(tree, [&](int32_t commid) { referred.insert(commid); });
        for (remarkList* e = dblFirst<9>(tree); e != nullptr; e = e->next)
            held.insert(line_key(e->element->commid, e->element->lineno));
    };
    read_table(base, "remark", kLongLimit, [&](const std::string& l) {
        remark r = parse_row<9>(l);
        // A null commid would join every row without a remark.
        if (!CSSlngDefined(r.commid)) return;
        if (!indexed) index();
        // Every line of a comment is taken: a waveform's own station and
        // channel names and an arrival's pick field are kept in lines of
        // its comment after the first.
        if (referred.count(r.commid) != 0 && held.insert(line_key(r.commid, r.lineno)).second) add_row<9>(tree, r);
    });
    // An arrival made from a pick field of a file stands for that field
    // again (the tables hold no column for it).
    std::unordered_map<int32_t, std::string> fields;
    for (remarkList* m = dblFirst<9>(tree); m != nullptr; m = m->next) {
        std::string f;
        if (readPickFieldRemark(m->element->remark, &f)) fields.try_emplace(m->element->commid, f);
    }
    if (!fields.empty())
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next) {
            auto it = a->element->commid >= 0 ? fields.find(a->element->commid) : fields.end();
            if (it != fields.end()) std::snprintf(a->element->KEBfield, sizeof a->element->KEBfield, "%s", it->second.c_str());
        }
    read_table(base, "kebdata", kLongLimit, [&](const std::string& l) {
        kebdata r = parse_row<17>(l);
        if (wfids.has(r.wfid)) add_row<17>(tree, r);
    });
}

}  // namespace

int GetWfdiscVersion(const char* fileName) {
    FILE* f = fopenwithoutwaiting(fileName, "r");
    if (f == nullptr) {
        std::printf("ERROR: Unable to open file (%s) for version check.\n", fileName);
        return 0;
    }
    // The first line as at most 299 characters, its newline counted.
    std::string line;
    int c;
    while (line.size() < kShortLimit && (c = getc_unlocked(f)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    std::fclose(f);
    const std::size_t len = line.size();
    const char* p = line.data();
    long long i1, i2;
    double d1;
    // The sample rate's column is not looked at: a row with a rate that
    // gives no interval is refused by the reader for its rate, not taken
    // for a file of another kind.
    if (len >= 267) {
        // The day (jdate) may be the null value -1.
        if (cssIntAt(p, len, 52, 8, &i1) && cssIntAt(p, len, 79, 8, &i2) && (i1 >= 0 || i1 == -1) && i2 >= 0)
            return 30;
        return 0;
    }
    if (len >= 179) {
        if (cssIntAt(p, len, 0, 8, &i1) && cssDoubleAt(p, len, 9, 15, &d1) && cssIntAt(p, len, 35, 8, &i2) &&
            i1 >= 0 && d1 >= 0.0 && i2 >= 0)
            return 28;
    }
    return 0;
}

int cssReadFlatFiles(char* wfdiscFile, const char* worksetName, int replace, int maxTraces, char** stations,
                     int nStations, char** channels, int nChannels, char** bands, int nBands, char** instCodes,
                     int nInstCodes, char** orients, int nOrients, char** authors, int nAuthors, char** files,
                     int nFiles, char** phases, int nPhases, int verbose, double maxPhysMemToUse, int* mergeFlag) {
    Verbose = verbose;
    MaxPhysMemToUse = maxPhysMemToUse;
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot add CSS ASCII data to workset.\n");
        return 0;
    }
    DBlist worksetTree = frameChooseWorkset(worksetName, replace);
    if (worksetTree == nullptr) return 0;
    TracesInExistingTree = dblGetNumWaveformsInMemory(worksetTree);
    if (!frameMayRead(TracesInExistingTree, maxTraces, MaxPhysMemToUse, Verbose, wfdiscFile)) return 0;

    if (wfdiscFile == nullptr || *wfdiscFile == '\0') {
        std::printf("Invalid (empty) wfdisc filename!\n");
        return 0;
    }
    const int version = GetWfdiscVersion(wfdiscFile);
    const std::string given = wfdiscFile;
    cssflat::RateRefusal.clear();
    // A set none of whose rows was read names the cause of the first row
    // refused for its rate, when one was.
    auto nothingread = [&] {
        if (!cssflat::RateRefusal.empty())
            frameRefuseFile(given, "no trace of its rows could be read; the first refused: " + cssflat::RateRefusal);
        else
            frameRefuseFile(given, "no trace of its rows could be read");
    };
    const std::size_t slash = given.rfind('/');
    const std::string wfdiscDir = slash == std::string::npos ? "." : given.substr(0, slash);
    // The suffix is the part after the last "." of the file's own name; a
    // "." in a directory name is no suffix.
    char* dot = std::strrchr(wfdiscFile, '.');
    if (dot == nullptr || (slash != std::string::npos && dot < wfdiscFile + slash)) {
        std::printf("ERROR: Badly formed wfdisc filename --->%s\n", wfdiscFile);
        return 0;
    }
    *dot = '\0';
    const std::string base = wfdiscFile;

    if (version == 28) {
        if (mergeFlag != nullptr) *mergeFlag = 0;
        const int added28 = cssRead2_8FlatFiles(wfdiscFile, worksetName, replace, stations, nStations, channels,
                                                nChannels, bands, nBands, instCodes, nInstCodes, orients, nOrients,
                                                authors, nAuthors, files, nFiles, phases, nPhases, maxTraces, verbose,
                                                maxPhysMemToUse);
        if (added28 == 0) nothingread();
        return added28;
    }
    if (version != 30) {
        std::printf("Failed to determine version number!\n");
        frameRefuseFile(given, "not a CSS 3.0 or 2.8 wfdisc file");
        return 0;
    }

    const Lists lists{stations, nStations, channels, nChannels, bands, nBands, instCodes, nInstCodes,
                      orients,  nOrients,  authors,  nAuthors,  files, nFiles, phases,    nPhases};
    const int added = LoadSet(
        base + ".wfdisc", worksetTree, worksetName, replace, mergeFlag != nullptr ? *mergeFlag : 0, Verbose,
        TracesInExistingTree, maxTraces, MaxPhysMemToUse,
        [&](DBlist tree, const std::string& line) { return AddToWfdisc(line, tree, base + ".wfdisc", wfdiscDir, lists); },
        [&](DBlist tree) { read_other_tables(base, tree, lists); });
    if (added == 0) nothingread();
    return added;
}

}  // namespace keb
