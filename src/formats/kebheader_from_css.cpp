#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "formats/geodesy.h"
#include "formats/kebtrace.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "workset/css_null.h"
#include "workset/css_strcmp.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/stationnames.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

constexpr int32_t kIUndef = -12345;

// Text of a row field as a header text: the first 8 characters, blank-padded.
void put8(char* field, const char* text) { setfield(field, 9, std::string_view(text, strnlen(text, 8))); }

KEBheader make_null_header() {
    HdrRecord r;
    for (float& v : r.fhdr) v = UNDEF;
    for (int32_t& v : r.nhdr) v = kIUndef;
    for (int32_t& v : r.ihdr) v = kIUndef;
    for (int32_t& v : r.lhdr) v = kIUndef;
    for (auto& slot : r.khdr) put8(slot, "-12345");
    putkevnm(r.khdr[0], "-12345");
    KEBheader h;
    std::memcpy(&h, &r, sizeof h);
    return h;
}

// The header with every field undefined, made once.
const KEBheader& null_header() {
    static const KEBheader h = make_null_header();
    return h;
}

// Arids that "arid" tags join to a waveform.
std::unordered_set<int32_t> joined_arids(DBlist tree, int32_t wfid) {
    std::unordered_set<int32_t> arids;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && std::strcmp(t->element->tagname, "arid") == 0) arids.insert(t->element->tagid);
    return arids;
}

// The trace's origin: through its first "EVID" tag (any case) whose event
// has an existing preferred origin.
originList* trace_origin(DBlist tree, const wfdisc& w) {
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        std::string name = t->element->tagname;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        if (name != "EVID" || t->element->wfid != w.wfid) continue;
        eventList* e = static_cast<eventList*>(dblEvidInUse(tree, t->element->tagid));
        if (e == nullptr) continue;
        if (originList* o = static_cast<originList*>(dblOridInUse(tree, e->element->prefor))) return o;
    }
    return nullptr;
}

// The arrival's assoc with the header's origin o; without an origin, its
// first assoc.
assocList* assoc_of_arid(DBlist tree, int32_t arid, const struct origin* o) {
    for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next)
        if (a->element->arid == arid && (o == nullptr || a->element->orid == o->orid)) return a;
    return nullptr;
}

// The phase text of an arrival: the phase its association with the
// header's origin gives (with no origin, its first association's) when that
// holds a value, else the arrival's iphase. An arrival associated with
// several events is named as the header's event names it.
std::string phase_of(DBlist tree, const arrival& a, const struct origin* o) {
    assocList* s = assoc_of_arid(tree, a.arid, o);
    if (s != nullptr && isValidString(dbl_LIST_ASSOC, dbl_ASSOC_PHASE, s->element->phase)) return s->element->phase;
    return a.iphase;
}

void set_magnitude(KEBheader* h, const struct origin& o, int magType) {
    const float mb = static_cast<float>(o.mb), ms = static_cast<float>(o.ms), ml = static_cast<float>(o.ml);
    auto take = [&](float v, int type) {
        h->mag = v;
        h->imagtyp = type;
    };
    switch (magType) {
        case MsMag:
            if (CSSfltDefined(ms)) take(ms, 53);
            break;
        case MbMag:
            if (CSSfltDefined(mb)) take(mb, 52);
            break;
        case MlMag:
            if (CSSfltDefined(ml)) take(ml, 54);
            break;
        default:
            if (CSSfltDefined(ms) && ms >= 6.6f) take(ms, 53);
            else if (CSSfltDefined(mb)) take(mb, 52);
            else if (CSSfltDefined(ms)) take(ms, 53);
            else if (CSSfltDefined(ml)) take(ml, 54);
            break;
    }
}

void set_magnitude_source(KEBheader* h, const char* auth) {
    if (std::strcmp(auth, "-") == 0) return;
    std::string up = auth;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return std::toupper(c); });
    struct Source {
        const char* name;
        bool prefix;
        int code;
    } sources[] = {{"UNKNOWN", false, 71}, {"NEIC", false, 58}, {"PDE-Q", true, 59}, {"PDE-W", true, 60},
                   {"PDE", true, 61},      {"ISC", false, 62},  {"REB", false, 63},  {"USGS", true, 64},
                   {"BRK", false, 65},     {"CALTECH", false, 66}, {"QELB", false, 67}, {"EVLOC", false, 68},
                   {"JSOP", false, 69},    {"USER", false, 70}};
    for (const Source& s : sources) {
        bool fits = s.prefix ? up.rfind(s.name, 0) == 0 : up == s.name;
        if (fits) {
            h->imagsrc = s.code;
            return;
        }
    }
}

// A station field of 6 characters against a longer name: the name as the
// field would hold it.
bool same_station(const char* field, const char* name) {
    const std::size_t n = strnlen(name, 6);
    return std::strncmp(field, name, n) == 0 && field[n] == '\0';
}

float* pick_time(KEBheader* h, int slot) { return slot == 0 ? &h->a : slot == 11 ? &h->f : &h->t0 + (slot - 1); }
char* pick_text(KEBheader* h, int slot) {
    return slot == 0 ? h->ka : slot == 11 ? h->kf : reinterpret_cast<char*>(h->kt0) + 9 * (slot - 1);
}

}  // namespace

int fltDefined(float v) { return v != UNDEF ? 1 : 0; }
int dblDefined(double v) { return v != -12345.0 ? 1 : 0; }
int lngDefined(int32_t v) { return v != kIUndef ? 1 : 0; }
int StrDefined(const char* s) { return s != nullptr && std::strncmp(s, "-12345", 6) != 0 ? 1 : 0; }
int CSSfltDefined(float v) { return v != -999.0f ? 1 : 0; }
int CSSdblDefined(double v) { return v != -9999999999.999 ? 1 : 0; }
int CSSlngDefined(int32_t v) { return v != -1 ? 1 : 0; }
int CSSchrDefined(const char* s) { return s != nullptr && std::strcmp(s, "-") != 0 ? 1 : 0; }

char* CSSstrcpy(char* destination, std::size_t size, const char* source) {
    std::snprintf(destination, size, "%s", std::strcmp(source, "-12345") == 0 ? "-" : source);
    return destination;
}

int Round(float x) {
    int t = static_cast<int>(x);
    return std::fabs(x - static_cast<float>(t)) < std::fabs(x - static_cast<float>(t) - 1.0f) ? t : t + 1;
}

int kebSetEvType(const char* etype) {
    struct Type {
        const char* text;
        int code;
    } types[] = {{"qb", 72},   {"qb+", 73},  {"qb++", 74}, {"qbx", 75},  {"qd", 89},   {"qf", 79},   {"qp", 90},
                 {"qt", 77},   {"qmt", 76},  {"eq", 77},   {"eq+", 78},  {"eq++", 79}, {"mb", 76},   {"mc", 92},
                 {"me", 72},   {"mp", 93},   {"ec", 43},   {"en", 82},   {"ep", 91},   {"ex", 81},   {"nu", 82},
                 {"nc", 83},   {"ge", 94},   {"xl", 95},   {"xm", 96},   {"xo", 97},   {"o", 84},    {"l", 85},
                 {"r", 86},    {"t", 87},    {"Unk", 71},  {"PreN", 38}, {"PostN", 39}, {"ForeShk", 41},
                 {"AftrShk", 42}, {"ChemExp", 43}, {"Other", 44}};
    for (const Type& t : types)
        if (std::strcmp(etype, t.text) == 0) return t.code;
    return 71;
}

DBelement kebFindNextMatchingPick(DBelement previous, DBlist tree, int wfid) {
    std::unordered_set<int32_t> arids = joined_arids(tree, wfid);
    arrivalList* a = previous == nullptr ? dblFirst<2>(tree) : static_cast<arrivalList*>(previous)->next;
    for (; a != nullptr; a = a->next)
        if (arids.count(a->element->arid) != 0) return a;
    return nullptr;
}

namespace {

// How far from its origin a waveform may start for the origin to be its
// reference time: B is single precision, and beyond this distance it
// would hold the start only to a millisecond or worse. A waveform further
// away keeps its own start as reference (its origin still marked by O),
// so that rebuilding its header never moves it.
constexpr double kOriginReach = 16384.0;

// What a header pass gathers of its tree, made when first needed.
struct PassRows {
    DBlist tree = nullptr;
    std::optional<WaveformNames> names;  // the waveforms' own names from their remarks
    std::unordered_map<std::string, std::string> network;  // the first affiliation's network by station
    const void* remarksLast = nullptr;  // the ends of the lists when gathered
    const void* affiliationsLast = nullptr;

    void gather() {
        const auto* t = static_cast<const DBtree*>(tree);
        if (names && remarksLast == t->last[dbl_LIST_REMARK] && affiliationsLast == t->last[dbl_LIST_AFFILIATION])
            return;
        names.emplace(tree);
        network.clear();
        for (affiliationList* a = dblFirst<1>(tree); a != nullptr; a = a->next)
            network.try_emplace(a->element->sta, a->element->net);
        remarksLast = t->last[dbl_LIST_REMARK];
        affiliationsLast = t->last[dbl_LIST_AFFILIATION];
    }
};
PassRows* g_pass = nullptr;

// The header of the wfdisc row `element`; with `zeroOf` its times are
// counted from that header's zero time (date, time and IZTYPE), else from
// the origin (refType 11) or the row's start.
void header_from_rows(DBlist tree, KEBheader* h, DBelement element, int refType, double* refTime, int magType,
                      const KEBheader* zeroOf) {
    *h = null_header();
    const wfdisc& w = *static_cast<wfdiscList*>(element)->element;
    const trace* seis = static_cast<wfdiscList*>(element)->seis;

    if (CSSfltDefined(w.calib)) h->scale = w.calib;
    h->npts = w.nsamp;
    if (CSSchrDefined(w.instype)) put8(h->kinst, w.instype);
    h->nwfid = w.wfid;

    originList* oe = trace_origin(tree, w);
    const struct origin* o = oe != nullptr ? oe->element : nullptr;
    if (o != nullptr) {
        if (CSSfltDefined(static_cast<float>(o->lat))) h->evla = static_cast<float>(o->lat);
        if (CSSfltDefined(static_cast<float>(o->lon))) h->evlo = static_cast<float>(o->lon);
        if (CSSfltDefined(static_cast<float>(o->depth))) h->evdp = static_cast<float>(o->depth * 1000.0);
        if (CSSlngDefined(o->grn) && o->grn <= INT32_MAX - 100) h->ievreg = o->grn + 100;
        if (CSSlngDefined(o->orid)) h->norid = o->orid;
        if (CSSlngDefined(o->evid)) h->nevid = o->evid;
        h->ievtyp = kebSetEvType(o->etype);
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next) {
            if (a->element->orid != o->orid || !same_station(a->element->sta, w.sta)) continue;
            if (isValidFloat(dbl_LIST_ASSOC, dbl_ASSOC_DELTA, a->element->delta))
                h->gcarc = static_cast<float>(a->element->delta);
            if (CSSfltDefined(static_cast<float>(a->element->seaz))) h->baz = static_cast<float>(a->element->seaz);
            if (CSSfltDefined(static_cast<float>(a->element->esaz))) h->az = static_cast<float>(a->element->esaz);
            break;
        }
        set_magnitude(h, *o, magType);
        set_magnitude_source(h, o->auth);
    }

    double ref;
    if (zeroOf != nullptr) {
        h->iztype = zeroOf->iztype;
        ref = GetRefTime(zeroOf);
    } else if (o != nullptr && refType == 11 && CSSdblDefined(o->time) &&
               std::fabs(w.time - o->time) < kOriginReach) {
        h->iztype = 11;
        ref = o->time;
    } else {
        h->iztype = 9;
        ref = w.time;
    }
    if (zeroOf != nullptr && GetRefTime(zeroOf) == 0.0) {
        // A file without a zero date keeps its reference fields as they
        // were: its row's times count from the epoch.
        h->nzyear = zeroOf->nzyear;
        h->nzjday = zeroOf->nzjday;
        h->nzhour = zeroOf->nzhour;
        h->nzmin = zeroOf->nzmin;
        h->nzsec = zeroOf->nzsec;
        h->nzmsec = zeroOf->nzmsec;
    } else {
        // The zero time is kept to the millisecond: B, O and the picks
        // count from the zero time as stored, so that every sample and
        // pick keeps the time its row gives.
        ref = std::round(ref * 1000.0) / 1000.0;
        int year, month, day, hour, minute;
        float sec;
        tmDecodeEpochTime(ref, &year, &month, &day, &hour, &minute, &sec);
        h->nzyear = year;
        h->nzjday = yrday(month, day, isleap(year));
        h->nzhour = hour;
        h->nzmin = minute;
        h->nzsec = static_cast<int>(sec);
        h->nzmsec = Round((sec - static_cast<float>(h->nzsec)) * 1000.0f);
    }
    *refTime = ref;
    h->b = static_cast<float>(w.time - ref);
    if (o != nullptr && CSSdblDefined(o->time)) {
        h->o = static_cast<float>(o->time - ref);
        put8(h->ko, "O");
    }
    h->delta = w.samprate == 0.0f ? 1.0f : 1.0f / w.samprate;
    h->e = h->b + static_cast<float>(int64_t{h->npts} - 1) * h->delta;

    if (seis != nullptr && seis->Cmplx != 0) {
        h->iftype = 4;
        h->leven = 0;
    } else {
        h->iftype = 1;
        h->leven = 1;
        float lo = 3.4028234663852886e+38f, hi = -3.4028234663852886e+38f;
        double sum = 0.0;
        const int n = std::max(h->npts, 0);
        // A header made for a cut (a zero time given) takes its extrema
        // from the cut samples when its file is made: a pass over the
        // whole row's samples here would be thrown away.
        float notedlo = 0.0f, notedhi = 0.0f, notedmean = 0.0f;
        double notedsum = 0.0;
        if (seis != nullptr && seis->i != nullptr && n > 0 && zeroOf == nullptr &&
            notedExtrema(seis->i, n, &notedlo, &notedhi, &notedmean) && notedSum(seis->i, n, &notedsum)) {
            // Taken by the reader as the samples came in, every one finite:
            // what the pass below gives, without reading them again.
            lo = notedlo;
            hi = notedhi;
            sum = notedsum;
        } else if (seis != nullptr && seis->i != nullptr && n > 0 && zeroOf == nullptr) {
            const float* y = seis->i;
            if (std::isnan(y[0])) {
                for (int k = 0; k < n; ++k) {
                    lo = std::min(lo, y[k]);
                    hi = std::max(hi, y[k]);
                    sum += y[k];
                }
            } else {
                // One pass takes the extrema and mean as a file in memory
                // takes them (extrma's order and operations), noted
                // for the file made from these samples, which then needs no
                // pass of its own. The header's extrema follow from them:
                // the same comparisons from the first sample on, bounded by
                // the largest float.
                ExtremaRun run;
                run.take(y, static_cast<size_t>(n));
                // The mean is that of the file in memory when every sample
                // is finite; an infinity or NaN makes it so.
                if (run.odd == 0) {
                    sum = run.sum();
                } else {
                    for (int k = 0; k < n; ++k) sum += y[k];
                }
                lo = std::min(lo, run.lo());
                hi = std::max(hi, run.hi());
                float mn = 0.0f, mx = 0.0f, mean = 0.0f;
                run.results(n, &mn, &mx, &mean);
                if (!run.beyond()) noteRun(y, n, run, mn, mx, mean);
            }
        }
        h->depmin = lo;
        h->depmax = hi;
        h->depmen = static_cast<float>(n != 0 ? sum / n : sum);
    }

    // Picks: A, T0 .. T9 (labelled, or the next unlabelled arrival), F.
    std::unordered_set<int32_t> arids = joined_arids(tree, w.wfid);
    auto labelled = [&](const char* name) -> arrivalList* {
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (arids.count(a->element->arid) != 0 && std::strcmp(a->element->KEBfield, name) == 0) return a;
        return nullptr;
    };
    auto take = [&](int slot, const arrival& a, const std::string& phase) {
        *pick_time(h, slot) = static_cast<float>(a.time - ref);
        put8(pick_text(h, slot), phase.c_str());
    };
    if (arrivalList* a = labelled("A")) take(0, *a->element, phase_of(tree, *a->element, o));
    arrivalList* cursor = nullptr;  // last unlabelled arrival taken
    for (int n = 0; n <= 9; ++n) {
        const char name[3] = {'T', static_cast<char>('0' + n), '\0'};
        arrivalList* a = labelled(name);
        if (a == nullptr) {
            for (arrivalList* c = cursor == nullptr ? dblFirst<2>(tree) : cursor->next; c != nullptr; c = c->next) {
                if (arids.count(c->element->arid) != 0 && std::strcmp(c->element->KEBfield, "-") == 0) {
                    a = c;
                    break;
                }
            }
            if (a == nullptr) continue;
            cursor = a;
        }
        std::string phase = phase_of(tree, *a->element, o);
        if (!phase.empty() && std::toupper(static_cast<unsigned char>(phase[0])) == 'F') continue;
        take(n + 1, *a->element, phase);
        std::snprintf(a->element->KEBfield, sizeof a->element->KEBfield, "%s", name);
    }
    if (arrivalList* a = labelled("F")) {
        take(11, *a->element, phase_of(tree, *a->element, o));
    } else {
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next) {
            if (arids.count(a->element->arid) == 0 || std::strcmp(a->element->KEBfield, "-") != 0) continue;
            std::string phase = phase_of(tree, *a->element, o);
            if (!phase.empty() && (phase[0] == 'F' || phase[0] == 'f')) take(11, *a->element, phase);
        }
    }

    if (CSSchrDefined(w.sta)) put8(h->kstnm, w.sta);
    if (CSSchrDefined(w.chan)) put8(h->kcmpnm, w.chan);

    for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next) {
        const sitechan& s = *c->element;
        if (!same_station(s.sta, w.sta) || std::strcmp(s.chan, w.chan) != 0) continue;
        if (!CSSchrDefined(s.sta) || !CSSchrDefined(s.chan)) continue;
        if (!(s.ondate <= w.jdate || w.jdate < 0)) continue;
        if (!(s.offdate >= w.jdate || s.offdate < 0)) continue;
        h->cmpinc = isValidFloat(dbl_LIST_SITECHAN, dbl_SITEC_VANG, s.vang) ? static_cast<float>(s.vang) : UNDEF;
        h->cmpaz = isValidFloat(dbl_LIST_SITECHAN, dbl_SITEC_HANG, s.hang) ? static_cast<float>(s.hang) : UNDEF;
        if (h->cmpinc == 0.0f) h->cmpaz = 0.0f;
        h->stdp = static_cast<float>(s.edepth * 1000.0);
        break;
    }
    // Of the station's rows valid on the waveform's day, the one of the
    // latest ondate (the first of those in the tree's order).
    const site* placed = nullptr;
    for (siteList* e = dblFirst<11>(tree); e != nullptr; e = e->next) {
        const site& s = *e->element;
        if (!CSSchrDefined(w.sta) || !same_station(s.sta, w.sta)) continue;
        if (!(s.ondate <= w.jdate)) continue;
        if (!(s.offdate >= w.jdate || s.offdate < 0)) continue;
        if (placed == nullptr || s.ondate > placed->ondate) placed = &s;
    }
    if (placed != nullptr) {
        const site& s = *placed;
        if (CSSfltDefined(static_cast<float>(s.lat))) h->stla = static_cast<float>(s.lat);
        if (CSSfltDefined(static_cast<float>(s.lon))) h->stlo = static_cast<float>(s.lon);
        if (CSSfltDefined(static_cast<float>(s.elev))) h->stel = static_cast<float>(s.elev * 1000.0);
        char six[7];
        std::snprintf(six, sizeof six, "%s", s.refsta);
        put8(h->kuser1, six);
    }
    if (fltDefined(h->stla) && fltDefined(h->stlo) && fltDefined(h->evla) && fltDefined(h->evlo)) {
        float d, km, az, baz;
        dbDelaz(&h->stla, &h->stlo, &h->evla, &h->evlo, &d, &km, &az, &baz);
        h->dist = km;
        if (!fltDefined(h->gcarc)) h->gcarc = d;
        if (!fltDefined(h->az)) h->az = az;
        if (!fltDefined(h->baz)) h->baz = baz;
    }
    h->lpspol = 0;
    h->lcalda = 1;
    h->lovrok = 1;
    h->nvhdr = 6;

    for (kebdataList* k = dblFirst<17>(tree); k != nullptr; k = k->next) {
        const kebdata& d = *k->element;
        if (d.wfid != w.wfid) continue;
        put8(h->kuser0, d.userdata.label[0]);
        put8(h->kuser1, d.userdata.label[1]);
        put8(h->kuser2, d.userdata.label[2]);
        float* user = &h->user0;
        for (int u = 0; u < 10; ++u) user[u] = d.userdata.value[u];
        h->isynth = d.synthflag;
        h->lpspol = d.lpspol;
        h->idep = d.idep;
        h->iftype = d.iftype;
        h->nsnpts = d.nsnpts;
        h->nxsize = d.nxsize;
        h->nysize = d.nysize;
        h->leven = d.leven;
        h->fmt = d.fmt;
        h->sb = d.sb;
        h->sdelta = d.sdelta;
        h->xminimum = d.xminimum;
        h->xmaximum = d.xmaximum;
        h->yminimum = d.yminimum;
        h->ymaximum = d.ymaximum;
        h->odelta = d.odelta;
        float* resp = &h->resp0;
        for (int r = 0; r < 10; ++r) resp[r] = d.resp[r];
        h->evel = d.evel;
        h->az = d.az;
        h->baz = d.baz;
        h->gcarc = d.gcarc;
        h->dist = d.dist;
        h->iinst = d.iinst;
        h->iqual = d.iqual;
        h->lovrok = d.lovrok;
        h->lcalda = d.lcalda;
        put8(h->khole, d.khole);
        put8(h->ko, d.ko);
        put8(h->kdatrd, d.kdatrd);
        if (d.istreg != kIUndef && d.istreg <= INT32_MAX - 100) h->istreg = d.istreg + 100;
        break;
    }
    put8(h->kdatrd, tmListEpochTime(tmGetEpochTime(), 18));

    PassRows* pass = g_pass != nullptr && g_pass->tree == tree ? g_pass : nullptr;
    if (pass != nullptr) {
        pass->gather();
        if (auto it = pass->network.find(std::string(w.sta, strnlen(w.sta, 6))); it != pass->network.end())
            put8(h->knetwk, it->second.c_str());
    } else {
        for (affiliationList* a = dblFirst<1>(tree); a != nullptr; a = a->next) {
            if (same_station(a->element->sta, w.sta)) {
                put8(h->knetwk, a->element->net);
                break;
            }
        }
    }
    // A waveform whose station or channel the tables name otherwise than
    // its file did has its own names back, kept in its remarks (only what
    // they keep is taken: the flags say which).
    const OwnNames own = pass != nullptr ? pass->names->of(w) : ownNamesOfWaveform(tree, w);
    if (own.station) {
        put8(h->kstnm, own.sta.empty() ? "-12345" : own.sta.c_str());
        put8(h->knetwk, own.net.empty() ? "-12345" : own.net.c_str());
    }
    if (own.channel) put8(h->kcmpnm, own.chan.empty() ? "-12345" : own.chan.c_str());
    // The flat tables hold no location code: a remark keeps it.
    if (own.location) put8(h->khole, own.loc.empty() ? "-12345" : own.loc.c_str());
    // The name of the trace's event: the one whose preferred origin the
    // header took, not another event tagged to the waveform.
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        if (t->element->wfid != w.wfid || std::strcmp(t->element->tagname, "evid") != 0) continue;
        eventList* e = static_cast<eventList*>(dblEvidInUse(tree, t->element->tagid));
        if (e == nullptr || (o != nullptr && e->element->prefor != o->orid)) continue;
        if (CSSchrDefined(e->element->evname)) putkevnm(h->kstnm, e->element->evname);
        break;
    }
}

}  // namespace

HeaderPass::HeaderPass(DBlist tree) : outer_(g_pass) {
    auto* pass = new PassRows;
    pass->tree = tree;
    g_pass = pass;
}

HeaderPass::~HeaderPass() {
    delete g_pass;
    g_pass = static_cast<PassRows*>(outer_);
}

void kebHeaderFromCSS(DBlist tree, KEBheader* h, DBelement element, int refType, double* refTime, int magType) {
    header_from_rows(tree, h, element, refType, refTime, magType, nullptr);
}

void kebHeaderFromCSSAtZero(DBlist tree, KEBheader* h, DBelement element, const KEBheader& zeroOf, double* refTime,
                            int magType) {
    header_from_rows(tree, h, element, 9, refTime, magType, &zeroOf);
}

}  // namespace keb
