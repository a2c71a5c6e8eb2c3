/*
 * Ties one loaded trace to the event, origin, arrival and assoc rows of a workset and brings them
 * in line with its header. event_steps runs first, and the origin it returns goes to pick_steps,
 * which links new picks to it. A trace reaches its origin through its first "evid" tag, the event
 * of that id and that event's prefor, so a header that disagrees with its origin moves the trace's
 * tag rather than rewriting an origin others may share. During a load pass, tags and arrivals are
 * looked up in the PassIndex, which has to follow the rows added and deleted here; otherwise the
 * lists are walked.
 */
#include "formats/loadevents.h"

namespace keb {
namespace loading {

// The station name's address is passed because the event name lies nine bytes behind it in the
// header.
std::string event_name(const KEBheader* h) { return getkevnm(h->kstnm); }

// ---- Event and origin rows -------------------------------------------------

bool origin_needed(const KEBheader* h, double originTime) {
    (void)originTime;
    // The time does not count here: a header with only a reference time asks for no origin, though
    // originTime is then defined. IZTYPE 11, or an event type, region or magnitude source alone,
    // is enough.
    return fltDefined(h->evla) || fltDefined(h->evlo) || fltDefined(h->evdp) || fltDefined(h->o) || h->iztype == 11 ||
           lngDefined(h->ievreg) || lngDefined(h->ievtyp) || fltDefined(h->mag) || lngDefined(h->imagsrc);
}

// A usable event name is enough for an event row, even where no origin is called for. Any name
// beginning with "-12345" counts as undefined.
bool event_needed(const KEBheader* h, double originTime) {
    std::string name = event_name(h);
    return origin_needed(h, originTime) || (!name.empty() && name.rfind("-12345", 0) != 0);
}

// Several codes share one text (40 and 77 give "qt", 80 and 81 "ex", 37 and 82 "en", 84 and 103
// "o"), so the code cannot be recovered from the row for certain. Unlisted codes, 88 among them,
// give "-".
const char* etype_of(int ievtyp) {
    switch (ievtyp) {
        case 5: return "Unk";
        case 37: return "en";
        case 38: return "PreN";
        case 39: return "PostN";
        case 40: return "qt";
        case 41: return "ForeShk";
        case 42: return "AftrShk";
        case 43: return "ec";
        case 44: return "Other";
        case 72: return "me";
        case 73: return "qb+";
        case 74: return "qb++";
        case 75: return "qbx";
        case 76: return "mb";
        case 77: return "qt";
        case 78: return "eq+";
        case 79: return "qf";
        case 80: return "ex";
        case 81: return "ex";
        case 82: return "en";
        case 83: return "nc";
        case 84: return "o";
        case 85: return "l";
        case 86: return "r";
        case 87: return "t";
        case 89: return "qd";
        case 90: return "qp";
        case 91: return "ep";
        case 92: return "mc";
        case 93: return "mp";
        case 94: return "ge";
        case 95: return "xl";
        case 96: return "xm";
        case 97: return "xo";
        case 103: return "o";
        default: return "-";
    }
}

// Null for a code without a name, which lets magnitude_into leave the "-" it has already written.
const char* magnitude_source(int imagsrc) {
    switch (imagsrc) {
        case 58: return "NEIC";
        case 59: return "PDE-Q";
        case 60: return "PDE-W";
        case 61: return "PDE";
        case 62: return "ISC";
        case 63: return "REB";
        case 64: return "USGS";
        case 65: return "BRK";
        case 66: return "CALTECH";
        case 67: return "QELB";
        case 68: return "EVLOC";
        case 69: return "JSOP";
        case 70: return "USER";
        case 71: return "UNKNOWN";
        default: return nullptr;
    }
}

// All three magnitudes and the author are cleared first, because the row may be a copy of another
// origin: with MAG 4.5 and IMAGTYP 54 the row ends with ml 4.5 and mb and ms at -999, whatever it
// held before. A magnitude of any type but 53 and 54, an undefined type included, goes to mb.
void magnitude_into(struct origin& o, const KEBheader* h) {
    o.mb = o.ms = o.ml = -999.0;
    set(o.auth, "-");
    if (fltDefined(h->mag)) {
        if (h->imagtyp == 53) o.ms = h->mag;
        else if (h->imagtyp == 54) o.ml = h->mag;
        else o.mb = h->mag;
    }
    if (lngDefined(h->imagsrc))
        if (const char* a = magnitude_source(h->imagsrc)) set(o.auth, a);
}

// The header's origin values (each only when defined) and magnitude.
void origin_values(struct origin& o, const KEBheader* h, double originTime) {
    // Undefined header values leave the row's column as it stands, which is how
    // create_update_origin keeps the copied values that the header does not give.
    if (fltDefined(h->evla)) o.lat = h->evla;
    if (fltDefined(h->evlo)) o.lon = h->evlo;
    // Metres in the header, kilometres in the row: EVDP 10000 is stored as 10.0.
    if (fltDefined(h->evdp)) o.depth = h->evdp / 1000.0;
    if (originTime != -12345.0) o.time = originTime;
    magnitude_into(o, h);
    // The lower bound keeps the subtraction from overflowing; region 150 in the header becomes 50
    // in the row.
    if (lngDefined(h->ievreg) && h->ievreg >= INT32_MIN + 100) o.grn = h->ievreg - 100;
    if (lngDefined(h->ievtyp)) set(o.etype, etype_of(h->ievtyp));
}

// Two header numbers differ by more than the rounding of one float step:
// a depth kept in metres and given back in kilometres lands a step away.
bool flts_differ(float a, float b) {
    // The tolerance grows with the larger value: near 10 it is about 2.4e-6, where neighbouring
    // floats lie about 9.5e-7 apart. Below 0.5 the fixed floor of 2^-23 takes over, so values near
    // zero are not held to an ever smaller difference.
    const float scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) > std::max(std::ldexp(1.0f, -23), std::ldexp(scale, -22));
}

// Compared in single precision, since the header's MAG is a float and equality is exact.
bool mag_consistent(const struct origin& o, const KEBheader* h) {
    const float mb = static_cast<float>(o.mb), ms = static_cast<float>(o.ms), ml = static_cast<float>(o.ml);
    auto one = [&](float v) { return v == h->mag || (!fltDefined(h->mag) && v == -999.0f); };
    // With a known type only that type's column is compared: MAG 5.2 of type 53 agrees with ms 5.2
    // whatever mb holds. Without one, ms and ml must both be null, and mb may be null or equal to
    // MAG.
    switch (h->imagtyp) {
        case 52: return one(mb);
        case 53: return one(ms);
        case 54: return one(ml);
        default: return ms == -999.0f && ml == -999.0f && (mb == -999.0f || mb == h->mag);
    }
}

// True when place, depth, time and magnitude agree. The event's name is not looked at here;
// matching_origin tests it separately.
bool origins_match(const originList* oe, const KEBheader* h, double originTime) {
    if (oe == nullptr) return false;
    const struct origin& o = *oe->element;
    // Two undefined values agree although their nulls differ in number. If just one side is
    // defined the numbers are still compared, so a latitude of 40 against -12345 is a mismatch.
    auto coord = [&](double row, float hv) {
        if (fltDefined(hv) || CSSfltDefined(static_cast<float>(row))) return !flts_differ(static_cast<float>(row), hv);
        return true;
    };
    if (!coord(o.lat, h->evla) || !coord(o.lon, h->evlo)) return false;
    // An undefined depth is not divided: -12345 would become -12.345 and pass for a real depth.
    float depth = fltDefined(h->evdp) ? h->evdp / 1000.0f : h->evdp;
    if (!coord(o.depth, depth)) return false;
    // O is single precision: an origin far from the header's reference
    // time is held only to O's own resolution, and agrees within it.
    const double resolution = fltDefined(h->o) ? std::ldexp(std::fabs(static_cast<double>(h->o)), -23) : 0.0;
    // With O at 100000 s the resolution is about 0.012 s, so times up to about 0.014 s apart
    // agree; with a small O the limit stays near 0.002 s. A time defined on one side only fails,
    // since the other side is then a null far away.
    if (originTime != -12345.0 || CSSdblDefined(o.time))
        if (std::fabs(o.time - originTime) > 0.002 + resolution) return false;
    return mag_consistent(o, h);
}

// The header's event name and the event's, when both have one, agree: two
// events may lie at one place and time.
bool names_agree(const event& e, const KEBheader* h) {
    const std::string name = event_name(h);
    const bool named = StrDefined(name.c_str()) && name.rfind("-12345", 0) != 0;
    // Event rows store the name cut to 15 characters, so the header's is cut likewise before the
    // comparison; otherwise a longer name would disagree with the very event made from it.
    return !named || !CSSchrDefined(e.evname) || cut(name, 15) == e.evname;
}

// The first origin, in row order, that agrees with the header and is the
// preferred origin of its event: a trace reaches its origin through its
// event, so an origin its event does not prefer would give it another's.
// Its event's name agrees with the header's.
originList* matching_origin(DBlist tree, const KEBheader* h, double originTime, const originList* besides) {
    // The origin given as besides is passed over by its address; null leaves none out. An origin
    // whose evid has no event row is passed over too, as no tag could lead a trace to it.
    for (originList* o = dblFirst<8>(tree); o != nullptr; o = o->next) {
        if (o == besides || !origins_match(o, h, originTime)) continue;
        const auto* e = static_cast<eventList*>(dblEvidInUse(tree, o->element->evid));
        if (e == nullptr || e->element->prefor != o->element->orid) continue;
        if (!names_agree(*e->element, h)) continue;
        return o;
    }
    return nullptr;
}

// The event of the header's NEVID, provided their names do not conflict. wfdisc_row uses the same
// test before it tags a new trace, so both agree on which event the header means.
eventList* header_event(DBlist tree, const KEBheader* h) {
    if (h->nevid <= 0) return nullptr;
    auto* e = static_cast<eventList*>(dblEvidInUse(tree, h->nevid));
    return e != nullptr && names_agree(*e->element, h) ? e : nullptr;
}

// The origin of the header's NORID, unless its event is another's.
originList* header_origin(DBlist tree, const KEBheader* h) {
    if (h->norid <= 0) return nullptr;
    auto* o = static_cast<originList*>(dblOridInUse(tree, h->norid));
    if (o == nullptr) return nullptr;
    const auto* e = static_cast<eventList*>(dblEvidInUse(tree, o->element->evid));
    // An origin with no event row is accepted as well, since no other event then lays claim to it.
    return e == nullptr || names_agree(*e->element, h) ? o : nullptr;
}

// Follows tag, event and prefor in turn and gives null as soon as one link is undefined or names
// no row. Only the trace's first "evid" tag is followed.
originList* origin_by_tag(DBlist tree, int32_t wfid) {
    wftagList* t = first_tag(tree, wfid, "evid");
    if (t == nullptr || t->element->tagid == 0) return nullptr;
    eventList* e = static_cast<eventList*>(dblEvidInUse(tree, t->element->tagid));
    if (e == nullptr || e->element->prefor == 0) return nullptr;
    return static_cast<originList*>(dblOridInUse(tree, e->element->prefor));
}

// The index lists tags by wfid, so a pass tests just this trace's tags; outside a pass the whole
// wftag list is walked for the same answer.
bool has_tag(DBlist tree, const char* name, int32_t id, int32_t wfid) {
    if (PassIndex* x = pass_index(tree)) {
        auto it = x->tags.find(wfid);
        if (it == x->tags.end()) return false;
        for (wftagList* t : it->second)
            if (tag_joins(*t->element, name, id, wfid)) return true;
        return false;
    }
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (tag_joins(*t->element, name, id, wfid)) return true;
    return false;
}

// Returns the event that the trace's first tag already names, if it exists, without changing it.
// Otherwise a row is added under the given evid, or under the next free one when evid is negative.
eventList* add_event(DBlist tree, const KEBheader* h, wfdiscList* we, int32_t evid) {
    const wfdisc& w = *we->element;
    wftagList* t = first_tag(tree, w.wfid, "evid");
    if (t != nullptr)
        if (eventList* e = static_cast<eventList*>(dblEvidInUse(tree, t->element->tagid))) return e;
    auto* e = add<4>(tree);
    e->element->evid = evid >= 0 ? evid : dblNextAvailableEvid(tree);
    std::string name = event_name(h);
    if (name != "-12345" && name.rfind("-12345", 0) != 0) set(e->element->evname, cut(name, 15));
    set(e->element->lddate, w.lddate);
    if (t == nullptr) add_tag(tree, "evid", e->element->evid, w);
    return e;
}

originList* add_origin(DBlist tree, const KEBheader* h, wfdiscList* we, double originTime, int trust) {
    // Nothing here could fill an origin row usefully: origin_needed also says yes for an event
    // type, region or magnitude source alone, and for those the trace gets no origin. event_steps
    // passes the null on, and pick_steps then writes no assoc rows.
    if (!fltDefined(h->evla) && !fltDefined(h->evlo) && !fltDefined(h->evdp) && !fltDefined(h->mag) &&
        originTime == -12345.0)
        return nullptr;
    const wfdisc& w = *we->element;
    // Without trust the header's NEVID and NORID are ignored, since they may be numbers from
    // another workset; both lookups then stay null and the last branch makes a fresh event and
    // origin.
    eventList* ev = trust ? header_event(tree, h) : nullptr;
    originList* known = trust ? header_origin(tree, h) : nullptr;
    // The header's event with a preferred origin of its own, which the
    // header's values do not give: the traces joined to it keep it, and
    // this one's origin stands with an event of its own.
    if (known == nullptr && ev != nullptr && ev->element->prefor > 0 && dblOridInUse(tree, ev->element->prefor) != nullptr)
        ev = nullptr;
    originList* result;
    eventList* event_of_trace;
    if (known != nullptr) {
        result = known;
        event_of_trace = ev;
        if (ev == nullptr) {
            auto* e = add<4>(tree);
            e->element->evid = known->element->evid;
            e->element->prefor = known->element->orid;
            std::string name = event_name(h);
            if (StrDefined(name.c_str())) set(e->element->evname, cut(name, 15));
            set(e->element->lddate, known->element->lddate);
            set(e->element->auth, known->element->auth);
            event_of_trace = e;
        }
    } else if (ev != nullptr) {
        // The header's event without its origin: the new origin takes the
        // next free orid and becomes the event's preferred origin.
        auto* o = add<8>(tree);
        origin_values(*o->element, h, originTime);
        o->element->evid = ev->element->evid;
        o->element->orid = dblNextAvailableOrid(tree);
        ev->element->prefor = o->element->orid;
        o->element->wfid = w.wfid;
        // The day comes from the origin time when there is one, as an event can fall on the day
        // before the trace starts; the waveform's start is used only when no origin time is known.
        o->element->jdate = jdate_of(originTime != -12345.0 ? originTime : w.time);
        set(o->element->lddate, w.lddate);
        result = o;
        event_of_trace = ev;
    } else {
        // Both ids are fixed before the rows are filled, because each row names the other: the
        // event its prefor, the origin its evid.
        int32_t evid = dblNextAvailableEvid(tree), orid = dblNextAvailableOrid(tree);
        auto* e = add<4>(tree);
        e->element->evid = evid;
        e->element->prefor = orid;
        std::string name = event_name(h);
        if (StrDefined(name.c_str())) set(e->element->evname, cut(name, 15));
        set(e->element->lddate, w.lddate);
        auto* o = add<8>(tree);
        origin_values(*o->element, h, originTime);
        o->element->evid = evid;
        o->element->orid = orid;
        o->element->wfid = w.wfid;
        o->element->jdate = w.jdate;
        set(o->element->lddate, w.lddate);
        result = o;
        event_of_trace = e;
    }
    int32_t evid = event_of_trace != nullptr ? event_of_trace->element->evid : result->element->evid;
    // wfdisc_row may already have tagged the trace with this event, and a second identical tag
    // would add nothing.
    if (!has_tag(tree, "evid", evid, w.wfid)) add_tag(tree, "evid", evid, w);
    return result;
}

// Only the trace's own "evid" tag and the assoc rows of its own arrivals
// with the origin it leaves move to the origin it goes to.
void move_trace(DBlist tree, int32_t old_orid, originList* to, wfdiscList* we) {
    const wfdisc& w = *we->element;
    wftagList* t = first_tag(tree, w.wfid, "evid");
    // The tag is changed in place rather than deleted and added: it stays the trace's first "evid"
    // tag, and the pass index, which files tags by wfid, remains right.
    if (t != nullptr) t->element->tagid = to->element->evid;
    else add_tag(tree, "evid", to->element->evid, w);
    for (wftagList* g = dblFirst<16>(tree); g != nullptr; g = g->next) {
        if (g->element->wfid != w.wfid || std::strcmp(g->element->tagname, "arid") != 0) continue;
        // Only assocs with the origin being left are changed; a pick's links to other origins
        // stay.
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next)
            if (a->element->arid == g->element->tagid && a->element->orid == old_orid) a->element->orid = to->element->orid;
    }
}

// The trace's origin no longer agrees with its header: the trace alone
// moves to a copy of the origin with a new event; the other traces of the
// old event keep it.
void create_update_origin(DBlist tree, originList* old, const KEBheader* h, wfdiscList* we, double originTime) {
    // A header with none of these values gives no ground for a new origin, so the trace keeps the
    // one it has and event_steps returns that.
    if (!fltDefined(h->evla) && !fltDefined(h->evlo) && !fltDefined(h->evdp) && !fltDefined(h->mag) &&
        originTime == -12345.0)
        return;
    const wfdisc& w = *we->element;
    const int32_t old_orid = old->element->orid, old_evid = old->element->evid;
    auto* o = add<8>(tree);
    // The copy comes first and the header's values are laid over it, so columns the header cannot
    // express survive. It also brings the old ids, which is why evid and orid are given anew
    // below.
    dblCopyTable(dbl_LIST_ORIGIN, old, o);
    origin_values(*o->element, h, originTime);
    eventList* old_event = static_cast<eventList*>(dblEvidInUse(tree, old_evid));
    o->element->evid = dblNextAvailableEvid(tree);
    o->element->orid = dblNextAvailableOrid(tree);
    o->element->wfid = w.wfid;
    auto* e = add<4>(tree);
    if (old_event != nullptr) {
        // The event is copied for the same reason; its evid and prefor are then replaced, or the
        // new event would still lead to the old origin.
        dblCopyTable(dbl_LIST_EVENT, old_event, e);
    } else {
        set(e->element->auth, o->element->auth);
        set(e->element->lddate, o->element->lddate);
        e->element->commid = o->element->commid;
    }
    e->element->evid = o->element->evid;
    e->element->prefor = o->element->orid;
    std::string name = event_name(h);
    // An undefined header name leaves the name copied from the old event.
    if (name != "-12345") set(e->element->evname, cut(name, 15));
    e->element->wfid = w.wfid;
    // Last, because move_trace reads the new evid and orid from the finished origin row.
    move_trace(tree, old_orid, o, we);
}

// Returns the origin that the trace's picks are to be linked to, or null when there is none.
// originTime is -12345 when the header gives neither a reference time nor O.
originList* event_steps(DBlist tree, const KEBheader* h, wfdiscList* we, double originTime, int trust) {
    const wfdisc& w = *we->element;
    if (origin_needed(h, originTime)) {
        originList* own = origin_by_tag(tree, w.wfid);
        if (own == nullptr) {
            // Sharing an agreeing origin lets the traces of one event, loaded one after another,
            // end on a single event instead of each bringing its own.
            if (originList* match = matching_origin(tree, h, originTime, nullptr)) {
                add_tag(tree, "evid", match->element->evid, w);
                return match;
            }
            originList* made = add_origin(tree, h, we, originTime, trust);
            if (made == nullptr) return nullptr;
            eventList* e = static_cast<eventList*>(dblEvidInUse(tree, made->element->evid));
            if (e == nullptr) e = add_event(tree, h, we, made->element->evid);
            // An event without a preferred origin would break the chain origin_by_tag follows, and
            // the next load of this trace would not find the origin again.
            if (e->element->prefor < 1) e->element->prefor = made->element->orid;
            return made;
        }
        if (!origins_match(own, h, originTime)) {
            // Another origin that agrees (one an earlier trace of these
            // values moved to) takes the trace rather than a copy.
            if (originList* match = matching_origin(tree, h, originTime, own)) {
                move_trace(tree, own->element->orid, match, we);
                return match;
            }
            create_update_origin(tree, own, h, we, originTime);
            // create_update_origin returns nothing, so the new origin is looked up through the tag
            // it moved. If it declined to make one, the tag still leads to the old origin.
            return origin_by_tag(tree, w.wfid) != nullptr ? origin_by_tag(tree, w.wfid) : own;
        }
        // The name plays no part in origins_match, so a changed event name arrives here with the
        // origin still agreeing. It is written to the event row itself and so holds for every
        // trace of that event.
        if (eventList* e = static_cast<eventList*>(dblEvidInUse(tree, own->element->evid))) {
            std::string name = event_name(h);
            if (name != "-12345") set(e->element->evname, cut(name, 15));
        }
        // The trace reached its origin through its "evid" tag: a second one
        // would tie it to two events.
        if (first_tag(tree, w.wfid, "evid") == nullptr) add_tag(tree, "evid", own->element->evid, w);
        return own;
    }
    // No origin values: the trace keeps at most an event of its name.
    eventList* held = nullptr;
    originList* last_origin = nullptr;
    eventList* resume = nullptr;
    // The trace's "evid" tags in row order: from the index during a pass
    // (a copy, since tags are deleted on the way), else from a walk.
    std::vector<wftagList*> evid_tags;
    if (PassIndex* x = pass_index(tree)) {
        if (auto it = x->tags.find(w.wfid); it != x->tags.end()) evid_tags.assign(it->second.begin(), it->second.end());
    } else {
        for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) evid_tags.push_back(t);
    }
    for (wftagList* t : evid_tags) {
        // Outside a pass the vector holds the tags of all traces, and in a pass the trace's tags
        // of every name, so both tests are needed.
        if (t->element->wfid != w.wfid || std::strcmp(t->element->tagname, "evid") != 0) continue;
        held = nullptr;
        for (eventList* e = resume == nullptr ? dblFirst<4>(tree) : resume->next; e != nullptr; e = e->next) {
            originList* o = nullptr;
            for (originList* c = dblFirst<8>(tree); c != nullptr; c = c->next)
                if (c->element->evid == e->element->evid) {
                    o = c;
                    break;
                }
            last_origin = o;
            if (o == nullptr) {
                resume = e;
                break;
            }
            if (e->element->evid == t->element->tagid && e->element->prefor == o->element->orid) {
                resume = e;
                if (event_needed(h, originTime)) {
                    e->element->prefor = -1;
                    o->element->evid = -1;
                    held = e;
                } else {
                    delete_tag(tree, t);
                }
                break;
            }
        }
    }
    // With no origin values in the header, event_needed comes down to whether it has an event
    // name. The -1 asks add_event for the next free evid if the trace's tag names no event.
    if (event_needed(h, originTime) && held == nullptr) held = add_event(tree, h, we, -1);
    if (last_origin != nullptr && held != nullptr && held->element->prefor < 0)
        held->element->prefor = last_origin->element->orid;
    return last_origin;
}

// ---- Pick rows -------------------------------------------------------------------

// The arrivals that "arid" tags join to one trace, in row order, kept up
// to date while its picks are added and deleted.
struct TracePicks {
    // The two members change together in add_pick and delete_pick; pick_steps relies on this when
    // it corrects stations and channels at the end.
    std::unordered_set<int32_t> arids;
    std::vector<arrivalList*> arrivals;
};

TracePicks trace_picks(DBlist tree, int32_t wfid) {
    TracePicks p;
    if (PassIndex* x = pass_index(tree)) {
        auto it = x->tags.find(wfid);
        if (it != x->tags.end())
            for (wftagList* t : it->second)
                if (std::strcmp(t->element->tagname, "arid") == 0) p.arids.insert(t->element->tagid);
        for (int32_t arid : p.arids) {
            // Looked up with find, so that an arid whose arrival row does not exist adds no empty
            // entry to the index.
            auto a = x->arrivals.find(arid);
            if (a != x->arrivals.end()) p.arrivals.insert(p.arrivals.end(), a->second.begin(), a->second.end());
        }
        // The set yields the arids in no fixed order. Sorting by row position gives the order of
        // the walk below, so trace_arrival picks the same row in or out of a pass.
        std::sort(p.arrivals.begin(), p.arrivals.end(),
                  [&](const arrivalList* l, const arrivalList* r) { return x->position[l] < x->position[r]; });
        return p;
    }
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && std::strcmp(t->element->tagname, "arid") == 0) p.arids.insert(t->element->tagid);
    if (!p.arids.empty())
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (p.arids.count(a->element->arid) != 0) p.arrivals.push_back(a);
    return p;
}

// Picks are told apart by the header field they came from, not by phase, as two fields may carry
// the same phase label. The first row in order wins.
arrivalList* trace_arrival(const TracePicks& p, const char* name) {
    for (arrivalList* a : p.arrivals)
        if (CSSstrcmp(a->element->KEBfield, name) == 0) return a;
    return nullptr;
}

void add_pick(DBlist tree, TracePicks& picks, const KEBheader* h, double ref, wfdiscList* we, float value,
              const std::string& phase, const char* name, originList* o) {
    const wfdisc& w = *we->element;
    // One arrival stands for each header field of a trace, so a repeated load updates the row and
    // keeps its arid, along with the tags and assocs that name it.
    if (arrivalList* a = trace_arrival(picks, name)) {
        css_set(a->element->iphase, phase);
        // The header's time is a float offset. When the row's time already gives that same offset
        // it is kept, with the digits a float cannot hold.
        if (!samefloattime(a->element->time, ref, value)) a->element->time = ref + value;
        // An arrival labelled when a file was rebuilt from its rows tells
        // its field in the tables from now on.
        if (a->element->commid < 0) add_comment(tree, dbl_LIST_ARRIVAL, a, a->element->commid, pickFieldRemark(name).c_str());
        return;
    }
    PassIndex* x = pass_index(tree);  // built before the row is added
    auto* a = add<2>(tree);
    arrival& r = *a->element;
    // An arid whose list in the index is empty counts as free: delete_pick takes the row out of
    // the list but leaves the entry behind.
    r.arid = x != nullptr ? nextFittingId(x->top_arid, [&](int32_t id) {
                 auto it = x->arrivals.find(id);
                 return it != x->arrivals.end() && !it->second.empty();
             })
                          : dblNextAvailableArid(tree);
    // The new row is entered in the index at once, so the next pick of this pass does not receive
    // the same arid; the next position places it behind all rows before it.
    if (x != nullptr) {
        x->top_arid = std::max(x->top_arid, r.arid);
        x->arrivals[r.arid].push_back(a);
        x->position[a] = x->next_position++;
    }
    r.time = ref + value;
    r.jdate = w.jdate;
    r.chanid = w.chanid;
    css_set(r.iphase, phase);
    css_set(r.lddate, w.lddate);
    css_set(r.KEBfield, name);
    css_set(r.sta, cut(w.sta, 6));
    css_set(r.chan, w.chan);
    r.wfid = w.wfid;
    // An assoc row links an arrival to an origin, so without an origin none is made.
    if (o != nullptr) {
        auto* s = add<3>(tree);
        // Inside this block x is the assoc row and hides the pass index of the same name.
        assoc& x = *s->element;
        x.orid = o->element->orid;
        x.arid = r.arid;
        css_set(x.phase, r.iphase);
        css_set(x.sta, cut(w.sta, 6));
        if (fltDefined(h->gcarc)) x.delta = h->gcarc;
        if (fltDefined(h->baz)) x.seaz = h->baz;
        if (fltDefined(h->az)) x.esaz = h->az;
        css_set(x.lddate, w.lddate);
        x.wfid = w.wfid;
    }
    add_tag(tree, "arid", r.arid, w);
    // The field the pick came from, which the tables hold no column for.
    add_comment(tree, dbl_LIST_ARRIVAL, a, r.commid, pickFieldRemark(name).c_str());
    picks.arids.insert(r.arid);
    picks.arrivals.push_back(a);
}

void delete_pick(DBlist tree, TracePicks& picks, wfdiscList* we, const char* name) {
    const int32_t wfid = we->element->wfid;
    arrivalList* a = trace_arrival(picks, name);
    if (a == nullptr) return;
    // Kept aside because the assoc and tag searches below need the arid, and the arrival row
    // itself goes last.
    const int32_t arid = a->element->arid;
    picks.arids.erase(arid);
    picks.arrivals.erase(std::find(picks.arrivals.begin(), picks.arrivals.end(), a));
    for (assocList* s = dblFirst<3>(tree); s != nullptr; s = s->next)
        if (s->element->arid == arid) {
            dblDeleteTableInstance(dbl_LIST_ASSOC, tree, s);
            break;
        }
    PassIndex* x = pass_index(tree);
    if (x != nullptr) {
        for (wftagList* t : x->tags[wfid])
            if (tag_joins(*t->element, "arid", arid, wfid)) {
                // delete_tag alters the list being walked, so the loop has to end here.
                delete_tag(tree, t);
                break;
            }
        // The index files the row by its address, so both entries are removed while the row still
        // exists.
        erase_from(x->arrivals[arid], a);
        x->position.erase(a);
    } else {
        for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
            if (tag_joins(*t->element, "arid", arid, wfid)) {
                dblDeleteTableInstance(dbl_LIST_WFTAG, tree, t);
                break;
            }
    }
    dblDeleteTableInstance(dbl_LIST_ARRIVAL, tree, a);
}

// The header decides which picks the trace has: a defined field adds or updates its arrival, an
// undefined one deletes it. Calls after event_steps, since new picks are linked to the origin
// found there.
void pick_steps(DBlist tree, const KEBheader* h, double ref, wfdiscList* we, originList* o) {
    TracePicks arids = trace_picks(tree, we->element->wfid);
    if (fltDefined(h->a)) add_pick(tree, arids, h, ref, we, h->a, text(h->ka), "A", o);
    else delete_pick(tree, arids, we, "A");
    // T0 to T9 are read as ten consecutive floats from t0 on, so the header must keep them
    // adjacent and in order.
    const float* t = &h->t0;
    for (int n = 0; n < 10; ++n) {
        const char name[3] = {'T', static_cast<char>('0' + n), '\0'};
        // The labels lie nine bytes apart, so the one for T3 begins 27 bytes after KT0.
        const char* kt = reinterpret_cast<const char*>(h->kt0) + 9 * n;
        if (fltDefined(t[n])) add_pick(tree, arids, h, ref, we, t[n], text(kt), name, o);
        else delete_pick(tree, arids, we, name);
    }
    if (fltDefined(h->f)) {
        std::string kf = text(h->kf);
        // F without a label takes "F" as its phase, while A and the T fields hand on their label
        // text as it is.
        add_pick(tree, arids, h, ref, we, h->f, kf == "-12345" ? "F" : kf, "F", o);
    } else {
        delete_pick(tree, arids, we, "F");
    }
    // Every arrival of the trace stands under its waveform's station and
    // channel, and so does every assoc of those arrivals.
    const std::string sta = cut(we->element->sta, 6), chan = we->element->chan;
    // Done after all picks are settled, so arrivals kept from an earlier load follow a waveform
    // whose station or channel name has changed since, and not only the new ones.
    for (arrivalList* a : arids.arrivals) {
        if (sta != a->element->sta) css_set(a->element->sta, sta);
        if (chan != a->element->chan) css_set(a->element->chan, chan);
        a->element->chanid = we->element->chanid;
    }
    // The assoc list is walked once for all the trace's picks, and not at all when it has none.
    if (!arids.arids.empty())
        for (assocList* s = dblFirst<3>(tree); s != nullptr; s = s->next)
            if (arids.arids.count(s->element->arid) != 0 && sta != s->element->sta) css_set(s->element->sta, sta);
}

}  // namespace loading
}  // namespace keb
