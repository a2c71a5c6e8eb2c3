// The PC-SUDS loader: one file read into a container and turned into CSS
// 3.0 rows of a new tree (origin and event, a wfdisc row with its samples
// per trace, sites, sitechans, affiliations, arrivals and assocs), which is
// merged into the workset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/geodesy.h"
#include "formats/loadframe.h"
#include "formats/suds.h"
#include "runtime/arrays.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"

namespace keb {

namespace {

// Reader-wide state, rewritten by every call.
int Verbose = 0;
int MaxWaveforms = 0;
int TracesInExistingTree = 0;
int GlobalOrid = 0;
int GlobalEvid = 0;
std::string FirstRefusal;  // the cause of the first trace the file had refused
char StaticString[100];

// Raised when a row cannot be made or a trace has no samples: the load ends.
struct LoadEnded {};

template <int T>
ListOf<T>* new_row(DBlist tree) {
    auto* e = static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
    if (e == nullptr || e->element == nullptr) throw LoadEnded{};
    return e;
}

// At most N-1 characters of text into the field.
template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
    const std::size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

int day_number(double epoch) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
    tmDecodeEpochTime(epoch, &year, &month, &day, &hour, &minute, &second);
    // A time far outside the calendar has no day number (the CSS null).
    const long long jdate = static_cast<long long>(year) * 1000 + yrday(month, day, isleap(year));
    return jdate >= INT32_MIN && jdate <= INT32_MAX ? static_cast<int>(jdate) : -1;
}

std::string load_date() { return tmListEpochTime(tmGetEpochTime(), 18); }

bool null_time(int32_t t) { return t == SUDS_NULL_INT || t == SUDS_NULL_TIME; }

const char* sudsGetEventType(const SudsList* S, int32_t number) {
    set_text(StaticString, "-");
    for (const EVnode* e = S->evHead; e != nullptr; e = e->next) {
        if (e->str->number != number) continue;
        const char* type = nullptr;
        switch (e->str->event_type) {
            case 'e': type = "eq"; break;
            case 'E': type = "qb"; break;
            case 'n': type = "ex"; break;
            case 'i': type = "o"; break;
            case 'r': type = "r"; break;
            case 't': type = "t"; break;
            default: break;
        }
        if (type != nullptr) {
            set_text(StaticString, type);
            break;
        }
    }
    return StaticString;
}

originList* sudsAddOriginStruct(const SudsList* S, DBlist tree, const ORnode* node) {
    const SUDS_ORIGIN& o = *node->str;
    originList* row = new_row<dbl_LIST_ORIGIN>(tree);
    auto& r = *row->element;
    if (o.or_lat != SUDS_NULL_FLOAT) r.lat = o.or_lat;
    if (o.or_long != SUDS_NULL_FLOAT) r.lon = o.or_long;
    if (o.depth != static_cast<float>(SUDS_NULL_FLOAT)) r.depth = o.depth;
    if (o.orgtime != SUDS_NULL_TIME) {
        r.time = o.orgtime;
        r.jdate = day_number(o.orgtime);
    }
    r.orid = GlobalOrid;
    r.evid = GlobalEvid;
    if (o.number != SUDS_NULL_INT) set_text(r.etype, sudsGetEventType(S, o.number));
    if (o.region != SUDS_NULL_INT) r.grn = o.region;
    set_text(r.auth, GetCharAuth(o.authority));
    set_text(r.algorithm, GetCharProg(o.program));
    set_text(r.lddate, load_date().c_str());
    if (o.magnitude != static_cast<float>(SUDS_NULL_FLOAT)) {
        if (o.mag_type == 'l') r.ml = o.magnitude;
        else if (o.mag_type == 's') r.ms = o.magnitude;
        else r.mb = o.magnitude;
    }
    auto* ev = static_cast<eventList*>(dblCreateTableInstance(tree, dbl_LIST_EVENT));
    if (ev != nullptr && ev->element != nullptr) {
        ev->element->evid = GlobalEvid;
        ev->element->prefor = GlobalOrid;
        set_text(ev->element->auth, r.auth);
        ev->element->commid = r.commid;
        set_text(ev->element->lddate, r.lddate);
    }
    return row;
}

// Notes the extrema of the n samples at y, taken as they were converted,
// for the array while the command keeps notes (runtime/blockmem.h), as a
// header made from its row would: integers are always finite and within
// the single-precision range.
void note_converted(const float* y, std::size_t n, const ExtremaRun& run) {
    float mn = 0.0f, mx = 0.0f, mean = 0.0f;
    run.results(static_cast<int>(n), &mn, &mx, &mean);
    noteRun(y, static_cast<int>(n), run, mn, mx, mean);
}

// The samples of a trace as float32 (tracked memory), or null. The array
// the type code names is looked for before anything is allocated: a trace
// that announces samples it does not hold costs nothing. Float samples, and
// 32-bit integers turned into floats where they stand, leave the node: the
// reader's array becomes the trace's, with no copy.
float* DataFromSuds(DTnode* node, const char* fileName) {
    if (node == nullptr || node->str == nullptr || node->str->length < 1) return nullptr;
    const std::size_t n = static_cast<std::size_t>(node->str->length);
    const char* missing = nullptr;
    switch (node->str->datatype) {
        case '2': case 'l':
            if (node->i4data == nullptr) missing = "Long datatype specified, but none found!\n";
            break;
        case 'f':
            if (node->r4data == nullptr) missing = "Float datatype specified, but none found!\n";
            break;
        case 'i': case 'q': case 'r': case 's': case 'u':
            if (node->i2data == nullptr) missing = "Short datatype specified, but none found!\n";
            break;
        default: missing = "Unrecognized Suds data format code.\n"; break;
    }
    if (missing != nullptr) {
        // The file and the trace (station and component) named, and the code.
        const SUDS_DESCRIPTRACE& t = *node->str;
        std::printf("ERROR: %s: trace %.*s %c (data format code '%c'): %s", fileName,
                    static_cast<int>(strnlen(t.dt_name.st_name, sizeof t.dt_name.st_name)), t.dt_name.st_name,
                    t.dt_name.component != '\0' ? t.dt_name.component : ' ', t.datatype != '\0' ? t.datatype : ' ',
                    missing);
        return nullptr;
    }
    // Integers are turned into floats a few thousand at a time, each run of
    // them taken for the extrema while it is in the nearest cache (the float
    // samples were taken as they were read).
    constexpr std::size_t kChunk = 4096;
    ExtremaRun run;
    if (node->str->datatype == 'f' || node->str->datatype == '2' || node->str->datatype == 'l') {
        float* y = node->str->datatype == 'f' ? node->r4data : reinterpret_cast<float*>(node->i4data);
        if (node->str->datatype != 'f') {
            for (std::size_t i = 0; i < n; i += kChunk) {
                const std::size_t m = std::min(kChunk, n - i);
                for (std::size_t k = i; k < i + m; ++k) {
                    int32_t v;
                    std::memcpy(&v, y + k, sizeof v);
                    const float x = static_cast<float>(v);
                    std::memcpy(y + k, &x, sizeof x);
                }
                run.take(y + i, m);
            }
            note_converted(y, n, run);
        }
        node->r4data = nullptr;
        node->i4data = nullptr;
        tvHold(y, n * sizeof(float));
        return y;
    }
    float* y = tvNewSamples(n);
    if (y == nullptr) {
        std::printf("Error allocating Data in DataFromSuds!\n");
        return nullptr;
    }
    for (std::size_t i = 0; i < n; i += kChunk) {
        const std::size_t m = std::min(kChunk, n - i);
        for (std::size_t k = i; k < i + m; ++k) y[k] = static_cast<float>(node->i2data[k]);
        run.take(y + i, m);
    }
    note_converted(y, n, run);
    return y;
}

void sudsAddAffiliationStruct(DBlist tree, const char* sta, const char* net) {
    for (auto* a = dblFirst<dbl_LIST_AFFILIATION>(tree); a != nullptr; a = a->next)
        if (std::strcmp(a->element->sta, sta) == 0 && std::strcmp(a->element->net, net) == 0) return;
    auto* a = new_row<dbl_LIST_AFFILIATION>(tree);
    set_text(a->element->net, net);
    set_text(a->element->sta, sta);
    set_text(a->element->lddate, load_date().c_str());
}

void sudsAddWfdiscStruct(DBlist tree, DTnode* node, bool withOrigin, const char* fileName, int32_t wfid) {
    const SUDS_DESCRIPTRACE& t = *node->str;
    float* y = DataFromSuds(node, fileName);
    if (y == nullptr) throw LoadEnded{};
    wfdiscList* row = nullptr;
    try {
        row = new_row<dbl_LIST_WFDISC>(tree);
    } catch (...) {
        tvFree(y);
        throw;
    }
    auto& w = *row->element;
    if (t.dt_name.st_name[0] != '\0') set_text(w.sta, t.dt_name.st_name);
    const char chan[2] = {t.dt_name.component, '\0'};
    set_text(w.chan, chan);
    w.time = t.begintime + t.time_correct;
    w.wfid = wfid;
    w.jdate = day_number(w.time);
    w.nsamp = t.length;
    w.samprate = static_cast<float>(static_cast<double>(t.rate) + static_cast<double>(t.rate_correct));
    // The epoch time of the last sample.
    w.endtime = w.time + static_cast<double>(std::max(w.nsamp - 1, 0)) / static_cast<double>(w.samprate);
    w.calib = 1.0f;
    if (t.dt_name.inst_type != SUDS_NULL_INT) set_text(w.instype, Instcode(t.dt_name.inst_type));
    set_text(w.dattype, "t4");
    const char* slash = std::strrchr(fileName, '/');
    set_text(w.dfile, slash != nullptr ? slash + 1 : fileName);
    set_text(w.lddate, load_date().c_str());
    // The array becomes the row's own.
    setrowsamples(row->seis->i, y);
    row->seis->Cmplx = 0;
    dblAddComment(tree, dbl_LIST_WFDISC, row, "Converted from SUDS format");
    if (withOrigin) {
        auto* tag = new_row<dbl_LIST_WFTAG>(tree);
        set_text(tag->element->tagname, "evid");
        tag->element->tagid = GlobalEvid;
        tag->element->wfid = w.wfid;
        set_text(tag->element->lddate, w.lddate);
    }
    if (t.dt_name.st_name[0] != '\0' && t.dt_name.network[0] != '\0')
        sudsAddAffiliationStruct(tree, t.dt_name.st_name, t.dt_name.network);
}

// An equal site row: the whole station name, the position, the elevation
// and the day from which the values hold.
int InSiteList(const SCnode* node, DBlist tree) {
    const SUDS_STATIONCOMP& c = *node->str;
    for (auto* s = dblFirst<dbl_LIST_SITE>(tree); s != nullptr; s = s->next) {
        const site& r = *s->element;
        if (std::strcmp(r.sta, c.sc_name.st_name) != 0 || r.lat != c.st_lat || r.lon != c.st_long) continue;
        if (r.elev * 1000.0 != static_cast<double>(c.elev)) continue;
        if (std::trunc(julianToEpoch(r.ondate, 1)) == static_cast<double>(c.effective)) return 1;
    }
    return 0;
}

void sudsAddSiteStruct(DBlist tree, const SCnode* node) {
    const SUDS_STATIONCOMP& c = *node->str;
    if (c.sc_name.st_name[0] == '\0') return;
    if (c.st_lat == SUDS_NULL_FLOAT && c.st_long == SUDS_NULL_FLOAT && c.elev == static_cast<float>(SUDS_NULL_FLOAT))
        return;
    if (InSiteList(node, tree)) return;
    auto* s = new_row<dbl_LIST_SITE>(tree);
    auto& r = *s->element;
    set_text(r.sta, c.sc_name.st_name);
    if (c.st_lat != SUDS_NULL_FLOAT) r.lat = c.st_lat;
    if (c.st_long != SUDS_NULL_FLOAT) r.lon = c.st_long;
    if (c.elev != static_cast<float>(SUDS_NULL_FLOAT)) r.elev = c.elev / 1000.0;
    if (!null_time(c.effective)) r.ondate = day_number(c.effective);
    set_text(r.lddate, load_date().c_str());
}

void sudsAddSiteChanStruct(DBlist tree, const SCnode* node) {
    const SUDS_STATIONCOMP& c = *node->str;
    if (c.sc_name.st_name[0] == '\0' || c.sc_name.component == '_') return;
    auto* s = new_row<dbl_LIST_SITECHAN>(tree);
    auto& r = *s->element;
    set_text(r.sta, c.sc_name.st_name);
    const char chan[2] = {c.sc_name.component, '\0'};
    set_text(r.chan, chan);
    if (c.channel != SUDS_NULL_INT) {
        if (dblChanidInUse(tree, c.channel)) dblReplaceChanid(tree, c.channel, dblNextAvailableChanid(tree));
        r.chanid = c.channel;
    }
    if (c.azim != SUDS_NULL_INT) r.hang = c.azim;
    if (c.incid != SUDS_NULL_INT) r.vang = c.incid;
    if (!null_time(c.effective)) r.ondate = day_number(c.effective);
    set_text(r.lddate, load_date().c_str());
    r.edepth = 0.0;
}

void sudsAddAssoc(DBlist tree, const char* sta, int arid, const char* phase) {
    const originList* o = dblFirst<dbl_LIST_ORIGIN>(tree);
    if (o == nullptr) return;
    auto* a = new_row<dbl_LIST_ASSOC>(tree);
    auto& r = *a->element;
    r.arid = arid;
    r.orid = o->element->orid;
    set_text(r.sta, sta);
    set_text(r.phase, phase);
    set_text(r.lddate, o->element->lddate);
    for (auto* s = dblFirst<dbl_LIST_SITE>(tree); s != nullptr; s = s->next) {
        if (std::strcmp(s->element->sta, sta) != 0) continue;
        const float stla = static_cast<float>(s->element->lat), stlo = static_cast<float>(s->element->lon);
        const float evla = static_cast<float>(o->element->lat), evlo = static_cast<float>(o->element->lon);
        float delta = 0, km = 0, az = 0, baz = 0;
        dbDelaz(&stla, &stlo, &evla, &evlo, &delta, &km, &az, &baz);
        r.delta = delta;
        r.seaz = baz;
        r.esaz = az;
        break;
    }
}

void sudsAddArrivalStruct(DBlist tree, const FEnode* node) {
    const SUDS_FEATURE& f = *node->str;
    if (f.obs_phase == 0) return;
    const char* missing = f.fe_name.st_name[0] == '\0'   ? "station name"
                          : f.fe_name.component == '_'   ? "channel name"
                          : f.obs_phase == SUDS_NULL_INT ? "phase code"
                                                         : nullptr;
    if (missing != nullptr) {
        if (Verbose) std::printf("SUDS FEATURE with no %s --- Cannot associate!\n", missing);
        return;
    }
    auto* a = new_row<dbl_LIST_ARRIVAL>(tree);
    auto& r = *a->element;
    set_text(r.sta, f.fe_name.st_name);
    const char chan[2] = {f.fe_name.component, '\0'};
    set_text(r.chan, chan);
    r.time = f.time;
    set_text(r.iphase, Phasecode(f.obs_phase));
    r.arid = dblNextAvailableArid(tree);
    r.jdate = day_number(f.time);
    set_text(r.auth, "Unknown");
    set_text(r.lddate, load_date().c_str());
    sudsAddAssoc(tree, r.sta, r.arid, r.iphase);
}

// A station and component as one key: network, name and component.
std::string ident_key(const SUDS_STATIDENT& id) {
    return std::string(id.network, strnlen(id.network, sizeof id.network)) + '\x1f' +
           std::string(id.st_name, strnlen(id.st_name, sizeof id.st_name)) + '\x1f' + id.component;
}

// The StationComp of each trace: the k-th trace of a station and component
// (network, name, component) takes the k-th StationComp of them, the last
// one when there are fewer (as demultiplexing makes one trace of each).
std::vector<const SCnode*> stationcomps_of_traces(const SudsList* S) {
    std::unordered_map<std::string, std::vector<const SCnode*>> comps;
    for (const SCnode* c = S->scHead; c != nullptr; c = c->next) comps[ident_key(c->str->sc_name)].push_back(c);
    std::unordered_map<std::string, std::size_t> seen;
    std::vector<const SCnode*> out;
    for (const DTnode* t = S->dtHead; t != nullptr; t = t->next) {
        const std::string k = ident_key(t->str->dt_name);
        auto it = comps.find(k);
        if (it == comps.end()) {
            out.push_back(nullptr);
            continue;
        }
        const std::size_t n = seen[k]++;
        out.push_back(it->second[std::min(n, it->second.size() - 1)]);
    }
    return out;
}

// A tree of one trace's rows, deleted unless handed on.
struct PartTree {
    DBlist tree = dblNewTree();
    ~PartTree() {
        if (tree != nullptr) dblDeleteTree(tree);
    }
};

// The rows of the container into the new tree; the number of traces. In a
// file of several traces each trace, with the site and sitechan rows of its
// own StationComp, forms a tree of its own that joins the file's tree by
// the rules that join the files of a workset: two stations of one name in
// two networks or at two places, or one channel at two orientations, stay
// apart, the later one under a name made for the tables.
int rows_from(SudsList* S, DBlist tree, const char* fileName, double maxMem) {
    const bool withOrigin = S->orHead != nullptr;
    if (withOrigin) sudsAddOriginStruct(S, tree, S->orHead);
    const bool several = S->dtHead != nullptr && S->dtHead->next != nullptr;
    const std::vector<const SCnode*> own = several ? stationcomps_of_traces(S) : std::vector<const SCnode*>();
    std::unordered_set<const SCnode*> taken;
    int count = 0;
    std::size_t at = 0;
    for (DTnode* t = S->dtHead; t != nullptr; t = t->next, ++at) {
        // The rate the row gets (with its correction) must give an interval.
        const double rate = static_cast<float>(static_cast<double>(t->str->rate) + t->str->rate_correct);
        if (!frameRateOk(fileName, rate, &FirstRefusal)) continue;
        if (!several) {
            sudsAddWfdiscStruct(tree, t, withOrigin, fileName, count + 1);
        } else {
            PartTree part;
            if (part.tree == nullptr) throw LoadEnded{};
            sudsAddWfdiscStruct(part.tree, t, withOrigin, fileName, count + 1);
            if (const SCnode* c = own[at]; c != nullptr) {
                taken.insert(c);
                sudsAddSiteStruct(part.tree, c);
                sudsAddSiteChanStruct(part.tree, c);
            }
            const MergeAside aside;
            dblMergeTrees(tree, part.tree, 0);
        }
        ++count;
        if (frameMustStop(TracesInExistingTree + count, MaxWaveforms, maxMem)) break;
    }
    for (const SCnode* c = S->scHead; c != nullptr; c = c->next)
        if (taken.count(c) == 0) sudsAddSiteStruct(tree, c);
    for (const SCnode* c = S->scHead; c != nullptr; c = c->next)
        if (taken.count(c) == 0) sudsAddSiteChanStruct(tree, c);
    for (const FEnode* f = S->feHead; f != nullptr; f = f->next) sudsAddArrivalStruct(tree, f);
    return count;
}

}  // namespace

int sudsToCSSlist(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                  double maxPhysMemToUse) {
    Verbose = verbose;
    MaxWaveforms = maxTraces;
    FirstRefusal.clear();
    if (fileName == nullptr || *fileName == '\0') {
        std::printf("Invalid file name!\n");
        return 0;
    }
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot add SUDS data to workset.\n");
        return 0;
    }
    DBlist worksetTree = frameChooseWorkset(worksetName, replace);
    if (worksetTree == nullptr) return 0;
    TracesInExistingTree = frameTracesIn(worksetTree);
    if (!frameMayRead(TracesInExistingTree, maxTraces, maxPhysMemToUse, Verbose, fileName)) return 0;

    DBlist tree = dblNewTree();
    if (tree == nullptr) return 0;
    GlobalOrid = dblNextAvailableOrid(tree);
    GlobalEvid = dblNextAvailableEvid(tree);
    SudsList* S = ReadSUDSfile(fileName, Verbose);
    if (S == nullptr) {
        std::printf("Unable to fill SUDS structs from (%s).\n", fileName);
        frameRefuseFile(fileName, "not a readable PC-SUDS file");
        dblDeleteTree(tree);
        return 0;
    }
    int count = 0;
    try {
        count = rows_from(S, tree, fileName, maxPhysMemToUse);
    } catch (const LoadEnded&) {
        FreeSuds(S);
        dblDeleteTree(tree);
        return 0;
    } catch (...) {
        // A fatal library error on its way to an armed recovery point.
        FreeSuds(S);
        dblDeleteTree(tree);
        throw;
    }
    FreeSuds(S);
    const int rows = dblGetNumWaveformsInMemory(tree);
    dblMergeTrees(worksetTree, tree, 0);
    frameTracesAdded(worksetTree, rows);
    dblDeleteTree(tree);
    if (count == 0 && !FirstRefusal.empty())
        frameRefuseFile(fileName, "no waveform read; the first refused: " + FirstRefusal);
    else if (count == 0)
        frameRefuseFile(fileName, "no waveform in the file");
    return count;
}

}  // namespace keb
