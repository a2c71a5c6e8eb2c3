#include "formats/loadnames.h"

namespace keb {
namespace loading {

bool floats_differ(float a, float b, float null) {
    if ((a == null && b == UNDEF) || (a == UNDEF && b == null)) return false;
    return std::fabs(a - b) >= std::ldexp(1.0f, -23);
}

// A row value agrees with a header value when both are the same number, or
// when the row holds its field's CSS null and the header is undefined: both
// say "no value". The nulls are those of the null rows, so a row made from
// a header with the value undefined agrees with that header again.
bool row_agrees(double row, double null, float header) {
    return !floats_differ(static_cast<float>(row), header, static_cast<float>(null));
}

bool sites_match(const siteList* s, const KEBheader* h) {
    if (s == nullptr) return false;
    const site& r = *s->element;
    float elev = fltDefined(h->stel) ? h->stel / 1000.0f : h->stel;
    return row_agrees(r.lat, nullSite.lat, h->stla) && row_agrees(r.lon, nullSite.lon, h->stlo) &&
           row_agrees(r.elev, nullSite.elev, elev);
}

bool sitechans_match(const sitechanList* c, const KEBheader* h) {
    if (c == nullptr) return false;
    const sitechan& r = *c->element;
    float depth = fltDefined(h->stdp) ? h->stdp / 1000.0f : h->stdp;
    // A vertical channel (vang 0) gives the header CMPAZ 0 whatever its
    // hang holds, so CMPAZ 0 beside CMPINC 0 agrees with any hang of it.
    const bool vertical = static_cast<float>(r.vang) == 0.0f && h->cmpinc == 0.0f && h->cmpaz == 0.0f;
    return (vertical || row_agrees(r.hang, nullSitechan.hang, h->cmpaz)) &&
           row_agrees(r.vang, nullSitechan.vang, h->cmpinc) && row_agrees(r.edepth, nullSitechan.edepth, depth);
}

void site_values(site& s, const KEBheader* h) {
    if (fltDefined(h->stla)) s.lat = h->stla;
    if (fltDefined(h->stlo)) s.lon = h->stlo;
    if (fltDefined(h->stel)) s.elev = h->stel / 1000.0;
}

void sitechan_values(sitechan& c, const KEBheader* h) {
    if (fltDefined(h->cmpinc)) c.vang = h->cmpinc;
    if (fltDefined(h->cmpaz)) c.hang = h->cmpaz;
    if (fltDefined(h->stdp)) c.edepth = h->stdp / 1000.0;
}

int wfdiscs_with(DBlist tree, const char* sta, const char* chan) {
    int n = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next)
        if (std::strcmp(w->element->sta, sta) == 0 && (chan == nullptr || std::strcmp(w->element->chan, chan) == 0)) ++n;
    return n;
}

// Copies a sensor (and its instrument, under a new inid) for a new name.
void copy_sensor(DBlist tree, sensorList* s, const char* sta, const char* chan) {
    auto* c = add<10>(tree);
    dblCopyTable(dbl_LIST_SENSOR, s, c);
    if (sta != nullptr) set(c->element->sta, sta);
    if (chan != nullptr) set(c->element->chan, chan);
    for (instrumentList* i = dblFirst<6>(tree); i != nullptr; i = i->next) {
        if (i->element->inid != s->element->inid) continue;
        int32_t inid = dblNextAvailableInid(tree);
        auto* ic = add<6>(tree);
        dblCopyTable(dbl_LIST_INSTRUMENT, i, ic);
        ic->element->inid = inid;
        c->element->inid = inid;
        break;
    }
}

namespace {

// Hands `with` the id of every arrival the wftag rows tag to waveform wfid.
template <typename With>
void each_tagged_arid(DBlist tree, decltype(wfdisc::wfid) wfid, With with) {
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && std::strcmp(t->element->tagname, "arid") == 0) with(t->element->tagid);
}

}  // namespace

// Moves the trace to a new station name (net for its affiliation).
void move_station(DBlist tree, wfdiscList* e, const std::string& name, const char* net) {
    const StationsChanging changing(tree);
    wfdisc& w = *e->element;
    each_tagged_arid(tree, w.wfid, [&](auto arid) {
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (a->element->arid == arid) set(a->element->sta, name);
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next)
            if (a->element->arid == arid) set(a->element->sta, name);
    });
    const std::string old = cut(w.sta, 6);
    bool named = false;  // the new name has station rows of its own already
    for (siteList* s = dblFirst<11>(tree); s != nullptr && !named; s = s->next) named = name == s->element->sta;
    for (sitechanList* c = dblFirst<12>(tree); c != nullptr && !named; c = c->next) named = name == c->element->sta;
    if (named) {
        // A station of that name is there: the rows it lacks are made from
        // the header after the move.
    } else if (wfdiscs_with(tree, w.sta, nullptr) < 2) {
        if (siteList* s = find_site(tree, w.sta, w.jdate)) set(s->element->sta, name);
        for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
            if (old == c->element->sta) {
                set(c->element->sta, name);
                break;
            }
        // The network is one fact of a station: a row the new name holds
        // already for it is not made twice.
        if (affiliationList* a = find_affiliation(tree, w.sta, net)) {
            if (find_affiliation(tree, name.c_str(), net) != nullptr) dblDeleteTableInstance(dbl_LIST_AFFILIATION, tree, a);
            else set(a->element->sta, name);
        }
        for (sensorList* s = dblFirst<10>(tree); s != nullptr; s = s->next)
            if (old == s->element->sta) {
                set(s->element->sta, name);
                break;
            }
    } else {
        if (siteList* s = find_site(tree, w.sta, w.jdate)) {
            auto* c = add<11>(tree);
            dblCopyTable(dbl_LIST_SITE, s, c);
            set(c->element->sta, name);
        }
        std::vector<sitechanList*> chans;
        for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
            if (old == c->element->sta && std::strcmp(c->element->chan, w.chan) == 0 &&
                in_window(c->element->ondate, c->element->offdate, w.jdate))
                chans.push_back(c);
        for (sitechanList* c : chans) {
            auto* n = add<12>(tree);
            dblCopyTable(dbl_LIST_SITECHAN, c, n);
            set(n->element->sta, name);
        }
        if (affiliationList* a = find_affiliation(tree, w.sta, net); a != nullptr &&
                                                                     find_affiliation(tree, name.c_str(), net) == nullptr) {
            auto* n = add<1>(tree);
            dblCopyTable(dbl_LIST_AFFILIATION, a, n);
            set(n->element->sta, name);
        }
        std::vector<sensorList*> sensors;
        for (sensorList* s = dblFirst<10>(tree); s != nullptr; s = s->next)
            if (old == s->element->sta && std::strcmp(s->element->chan, w.chan) == 0 && s->element->time <= w.time &&
                (s->element->endtime >= w.time || s->element->endtime < 0))
                sensors.push_back(s);
        for (sensorList* s : sensors) copy_sensor(tree, s, cut(name, 6).c_str(), nullptr);
    }
    set(w.sta, name);
}

// Moves the trace to a new channel name.
void move_channel(DBlist tree, wfdiscList* e, const std::string& name) {
    const StationsChanging changing(tree);
    wfdisc& w = *e->element;
    each_tagged_arid(tree, w.wfid, [&](auto arid) {
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (a->element->arid == arid) set(a->element->chan, name);
    });
    const std::string sta = cut(w.sta, 6), chan = w.chan;
    bool named = false;  // the station has the new channel name already
    for (sitechanList* c = dblFirst<12>(tree); c != nullptr && !named; c = c->next)
        named = sta == c->element->sta && name == c->element->chan;
    if (named) {
    } else if (wfdiscs_with(tree, w.sta, w.chan) < 2) {
        for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
            if (sta == c->element->sta && chan == c->element->chan) {
                set(c->element->chan, name);
                break;
            }
        for (sensorList* s = dblFirst<10>(tree); s != nullptr; s = s->next)
            if (sta == s->element->sta && chan == s->element->chan) {
                set(s->element->chan, name);
                break;
            }
    } else {
        std::vector<sitechanList*> chans;
        for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
            if (sta == c->element->sta && chan == c->element->chan &&
                in_window(c->element->ondate, c->element->offdate, w.jdate))
                chans.push_back(c);
        for (sitechanList* c : chans) {
            auto* n = add<12>(tree);
            dblCopyTable(dbl_LIST_SITECHAN, c, n);
            set(n->element->chan, name);
        }
        std::vector<sensorList*> sensors;
        for (sensorList* s = dblFirst<10>(tree); s != nullptr; s = s->next)
            if (sta == s->element->sta && chan == s->element->chan && s->element->time <= w.time &&
                (s->element->endtime >= w.time || s->element->endtime < 0))
                sensors.push_back(s);
        for (sensorList* s : sensors) copy_sensor(tree, s, nullptr, name.c_str());
    }
    set(w.chan, name);
}

bool site_needed(const KEBheader* h) { return fltDefined(h->stla) || fltDefined(h->stlo) || fltDefined(h->stel); }
bool sitechan_needed(const KEBheader* h) {
    return fltDefined(h->stdp) || fltDefined(h->cmpaz) || fltDefined(h->cmpinc);
}

// ---- The names of the rows -------------------------------------------------

// A text of the header as the rows' names take it: empty when undefined.
std::string own_text(const char* field) {
    if (!StrDefined(field)) return std::string();
    // A header text is blank-padded to its field: the blanks are no part of the name.
    std::string t = text(field);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

void fill_book(DBlist tree, NameBook& book) {
    const WaveformNames own(tree);
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
        const wfdisc& w = *e->element;
        if (!CSSchrDefined(w.sta)) continue;  // a row without a name stands for no station
        const OwnNames names = own.of(w);
        book.note_station(w.sta, NameBook::pair(names.sta, names.net));
        if (CSSchrDefined(w.chan)) book.note_channel(w.sta, w.chan, names.channelKey());
    }
    forEachStationField(tree, [&](const char* sta, std::size_t) {
        std::string name(sta);
        book.taken.insert(name);
        book.tree_names.insert(std::move(name));
    });
    for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
        book.chans_taken.insert(NameBook::pair(c->element->sta, c->element->chan));
    for (sensorList* c = dblFirst<10>(tree); c != nullptr; c = c->next)
        book.chans_taken.insert(NameBook::pair(c->element->sta, c->element->chan));
    for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
        book.chans_taken.insert(NameBook::pair(a->element->sta, a->element->chan));
    namesInUse(book.memory_stations, book.memory_channels);
    // A name of memory longer than a station field is taken as the field
    // would hold it too.
    for (const std::string& m : book.memory_stations) {
        book.taken.insert(m);
        book.taken.insert(m.substr(0, 6));
    }
}

// The book of the tree: kept through a pass (whose index may be made
// again meanwhile), made anew for a load alone.
std::unique_ptr<NameBook> g_book;
DBlist g_book_tree = nullptr;

NameBook& name_book(DBlist tree, std::unique_ptr<NameBook>& alone) {
    std::unique_ptr<NameBook>& slot = g_pass_open ? g_book : alone;
    if (g_pass_open && g_book_tree != tree) {
        g_book.reset();
        g_book_tree = tree;
    }
    if (slot == nullptr) {
        slot = std::make_unique<NameBook>();
        fill_book(tree, *slot);
    }
    return *slot;
}

// Gives every row of station `name`, a name made for its station, a new
// made name, so that the station whose own name it is can take it.
void yield_name(DBlist tree, NameBook& book, const std::string& name) {
    const std::string own = book.owner[name];
    const std::string stem = own.substr(0, own.find('\x1f'));
    const std::string now = makeFreeName(stem.empty() ? std::string("STA") : stem, 6, book.taken);
    {
        const StationsChanging changing(tree);
        forEachStationField(tree, [&](char* sta, std::size_t size) {
            if (name == sta) std::snprintf(sta, size, "%s", now.c_str());
        });
    }
    book.owner.erase(name);
    book.tree_names.erase(name);
    auto& names = book.stations_of[own];
    std::replace(names.begin(), names.end(), name, now);
    book.owner[now] = own;
    book.taken.insert(now);
    book.tree_names.insert(now);
    // Its channels go with it.
    const std::string from = name + '\x1f', to = now + '\x1f';
    auto rekey = [&](auto& map) {
        std::vector<std::string> keys;
        for (const auto& e : map)
            if (e.first.rfind(from, 0) == 0) keys.push_back(e.first);
        for (const std::string& k : keys) {
            auto node = map.extract(k);
            node.key() = to + k.substr(from.size());
            map.insert(std::move(node));
        }
    };
    rekey(book.chan_owner);
    rekey(book.channels_of);
    std::vector<std::string> pairs;
    for (const std::string& p : book.chans_taken)
        if (p.rfind(from, 0) == 0) pairs.push_back(p);
    for (const std::string& p : pairs) {
        book.chans_taken.erase(p);
        book.chans_taken.insert(to + p.substr(from.size()));
    }
}

// The station name in the tables of a trace of own name `name` (empty
// when the file has none) and network `net`. A row that already stands
// for them keeps its name while its site agrees with the header; else a
// name of theirs whose site agrees; else the name of the row, when it is
// that name's only waveform and stands for them or its own name is that
// name now; else the own name (6 characters) when no row and no other
// file holds it; else a name made for the tables.
std::string station_for(DBlist tree, NameBook& book, const wfdisc& w, bool existing, const KEBheader* h,
                        const std::string& name, const std::string& net) {
    const std::string own = NameBook::pair(name, net);
    auto agrees = [&](const std::string& t) {
        if (!site_needed(h)) return true;
        siteList* s = find_site(tree, t.c_str(), w.jdate);
        return s == nullptr || sites_match(s, h);
    };
    auto owned = [&](const std::string& t) {
        auto it = book.owner.find(t);
        return it != book.owner.end() && it->second == own;
    };
    const std::string current = w.sta;
    if (existing && owned(current) && agrees(current)) return current;
    if (auto it = book.stations_of.find(own); it != book.stations_of.end())
        for (const std::string& t : it->second)
            if (agrees(t)) return t;
    const bool sole = existing && wfdiscs_with(tree, w.sta, nullptr) < 2;
    const std::string stem = name.empty() ? std::string("STA") : name;
    const std::string base = stem.substr(0, 6);
    // The only waveform of its name keeps it when it still stands for the
    // station (its site moves with it), or when its own name changed to it.
    if (sole && (owned(current) || current == base)) return current;
    const bool cut_short = base.size() < stem.size() || name.empty();
    // A name made for another station (or cut short from its own) gives
    // way to the station whose own name it is: that one's rows take a new
    // made name.
    if (!cut_short) {
        auto held = book.owner.find(base);
        if (held != book.owner.end() && held->second != own &&
            held->second.compare(0, base.size() + 1, base + '\x1f') != 0)
            yield_name(tree, book, base);
    }
    // A name cut short (or made up for a file without one) is not taken
    // while a file in memory holds it as its own.
    if (book.owner.count(base) == 0 && book.tree_names.count(base) == 0 &&
        !(cut_short && book.memory_stations.count(base) != 0))
        return base;
    return makeFreeName(stem, 6, book.taken);
}

// The same for the channel of own name `name` at table station `sta`;
// `own` tells it from the station's other channels of that name (its
// name and location code, see OwnNames::channelKey).
std::string channel_for(DBlist tree, NameBook& book, const wfdisc& w, bool existing, const KEBheader* h,
                        const std::string& name, const std::string& own) {
    const std::string sta = w.sta;
    auto agrees = [&](const std::string& c) {
        if (!sitechan_needed(h)) return true;
        sitechanList* s = find_sitechan(tree, sta.c_str(), c.c_str(), w.jdate);
        return s == nullptr || sitechans_match(s, h);
    };
    auto owned = [&](const std::string& c) {
        auto it = book.chan_owner.find(NameBook::pair(sta, c));
        return it != book.chan_owner.end() && it->second == own;
    };
    const std::string current = w.chan;
    if (existing && owned(current) && agrees(current)) return current;
    if (auto it = book.channels_of.find(NameBook::pair(sta, own)); it != book.channels_of.end())
        for (const std::string& c : it->second)
            if (agrees(c)) return c;
    const std::string base = name.empty() ? std::string("CHAN") : name;
    if (existing && wfdiscs_with(tree, w.sta, w.chan) < 2 && (owned(current) || current == base)) return current;
    if (book.chan_owner.count(NameBook::pair(sta, base)) == 0 && book.chans_taken.count(NameBook::pair(sta, base)) == 0 &&
        !(name.empty() && book.memory_channels.count(base) != 0))
        return base;
    std::unordered_set<std::string> taken = book.memory_channels;
    const std::string prefix = sta + '\x1f';
    for (const std::string& p : book.chans_taken)
        if (p.rfind(prefix, 0) == 0) taken.insert(p.substr(prefix.size()));
    return makeFreeName(base, 8, taken);
}

void drop_book() {
    g_book.reset();
    g_book_tree = nullptr;
}

}  // namespace loading
}  // namespace keb
