// The merge of a freshly read tree into a workset's tree. Every step keeps
// the result of walking the lists row by row, but finds matching rows and
// id holders through hash indexes built for the one call, so that merging
// n rows into m costs about n + m rather than n times m.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/messages.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/rowvisitors.h"
#include "workset/stationnames.h"
#include "workset/userdata.h"

namespace keb {

namespace {

DBtree* as_tree(DBlist t) { return static_cast<DBtree*>(t); }

std::string key_of(std::initializer_list<std::string_view> parts) {
    std::string k;
    for (std::string_view p : parts) {
        k.append(p);
        k.push_back('\x1f');
    }
    return k;
}

std::string_view text(const char* s) { return std::string_view(s); }
std::string_view num(std::string& store, long long v) {
    store = std::to_string(v);
    return store;
}

// Step 3: deletes from dest, for each source row of table T in list order,
// the first dest row that matches it. bucket(row) gives the exact part of
// the match as a key (or nothing when the row matches no row); same(a, b)
// the rest. True when a row of dest went.
struct NoDrop {
    template <class R, class E>
    void operator()(const R&, E*) const {}
};

template <int T, class Key, class Same, class Drop = NoDrop>
bool drop_duplicates(DBlist dest, DBlist src, Key bucket, Same same, Drop dropping = Drop{}) {
    using L = ListOf<T>;
    if (dblFirst<T>(src) == nullptr) return false;  // nothing comes to match
    bool dropped = false;
    std::unordered_map<std::string, std::deque<L*>> index;
    for (L* e = dblFirst<T>(dest); e != nullptr; e = e->next) {
        std::string k;
        if (bucket(*e->element, k)) index[k].push_back(e);
    }
    for (L* s = dblFirst<T>(src); s != nullptr; s = s->next) {
        std::string k;
        if (!bucket(*s->element, k)) continue;
        auto it = index.find(k);
        if (it == index.end()) continue;
        auto& q = it->second;
        for (auto d = q.begin(); d != q.end(); ++d) {
            if (same(*s->element, *(*d)->element)) {
                L* gone = *d;
                q.erase(d);
                dropping(*s->element, gone);
                dblDeleteTableInstance(T, dest, gone);
                dropped = true;
                break;
            }
        }
    }
    return dropped;
}

// The rows of the destination that named an event, an arrival or an
// origin dropped as a copy of a source row, and the source row's id, which
// they take once the ids are merged: left behind they would name no row,
// or another row that takes the id meanwhile.
struct IdMove {
    std::vector<wftagList*> tags;
    std::vector<originList*> origins;      // evid
    std::vector<assocList*> assocs;        // arid
    int32_t id;
    std::vector<assocList*> associated{};  // orid
};

// Rows of the destination and the source that the steps of
// remove_duplicates look up by id, indexed when first needed: none of the
// tables indexed (wftag, assoc, origin) changes before the wftag step, the
// last, which indexes nothing.
struct Lookups {
    Lookups(DBlist d, DBlist s) : dest(d), src(s) {}
    DBlist dest, src;
    bool tags_made = false, assocs_made = false, origins_made = false, orids_made = false;
    std::unordered_map<std::string, std::vector<wftagList*>> tags;  // by tagname and tagid, row order
    std::unordered_map<int32_t, std::vector<assocList*>> assocs;  // by arid, row order
    std::unordered_map<int32_t, std::vector<originList*>> origins;  // by evid, row order
    std::unordered_map<int32_t, std::vector<assocList*>> associated;  // by orid, row order
    bool associated_made = false;
    std::unordered_map<int32_t, const origin*> dest_orid, src_orid;  // the first of each orid

    template <class V, class K>
    static const V& group(const std::unordered_map<K, V>& map, const K& key) {
        static const V none;
        auto it = map.find(key);
        return it == map.end() ? none : it->second;
    }
    static std::string tag_key(const char* tagname, int32_t id) { return std::to_string(id) + '\x1f' + tagname; }

    // The destination's tags of that name and id, in row order.
    const std::vector<wftagList*>& tags_of(const char* tagname, int32_t id) {
        if (!tags_made) {
            for (wftagList* t = dblFirst<16>(dest); t != nullptr; t = t->next)
                tags[tag_key(t->element->tagname, t->element->tagid)].push_back(t);
            tags_made = true;
        }
        return group(tags, tag_key(tagname, id));
    }
    const std::vector<assocList*>& assocs_of(int32_t arid) {
        if (!assocs_made) {
            for (assocList* a = dblFirst<3>(dest); a != nullptr; a = a->next) assocs[a->element->arid].push_back(a);
            assocs_made = true;
        }
        return group(assocs, arid);
    }
    const std::vector<assocList*>& associated_with(int32_t orid) {
        if (!associated_made) {
            for (assocList* a = dblFirst<3>(dest); a != nullptr; a = a->next) associated[a->element->orid].push_back(a);
            associated_made = true;
        }
        return group(associated, orid);
    }
    const std::vector<originList*>& origins_of(int32_t evid) {
        if (!origins_made) {
            for (originList* o = dblFirst<8>(dest); o != nullptr; o = o->next) origins[o->element->evid].push_back(o);
            origins_made = true;
        }
        return group(origins, evid);
    }
    // The first origin of the tree whose orid is the event's preferred one.
    const origin* preferred_origin(DBlist tree, const event& e) {
        if (!orids_made) {
            for (originList* o = dblFirst<8>(dest); o != nullptr; o = o->next) dest_orid.emplace(o->element->orid, o->element);
            for (originList* o = dblFirst<8>(src); o != nullptr; o = o->next) src_orid.emplace(o->element->orid, o->element);
            orids_made = true;
        }
        const auto& map = tree == dest ? dest_orid : src_orid;
        auto it = map.find(e.prefor);
        return it == map.end() ? nullptr : it->second;
    }
};

// Every id field of dest that one renumbering routine changes, grouped by
// value; `users` counts the rows of the table that decides whether an id
// is in use.
struct IdHolders {
    std::unordered_map<int32_t, std::vector<int32_t*>> fields;
    std::unordered_map<int32_t, int> users;
    int32_t top = 0;  // largest id among the deciding rows, at least 0

    void add(int32_t* field) { fields[*field].push_back(field); }
    void user(int32_t id) {
        ++users[id];
        top = std::max(top, id);
    }
    bool in_use(int32_t id) const {
        auto it = users.find(id);
        return it != users.end() && it->second > 0;
    }
    // Gives every holder of old the value new.
    void renumber(int32_t old, int32_t now) {
        auto it = fields.find(old);
        if (it != fields.end()) {
            std::vector<int32_t*> moved = std::move(it->second);
            fields.erase(it);
            auto& into = fields[now];
            for (int32_t* f : moved) {
                *f = now;
                into.push_back(f);
            }
        }
        auto u = users.find(old);
        if (u != users.end()) {
            users[now] += u->second;
            users.erase(old);
        }
        top = std::max(top, now);
    }
};

// ---- Stations of the source ------------------------------------------------
// A station of the source whose name a station of the destination holds
// at another place, or of another network, is another station: it takes
// the name of the destination's station that stands for it (the same own
// name, network and place), or else a name made for the tables that no
// row of either tree and no file in memory holds; its waveform rows keep
// its own name and network in a remark. So no two stations come to share
// a name and no station is split over two.

struct Station {
    std::string own, net;  // own name and network
    bool net_known = false;  // the network came from a remark or an affiliation row
    const site* place = nullptr;  // the first site row of the name
};

// The stations of a tree by table name: own name and network from the
// remarks of the first waveform row of each name, else the name itself
// and its first affiliation's network.
std::unordered_map<std::string, Station> stations_of(DBlist tree, std::vector<std::string>* order) {
    const WaveformNames names(tree);
    std::unordered_map<std::string, Station> out;
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
        const wfdisc& w = *e->element;
        if (std::strcmp(w.sta, "-") == 0 || out.count(w.sta) != 0) continue;
        const OwnNames own = names.of(w);
        Station st;
        st.own = own.sta;
        st.net = own.net;
        st.net_known = own.station || names.affiliated(w.sta);
        if (order != nullptr) order->push_back(w.sta);
        out.emplace(w.sta, st);
    }
    for (siteList* r = dblFirst<11>(tree); r != nullptr; r = r->next)
        if (auto it = out.find(r->element->sta); it != out.end() && it->second.place == nullptr) it->second.place = r->element;
    return out;
}

bool same_place(const site* a, const site* b) {
    if (a == nullptr || b == nullptr) return true;
    return static_cast<float>(a->lat) == static_cast<float>(b->lat) &&
           static_cast<float>(a->lon) == static_cast<float>(b->lon) &&
           static_cast<float>(a->elev) == static_cast<float>(b->elev);
}

// ---- Channels of the source --------------------------------------------------
// A channel is its station, its own channel name and location code, and
// its orientation (the sitechan row of the name). A channel of the source
// whose station and channel name the destination holds for another
// channel takes the name of the destination's channel of the station that
// stands for it, or else a name made for the tables that no row of the
// station and no file in memory holds; its waveform rows keep the own
// channel name in a remark. Each channel then has one chanid, held by all
// its rows, which no other channel of the workset holds.

bool named_row(const char* s) { return std::strcmp(s, "-") != 0; }

std::string channel_key(const char* sta, const char* chan) {
    return std::string(sta, strnlen(sta, 6)) + '\x1f' + chan;
}

struct Channel {
    bool has_own = false;  // a waveform row stands for it
    std::string own;  // its own name and location code (OwnNames::channelKey)
    std::string own_chan;  // its own name alone
    const sitechan* orient = nullptr;  // its first sitechan row
};

bool same_orientation(const sitechan* a, const sitechan* b) {
    if (a == nullptr || b == nullptr) return true;
    return static_cast<float>(a->edepth) == static_cast<float>(b->edepth) &&
           static_cast<float>(a->hang) == static_cast<float>(b->hang) &&
           static_cast<float>(a->vang) == static_cast<float>(b->vang);
}

// Calls f(sta, chan, chanid) for every row of a tree that names a channel.
template <class F>
void each_channel_row(DBlist tree, F f) {
    forEachChannelRow(tree, [&](const char* sta, const char* chan, std::size_t, int32_t chanid) { f(sta, chan, chanid); });
}

// The channels of a tree by channel key, in waveform row order.
std::unordered_map<std::string, Channel> channels_of(DBlist tree, std::vector<std::string>* order) {
    const WaveformNames names(tree);
    std::unordered_map<std::string, Channel> out;
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
        const wfdisc& w = *e->element;
        if (!named_row(w.sta) || !named_row(w.chan)) continue;
        const std::string k = channel_key(w.sta, w.chan);
        if (out.count(k) != 0) continue;
        const OwnNames own = names.of(w);
        Channel c;
        c.has_own = true;
        c.own = own.channelKey();
        c.own_chan = own.chan;
        out.emplace(k, c);
        if (order != nullptr) order->push_back(k);
    }
    for (sitechanList* r = dblFirst<12>(tree); r != nullptr; r = r->next) {
        Channel& c = out[channel_key(r->element->sta, r->element->chan)];
        if (c.orient == nullptr) c.orient = r->element;
    }
    return out;
}

// ---- What a merge knows of the destination ---------------------------------
// The facts of the destination the steps of a merge look up, each part
// made by one walk of the destination when first needed. While a run of
// merges is open (MergeRun: a reader merging file after file into one
// workset that nothing else changes meanwhile), they are kept from one
// merge to the next and brought up to date with the rows each merge
// appends, so that a merge costs what the incoming tree brings rather
// than a walk of every row before it. A merge that changes the
// destination's rows otherwise (renames its stations, deletes copies)
// keeps nothing: the next merge walks again.

std::string owner_key(const Station& st) { return st.own + '\x1f' + st.net; }

// Every comment id field of a tree: the remarks', then those of the rows
// that name remarks.
template <class F>
void each_commid(DBlist tree, F f) {
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next) f(&r->element->commid);
    forEachCommentHolder(tree, [&](int32_t& commid) { f(&commid); });
}

// The waveform id of every row of a tree but the remarks, and the ids its
// waveform rows use.
void add_wfid_holders(IdHolders& h, DBlist tree) {
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            if constexpr (T != 9)
                for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) h.add(&e->element->wfid);
        });
    }
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) h.user(e->element->wfid);
}

// What the steps of one merge found of the source's stations and channels
// while the source's rows were as they come: kept for the facts to take
// in when no step changed what they were found from since, so that the
// source is not gathered twice.
struct Incoming {
    // The stations of stations_of, found before any step changed the
    // source's rows, and the station names whose affiliation rows of the
    // source went as copies since (their networks are found again).
    bool stations_known = false;
    std::unordered_map<std::string, Station> stations;
    std::vector<std::string> station_order;
    std::unordered_set<std::string> affiliations_gone;
    // The channels of channels_of, found when no channel was renamed.
    bool channels_known = false;
    std::unordered_map<std::string, Channel> channels;
};

struct Facts {
    explicit Facts(DBlist d) : dest(d) {}
    DBlist dest;
    bool changed = false;  // a step changed the destination's rows beyond appending

    // The rows holding each comment id, from 0 up.
    bool commids_made = false;
    std::map<int32_t, int> commids;
    void make_commids() {
        if (commids_made) return;
        each_commid(dest, [&](int32_t* c) {
            if (*c >= 0) ++commids[*c];
        });
        commids_made = true;
    }

    // The stations by table name, those names in waveform row order, the
    // stations of each own name and network, every row's station name.
    bool stations_made = false;
    std::unordered_map<std::string, Station> stations;
    std::vector<std::string> order;
    std::unordered_map<std::string, int> owners;
    std::unordered_set<std::string> names;
    void make_stations() {
        if (stations_made) return;
        stations = stations_of(dest, &order);
        for (const auto& e : stations) ++owners[owner_key(e.second)];
        stationNamesOfTree(dest, names);
        stations_made = true;
    }

    // The channels by channel key, the channel names each station's rows
    // hold, the id of each channel and the channel of each id.
    bool channels_made = false;
    std::unordered_map<std::string, Channel> channels;
    std::unordered_map<std::string, std::unordered_set<std::string>> chan_names;
    std::unordered_map<std::string, int32_t> chanid_of;
    std::unordered_map<int32_t, std::string> channel_of_id;
    int32_t top_chanid = 0;
    void note_channels(DBlist tree, const std::unordered_map<std::string, Channel>* found = nullptr) {
        std::unordered_map<std::string, Channel> gathered;
        if (found == nullptr) {
            gathered = channels_of(tree, nullptr);
            found = &gathered;
        }
        for (const auto& [k, c] : *found) {
            auto [it, fresh] = channels.try_emplace(k, c);
            if (!fresh && !it->second.has_own && c.has_own) {
                it->second.has_own = true;
                it->second.own = c.own;
                it->second.own_chan = c.own_chan;
            }
            if (it->second.orient == nullptr) it->second.orient = c.orient;
        }
        each_channel_row(tree, [&](const char* sta, const char* chan, int32_t id) {
            const std::string k = channel_key(sta, chan);
            chan_names[std::string(sta, strnlen(sta, 6))].insert(chan);
            top_chanid = std::max(top_chanid, id);
            if (id <= 0) return;
            auto [it, fresh] = channel_of_id.try_emplace(id, k);
            if (fresh || it->second == k) chanid_of.try_emplace(k, id);
        });
    }
    void make_channels() {
        if (channels_made) return;
        note_channels(dest);
        channels_made = true;
    }

    // The network and station of every affiliation row.
    bool affiliations_made = false;
    std::unordered_set<std::string> affiliations;
    void note_affiliations(DBlist tree) {
        for (affiliationList* a = dblFirst<1>(tree); a != nullptr; a = a->next)
            affiliations.insert(key_of({text(a->element->net), text(a->element->sta)}));
    }
    void make_affiliations() {
        if (affiliations_made) return;
        note_affiliations(dest);
        affiliations_made = true;
    }

    // The holders of the waveform ids.
    bool wfids_made = false;
    IdHolders wfids;
    void make_wfids() {
        if (wfids_made) return;
        add_wfid_holders(wfids, dest);
        wfids_made = true;
    }

    // Takes in the rows of src, about to be appended to the destination.
    void take_in(DBlist src, Incoming& incoming) {
        if (commids_made)
            each_commid(src, [&](int32_t* c) {
                if (*c >= 0) ++commids[*c];
            });
        if (stations_made) {
            // A station of the destination without a network or a place
            // takes the first the source's rows give it.
            for (affiliationList* a = dblFirst<1>(src); a != nullptr; a = a->next) {
                auto it = stations.find(a->element->sta);
                if (it == stations.end() || it->second.net_known) continue;
                --owners[owner_key(it->second)];
                it->second.net = std::strcmp(a->element->net, "-") == 0 ? "" : a->element->net;
                it->second.net_known = true;
                ++owners[owner_key(it->second)];
            }
            for (siteList* r = dblFirst<11>(src); r != nullptr; r = r->next)
                if (auto it = stations.find(r->element->sta); it != stations.end() && it->second.place == nullptr)
                    it->second.place = r->element;
            // The stations found before the steps stand unless an
            // affiliation row of the source that went named one that is
            // new here (its network is then read from the rows left).
            const bool known =
                incoming.stations_known &&
                std::none_of(incoming.affiliations_gone.begin(), incoming.affiliations_gone.end(),
                             [&](const std::string& sta) {
                                 return stations.count(sta) == 0 && incoming.stations.count(sta) != 0;
                             });
            if (!known) {
                incoming.station_order.clear();
                incoming.stations = stations_of(src, &incoming.station_order);
            }
            const auto& coming = incoming.stations;
            for (const std::string& name : incoming.station_order) {
                const Station& st = coming.at(name);
                if (!stations.emplace(name, st).second) continue;
                order.push_back(name);
                ++owners[owner_key(st)];
            }
            stationNamesOfTree(src, names);
        }
        if (wfids_made) add_wfid_holders(wfids, src);
        if (channels_made) note_channels(src, incoming.channels_known ? &incoming.channels : nullptr);
        if (affiliations_made) note_affiliations(src);
    }
};

// The facts kept through the open run of merges, and how many runs are open.
std::unique_ptr<Facts> g_kept;
int g_runs = 0;

using Renames = std::unordered_map<std::string, std::string>;

// Gives every row of a station renamed its new name, each once.
void rename_stations(DBlist src, const Renames& renamed) {
    forEachStationField(src, [&](char* sta, std::size_t size) {
        auto it = renamed.find(sta);
        if (it != renamed.end()) std::snprintf(sta, size, "%s", it->second.c_str());
    });
}

void merge_stations(Facts& facts, Incoming& incoming, DBlist src) {
    const DBlist dest = facts.dest;
    std::vector<std::string> order;
    // A source without waveforms brings no station: the destination is not walked.
    auto coming = stations_of(src, &order);
    // Kept for the facts while the source's rows stay as they are.
    auto keep = [&]() {
        incoming.stations = std::move(coming);
        incoming.station_order = std::move(order);
        incoming.stations_known = true;
    };
    if (coming.empty()) return keep();
    facts.make_stations();
    // Nothing to do when each station of the source is the destination's
    // of its name (the same own name, network and place), or its name is
    // new to the destination and no station there has its own name and
    // network.
    auto stays = [&](const std::string& name) {
        const Station& st = coming.at(name);
        if (auto it = facts.stations.find(name); it != facts.stations.end())
            return it->second.own == st.own && it->second.net == st.net && same_place(it->second.place, st.place);
        if (facts.names.count(name) != 0) return false;
        auto it = facts.owners.find(owner_key(st));
        return it == facts.owners.end() || it->second == 0;
    };
    if (std::all_of(order.begin(), order.end(), stays)) return keep();
    facts.changed = true;
    auto& there = facts.stations;
    auto& dest_order = facts.order;
    auto& dest_names = facts.names;
    std::unordered_set<std::string> taken;
    stationNamesOfTree(src, taken);
    taken.insert(dest_names.begin(), dest_names.end());
    std::unordered_set<std::string> memory, channels;
    namesInUse(memory, channels);
    for (const std::string& m : memory) {
        taken.insert(m);
        taken.insert(m.substr(0, 6));
    }
    Renames renamed;  // source name to its new one
    for (const std::string& name : order) {
        const Station& st = coming.at(name);
        // A name the destination made for another station gives way to the
        // station whose own name it is.
        if (auto it = there.find(name); st.own == name && it != there.end() && it->second.own != name) {
            const std::string now = makeFreeName(it->second.own.empty() ? std::string("STA") : it->second.own, 6, taken);
            taken.insert(now);
            rename_stations(dest, Renames{{name, now}});
            Station moved = it->second;
            there.erase(it);
            there.emplace(now, moved);
            std::replace(dest_order.begin(), dest_order.end(), name, now);
            dest_names.erase(name);
            dest_names.insert(now);
        }
        std::string to;
        for (const std::string& t : dest_order) {
            const Station& d = there.at(t);
            if (d.own == st.own && d.net == st.net && same_place(d.place, st.place) && (to.empty() || t == name)) to = t;
        }
        if (to.empty() && dest_names.count(name) != 0) to = makeFreeName(st.own.empty() ? name : st.own, 6, taken);
        if (to.empty() || to == name) continue;
        taken.insert(to);
        renamed.emplace(name, to);
    }
    if (renamed.empty()) return;
    // The waveform rows keep their own names: in a remark each, unless
    // they have one (it names the own name, which stays).
    std::unordered_set<int32_t> named;
    for (remarkList* r = dblFirst<9>(src); r != nullptr; r = r->next) {
        std::string a, b;
        if (readStationRemark(r->element->remark, &a, &b)) named.insert(r->element->commid);
    }
    int32_t top = 0;
    for (remarkList* r = dblFirst<9>(src); r != nullptr; r = r->next) top = std::max(top, r->element->commid);
    for (remarkList* r = dblFirst<9>(dest); r != nullptr; r = r->next) top = std::max(top, r->element->commid);
    for (wfdiscList* e = dblFirst<15>(src); e != nullptr; e = e->next) {
        wfdisc& w = *e->element;
        auto it = renamed.find(w.sta);
        if (it == renamed.end() || (w.commid >= 0 && named.count(w.commid) != 0)) continue;
        const Station& st = coming.at(w.sta);
        const int next = w.commid >= 0 ? dblCommentNextLine(src, w.commid) : -1;
        if (remarkList* r = dblAddCommentAt(src, dbl_LIST_WFDISC, e, stationRemark(st.own, st.net).c_str(), next, top)) {
            top = std::max(top, r->element->commid);
            named.insert(r->element->commid);
        }
    }
    rename_stations(src, renamed);
}

// Gives every source row of a channel renamed its new channel name.
void rename_channels(DBlist src, const Renames& renamed) {
    forEachChannelRow(src, [&](const char* sta, char* chan, std::size_t size, int32_t&) {
        auto it = renamed.find(channel_key(sta, chan));
        if (it != renamed.end()) std::snprintf(chan, size, "%s", it->second.c_str());
    });
}

void merge_channels(Facts& facts, Incoming& incoming, DBlist src) {
    std::vector<std::string> order;
    auto coming = channels_of(src, &order);
    // Kept for the facts when no channel of the source is renamed.
    auto keep = [&]() {
        incoming.channels = std::move(coming);
        incoming.channels_known = true;
    };
    if (order.empty()) return keep();
    facts.make_channels();
    // The same channel: its own name and location code, and its orientation.
    auto same_channel = [](const Channel& d, const Channel& c) {
        return d.has_own && d.own == c.own && same_orientation(d.orient, c.orient);
    };
    // A channel stays when the destination holds the same channel under its
    // name, or holds no channel of its name and the same channel under no
    // other name of the station.
    auto stays = [&](const std::string& k) {
        const Channel& c = coming.at(k);
        auto it = facts.channels.find(k);
        if (it != facts.channels.end())
            return (!it->second.has_own || it->second.own == c.own) && same_orientation(it->second.orient, c.orient);
        if (!c.has_own) return true;
        const std::string sta = k.substr(0, k.find('\x1f'));
        auto names = facts.chan_names.find(sta);
        if (names == facts.chan_names.end()) return true;
        return std::none_of(names->second.begin(), names->second.end(), [&](const std::string& name) {
            auto d = facts.channels.find(sta + '\x1f' + name);
            return d != facts.channels.end() && same_channel(d->second, c);
        });
    };
    if (std::all_of(order.begin(), order.end(), stays)) return keep();
    // The source's rows take remarks and new channel names below: what was
    // found of its stations is found again.
    incoming.stations_known = false;
    std::unordered_set<std::string> memory, memory_channels;
    namesInUse(memory, memory_channels);
    std::unordered_map<std::string, std::unordered_set<std::string>> src_names;
    each_channel_row(src, [&](const char* sta, const char* chan, int32_t) {
        src_names[std::string(sta, strnlen(sta, 6))].insert(chan);
    });
    Renames renamed;  // source channel key to its new channel name
    for (const std::string& k : order) {
        if (stays(k)) continue;
        const Channel& c = coming.at(k);
        const std::string sta = k.substr(0, k.find('\x1f'));
        std::string to;
        for (const std::string& name : facts.chan_names[sta]) {
            auto it = facts.channels.find(sta + '\x1f' + name);
            if (it == facts.channels.end() || !same_channel(it->second, c)) continue;
            if (to.empty() || name < to) to = name;  // the same name in any session
        }
        if (to.empty()) {
            std::unordered_set<std::string> taken = memory_channels;
            for (const std::string& n : facts.chan_names[sta]) taken.insert(n);
            for (const std::string& n : src_names[sta]) taken.insert(n);
            to = makeFreeName(c.own_chan.empty() ? std::string("CHAN") : c.own_chan, 8, taken);
        }
        src_names[sta].insert(to);
        renamed.emplace(k, to);
    }
    // The waveform rows keep their own channel names: in a remark each,
    // unless they have one.
    std::unordered_set<int32_t> named;
    int32_t top = 0;
    for (remarkList* r = dblFirst<9>(src); r != nullptr; r = r->next) {
        std::string a;
        if (readChannelRemark(r->element->remark, &a)) named.insert(r->element->commid);
        top = std::max(top, r->element->commid);
    }
    facts.make_commids();
    if (!facts.commids.empty()) top = std::max(top, facts.commids.rbegin()->first);
    for (wfdiscList* e = dblFirst<15>(src); e != nullptr; e = e->next) {
        wfdisc& w = *e->element;
        auto it = renamed.find(channel_key(w.sta, w.chan));
        if (it == renamed.end() || (w.commid >= 0 && named.count(w.commid) != 0)) continue;
        const int next = w.commid >= 0 ? dblCommentNextLine(src, w.commid) : -1;
        const std::string own = coming.at(it->first).own_chan;
        if (remarkList* r = dblAddCommentAt(src, dbl_LIST_WFDISC, e, channelRemark(own).c_str(), next, top)) {
            top = std::max(top, r->element->commid);
            named.insert(r->element->commid);
        }
    }
    rename_channels(src, renamed);
}

// Gives every channel of the source one chanid: the destination's id of
// the channel when it holds it, else the source's own (the first its rows
// hold that no channel before it took) when no other channel holds it,
// else a new one; every source row of the channel takes it. A channel
// whose rows hold no id keeps none.
void merge_chanids(Facts& facts, DBlist src) {
    std::vector<std::string> order;
    std::unordered_map<std::string, int32_t> own;  // the source's id of each channel
    std::unordered_map<int32_t, std::string> own_channel;
    int32_t top = 0;
    each_channel_row(src, [&](const char* sta, const char* chan, int32_t id) {
        if (!named_row(sta) || !named_row(chan)) return;
        const std::string k = channel_key(sta, chan);
        if (own.try_emplace(k, -1).second) order.push_back(k);
        top = std::max(top, id);
        if (id <= 0) return;
        auto [it, fresh] = own_channel.try_emplace(id, k);
        if ((fresh || it->second == k) && own[k] <= 0) own[k] = id;
    });
    if (order.empty()) return;
    facts.make_channels();
    top = std::max(top, facts.top_chanid);
    std::unordered_map<std::string, int32_t> id_of;
    std::unordered_set<int32_t> given;
    for (const std::string& k : order) {
        int32_t id;
        if (auto it = facts.chanid_of.find(k); it != facts.chanid_of.end()) {
            id = it->second;
        } else {
            id = own[k];
            if (id <= 0) continue;  // a channel without an id keeps none
            if (id > kLargestTableId || facts.channel_of_id.count(id) != 0 || given.count(id) != 0)
                id = nextFittingId(top, [&](int32_t v) { return facts.channel_of_id.count(v) != 0 || given.count(v) != 0; });
        }
        top = std::max(top, id);
        given.insert(id);
        id_of.emplace(k, id);
    }
    forEachChannelRow(src, [&](const char* sta, const char* chan, std::size_t, int32_t& id) {
        auto it = id_of.find(channel_key(sta, chan));
        if (it != id_of.end() && named_row(sta) && named_row(chan)) id = it->second;
    });
}

// A station's network is one fact: an affiliation row of the source that
// the destination (or an earlier row of the source) holds goes.
void merge_affiliations(Facts& facts, Incoming& incoming, DBlist src) {
    if (dblFirst<1>(src) == nullptr) return;
    facts.make_affiliations();
    std::unordered_set<std::string> seen;
    for (affiliationList* a = dblFirst<1>(src); a != nullptr;) {
        affiliationList* next = a->next;
        const std::string k = key_of({text(a->element->net), text(a->element->sta)});
        if (facts.affiliations.count(k) != 0 || !seen.insert(k).second) {
            incoming.affiliations_gone.insert(a->element->sta);
            dblDeleteTableInstance(dbl_LIST_AFFILIATION, src, a);
        }
        a = next;
    }
}

// The comment ids of the source that the destination uses too move to new
// ones, in the source's rows and remarks, so that no row takes the
// remarks of another.
void merge_commids(Facts& facts, DBlist src) {
    std::vector<int32_t*> fields;
    each_commid(src, [&](int32_t* f) {
        if (*f >= 0) fields.push_back(f);
    });
    if (fields.empty()) return;
    facts.make_commids();
    if (facts.commids.empty()) return;
    int32_t top = std::max(0, facts.commids.rbegin()->first);
    std::unordered_set<int32_t> src_commids;
    for (int32_t* f : fields) {
        top = std::max(top, *f);
        src_commids.insert(*f);
    }
    std::unordered_map<int32_t, int32_t> moved;
    for (int32_t* f : fields) {
        if (facts.commids.count(*f) == 0) continue;
        auto [it, fresh] = moved.try_emplace(*f, 0);
        if (fresh) {
            it->second = nextFittingId(top, [&](int32_t v) {
                return facts.commids.count(v) != 0 || src_commids.count(v) != 0;
            });
            top = std::max(top, it->second);
            src_commids.insert(it->second);
        }
        *f = it->second;
    }
}

// The waveform rows "arid" tags join each arrival to, by arid.
std::unordered_map<int32_t, std::vector<const wfdisc*>> arrival_waveforms(DBlist tree) {
    std::unordered_map<int32_t, const wfdisc*> rows;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) rows.try_emplace(w->element->wfid, w->element);
    std::unordered_map<int32_t, std::vector<const wfdisc*>> out;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        if (strcasecmp(t->element->tagname, "arid") != 0) continue;
        auto it = rows.find(t->element->wfid);
        if (it != rows.end()) out[t->element->tagid].push_back(it->second);
    }
    return out;
}

// Two origins at one place and time: latitude, longitude and depth within
// half the last digit the tables keep of them (a row made from a header and
// the row read back from the tables it was written to agree so), the time
// within a millisecond.
bool same_origin(const origin& a, const origin& b) {
    constexpr double half_digit = 0.5e-4 + 1e-6;  // of "%9.4f", with a float's rounding of a header value
    return std::fabs(a.lat - b.lat) <= half_digit && std::fabs(a.lon - b.lon) <= half_digit &&
           std::fabs(a.depth - b.depth) <= half_digit && std::fabs(a.time - b.time) < 0.001;
}

// True when a row of dest went as a copy.
bool remove_duplicates(DBlist dest, DBlist src, std::vector<IdMove>& moves) {
    std::string a, b, c, d;
    Lookups look(dest, src);
    bool dropped = drop_duplicates<11>(dest, src,
        [&](const site& r, std::string& k) {
            k = key_of({text(r.sta), num(a, r.ondate), num(b, r.offdate)});
            return true;
        },
        [](const site& s, const site& t) { return same_place(&s, &t); });
    dropped |= drop_duplicates<12>(dest, src,
        [&](const sitechan& r, std::string& k) {
            k = key_of({text(r.sta), text(r.chan), num(a, r.ondate), num(b, r.offdate)});
            return true;
        },
        [](const sitechan& s, const sitechan& t) { return same_orientation(&s, &t); });
    // An arrival is a copy of another only when both stand for a pick of
    // one waveform (the same station, channel, start and length), or
    // neither is joined to a waveform.
    // (The waveforms of the arrivals are gathered when first asked for.)
    bool waves_made = false;
    std::unordered_map<int32_t, std::vector<const wfdisc*>> src_waves, dest_waves;
    auto one_waveform = [&](const arrival& s, const arrival& t) {
        if (!waves_made) {
            src_waves = arrival_waveforms(src);
            dest_waves = arrival_waveforms(dest);
            waves_made = true;
        }
        auto a = src_waves.find(s.arid);
        auto b = dest_waves.find(t.arid);
        if (a == src_waves.end() || b == dest_waves.end()) return a == src_waves.end() && b == dest_waves.end();
        for (const wfdisc* x : a->second)
            for (const wfdisc* y : b->second)
                if (std::strcmp(x->sta, y->sta) == 0 && std::strcmp(x->chan, y->chan) == 0 &&
                    std::fabs(x->time - y->time) < 0.001 && x->nsamp == y->nsamp)
                    return true;
        return false;
    };
    dropped |= drop_duplicates<2>(dest, src,
        [&](const arrival& r, std::string& k) {
            k = key_of({text(r.sta), text(r.chan), text(r.iphase), text(r.auth)});
            return true;
        },
        [&](const arrival& s, const arrival& t) { return std::fabs(s.time - t.time) < 0.001 && one_waveform(s, t); },
        [&](const arrival& s, arrivalList* gone) {
            IdMove m{look.tags_of("arid", gone->element->arid), {}, look.assocs_of(gone->element->arid), s.arid};
            moves.push_back(std::move(m));
        });
    dropped |= drop_duplicates<4>(dest, src,
        [&](const event& r, std::string& k) {
            k = key_of({text(r.evname)});
            return true;
        },
        // An event of the same name is the same event only with the same
        // preferred origin (or none on either side): events that share a
        // name alone stay apart, so that no trace takes another's origin.
        [&](const event& s, const event& t) {
            if (std::strcmp(s.evname, "-") == 0) return false;
            const origin* so = look.preferred_origin(src, s);
            const origin* to = look.preferred_origin(dest, t);
            if ((so == nullptr) != (to == nullptr)) return false;
            return so == nullptr || same_origin(*so, *to);
        },
        // The assoc rows of the dropped event's preferred origin go to the
        // source's, which stands at its place and time: left with their
        // origin, which its event no longer prefers, they would go with it.
        [&](const event& s, eventList* gone) {
            IdMove m{look.tags_of("evid", gone->element->evid), look.origins_of(gone->element->evid), {}, s.evid};
            moves.push_back(std::move(m));
            if (look.preferred_origin(dest, *gone->element) != nullptr)
                moves.push_back(IdMove{{}, {}, {}, s.prefor, look.associated_with(gone->element->prefor)});
        });
    dropped |= drop_duplicates<5>(dest, src,
        [&](const gregion& r, std::string& k) {
            k = key_of({num(a, r.grn)});
            return true;
        },
        [](const gregion&, const gregion&) { return true; });
    // A tag whose wfid a source waveform has joins that waveform only: the
    // destination's waveform of the same wfid is another one, which takes
    // a new wfid below, and its own tags (its event, its picks) must go
    // with it rather than be dropped as copies of the source's.
    std::unordered_set<int32_t> srcWfids;
    for (wfdiscList* e = dblFirst<15>(src); e != nullptr; e = e->next) srcWfids.insert(e->element->wfid);
    dropped |= drop_duplicates<16>(dest, src,
        [&](const wftag& r, std::string& k) {
            if (srcWfids.count(r.wfid) != 0) return false;
            k = key_of({text(r.tagname), num(c, r.tagid), num(d, r.wfid)});
            return true;
        },
        [](const wftag&, const wftag&) { return true; });
    return dropped;
}

template <int T>
int32_t source_top(DBlist src, int32_t (*get)(const typename std::remove_pointer_t<decltype(ListOf<T>::element)>&)) {
    int32_t top = 0;
    for (auto* e = dblFirst<T>(src); e != nullptr; e = e->next) top = std::max(top, get(*e->element));
    return top;
}

// Gives each source row of table T whose id (field id) a row of T in dest
// uses a new id above src_top and every id in dest (the smallest free one
// when that would not fit the tables' column), and the same to every
// holder of that id in dest: the rows of T, the field ref of the rows of
// table R and the tag ids of the wftag rows of tag name tag.
template <int T, int R, class Row, class RefRow>
void renumber_clashes(DBlist dest, DBlist src, int32_t src_top, int32_t Row::*id, int32_t RefRow::*ref,
                      const char* tag) {
    IdHolders h;
    for (auto* e = dblFirst<T>(dest); e != nullptr; e = e->next) {
        h.add(&(e->element->*id));
        h.user(e->element->*id);
    }
    for (auto* e = dblFirst<R>(dest); e != nullptr; e = e->next) h.add(&(e->element->*ref));
    for (wftagList* e = dblFirst<16>(dest); e != nullptr; e = e->next)
        if (std::strcmp(e->element->tagname, tag) == 0) h.add(&e->element->tagid);
    std::unordered_set<int32_t> incoming;
    for (auto* s = dblFirst<T>(src); s != nullptr; s = s->next) incoming.insert(s->element->*id);
    for (auto* s = dblFirst<T>(src); s != nullptr; s = s->next)
        if (h.in_use(s->element->*id))
            h.renumber(s->element->*id, nextFittingId(std::max(src_top, h.top), [&](int32_t v) {
                           return h.in_use(v) || incoming.count(v) != 0;
                       }));
}

// A waveform id of the source that the tables' column cannot hold (a CSS
// binary file may hold any) takes the next free one that fits, in every
// row of the source, so that memory holds the id the tables will.
void fit_wfids(Facts& facts, DBlist src) {
    std::vector<int32_t> too_large;
    std::unordered_set<int32_t> ids;
    int32_t top = 0;
    for (wfdiscList* s = dblFirst<15>(src); s != nullptr; s = s->next) {
        ids.insert(s->element->wfid);
        top = std::max(top, s->element->wfid);
        if (s->element->wfid > kLargestTableId) too_large.push_back(s->element->wfid);
    }
    if (too_large.empty()) return;
    facts.make_wfids();
    for (int32_t old : too_large) {
        if (ids.count(old) == 0) continue;  // a second row of the id, moved with the first
        const int32_t now = nextFittingId(std::max(top, facts.wfids.top), [&](int32_t id) {
            return facts.wfids.in_use(id) || ids.count(id) != 0;
        });
        dblReplaceWfid(src, old, now);
        ids.erase(old);
        ids.insert(now);
    }
}

// Every other id of the source that the tables' 8-digit columns cannot
// hold (a CSS binary file or a header may hold any) takes the next free
// one that fits, in every source row that holds it; remark lines past the
// column take the first free line of their comment. Nothing moves when
// every id fits, which a walk of the source alone tells.
template <int T, class Get, class Replace>
void fit_ids_of(DBlist dest, DBlist src, Get get, Replace replace) {
    std::vector<int32_t> too_large;
    for (auto* s = dblFirst<T>(src); s != nullptr; s = s->next)
        if (get(*s->element) > kLargestTableId) too_large.push_back(get(*s->element));
    if (too_large.empty()) return;
    std::unordered_set<int32_t> used;
    int32_t top = 0;
    for (DBlist tree : {dest, src})
        for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) {
            used.insert(get(*e->element));
            if (get(*e->element) <= kLargestTableId) top = std::max(top, get(*e->element));
        }
    for (int32_t old : too_large) {
        if (used.count(old) == 0) continue;  // a second row of the id, moved with the first
        const int32_t now = nextFittingId(top, [&](int32_t id) { return used.count(id) != 0; });
        replace(src, old, now);
        used.erase(old);
        used.insert(now);
        top = std::max(top, now);
    }
}

void fit_source_ids(DBlist dest, DBlist src) {
    fit_ids_of<4>(dest, src, [](const event& r) { return r.evid; }, dblReplaceEvid);
    fit_ids_of<8>(dest, src, [](const origin& r) { return r.evid; }, dblReplaceEvid);  // of no event row
    fit_ids_of<8>(dest, src, [](const origin& r) { return r.orid; }, [](DBlist t, int old, int now) {
        // Every origin of the id, not only the first, with its holders.
        for (originList* e = dblFirst<8>(t); e != nullptr; e = e->next)
            if (e->element->orid == old) dblReplaceOrid(t, old, now);
    });
    fit_ids_of<2>(dest, src, [](const arrival& r) { return r.arid; }, dblReplaceArid);
    fit_ids_of<15>(dest, src, [](const wfdisc& r) { return r.chanid; }, dblReplaceChanid);
    fit_ids_of<12>(dest, src, [](const sitechan& r) { return r.chanid; }, dblReplaceChanid);
    fit_ids_of<6>(dest, src, [](const instrument& r) { return r.inid; }, dblReplaceInid);
    // Comment ids: of the remarks and of every row that names one.
    std::vector<int32_t*> wide_commids;
    each_commid(src, [&](int32_t* c) {
        if (*c > kLargestTableId) wide_commids.push_back(c);
    });
    if (!wide_commids.empty()) {
        std::unordered_set<int32_t> used;
        int32_t top = 0;
        for (DBlist tree : {dest, src})
            each_commid(tree, [&](int32_t* c) {
                used.insert(*c);
                if (*c <= kLargestTableId) top = std::max(top, *c);
            });
        std::unordered_map<int32_t, int32_t> moved;
        for (int32_t* c : wide_commids) {
            auto [it, fresh] = moved.try_emplace(*c, 0);
            if (fresh) {
                it->second = nextFittingId(top, [&](int32_t v) { return used.count(v) != 0; });
                used.insert(it->second);
                top = std::max(top, it->second);
            }
            *c = it->second;
        }
    }
    // Remark lines past the column.
    std::unordered_map<int32_t, std::unordered_set<int32_t>> lines;
    bool wide = false;
    for (remarkList* r = dblFirst<9>(src); r != nullptr; r = r->next) {
        lines[r->element->commid].insert(r->element->lineno);
        wide |= r->element->lineno > kLargestTableId;
    }
    if (!wide) return;
    for (remarkList* r = dblFirst<9>(src); r != nullptr; r = r->next) {
        if (r->element->lineno <= kLargestTableId) continue;
        auto& used = lines[r->element->commid];
        const int32_t now = nextFittingId(kLargestTableId, [&](int32_t v) { return used.count(v) != 0; });
        used.insert(now);
        r->element->lineno = now;
    }
}

void merge_wfids(Facts& facts, DBlist src) {
    if (dblFirst<15>(src) == nullptr) return;
    fit_wfids(facts, src);
    if (!facts.wfids_made && g_runs == 0) {
        // A source whose waveform ids no waveform of dest uses moves
        // nothing (only such a clash starts a renumbering): then a look at
        // dest's waveforms is enough, without gathering the holders of
        // every table.
        std::unordered_set<int32_t> incoming;
        for (wfdiscList* s = dblFirst<15>(src); s != nullptr; s = s->next) incoming.insert(s->element->wfid);
        bool clash = false;
        for (wfdiscList* e = dblFirst<15>(facts.dest); e != nullptr && !clash; e = e->next)
            clash = incoming.count(e->element->wfid) != 0;
        if (!clash) return;
    }
    facts.make_wfids();
    IdHolders& h = facts.wfids;
    int32_t src_top = source_top<15>(src, [](const wfdisc& r) { return r.wfid; });
    std::unordered_set<int32_t> incoming;
    for (wfdiscList* s = dblFirst<15>(src); s != nullptr; s = s->next) incoming.insert(s->element->wfid);
    for (wfdiscList* s = dblFirst<15>(src); s != nullptr; s = s->next)
        if (h.in_use(s->element->wfid)) {
            const int32_t now = nextFittingId(std::max(src_top, h.top), [&](int32_t id) {
                return h.in_use(id) || incoming.count(id) != 0;
            });
            h.renumber(s->element->wfid, now);
        }
}

// Two rows of one id read under TRUST stand for one object only when they
// agree: an origin at the same place and time (same_origin), of the same
// event. A row of the workset that differs keeps its place under an id of
// its own, and a warning names it.

// Whether an origin of dest and one of the source belong to one event: the
// source's event took dest's in the search for copies, or the two events
// are one by the rule that replaces an event (the same id, name and
// preferred origin), or neither origin has an event row. Two events may
// lie at one place and time: an origin replaced across them would leave
// dest's event preferring the other's origin.
class OneEvent {
public:
    OneEvent(DBlist dest, DBlist src, const std::vector<IdMove>& moves) {
        for (const IdMove& m : moves)
            for (originList* o : m.origins) joined_.emplace(o, m.id);
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next) dest_.try_emplace(e->element->evid, e);
        for (eventList* e = dblFirst<4>(src); e != nullptr; e = e->next) src_.try_emplace(e->element->evid, e);
    }
    // The event id dest's origin stands under once the ids are merged.
    int32_t evid_of(const originList* d) const {
        auto j = joined_.find(d);
        return j != joined_.end() ? j->second : d->element->evid;
    }
    bool operator()(const originList* d, const origin& s) const {
        if (joined_.count(d) != 0) return evid_of(d) == s.evid;
        if (d->element->evid != s.evid) return false;
        auto a = dest_.find(s.evid);
        auto b = src_.find(s.evid);
        if (a == dest_.end() || b == src_.end()) return a == dest_.end() && b == src_.end();
        const event& x = *a->second->element;
        const event& y = *b->second->element;
        return std::strcmp(x.evname, y.evname) == 0 && x.prefor == y.prefor;
    }

private:
    std::unordered_map<const originList*, int32_t> joined_;
    std::unordered_map<int32_t, eventList*> dest_, src_;  // the first of each evid
};


// True when an origin of dest was replaced. With replace, an origin of
// dest goes for the source's of its id only when the two agree; one that
// differs takes a new id, as every clashing one does without replace.
bool merge_orids(DBlist dest, DBlist src, int replace, const std::vector<IdMove>& moves) {
    if (dblFirst<8>(src) == nullptr) return false;  // no origin comes
    bool dropped = false;
    std::unordered_map<int32_t, std::deque<originList*>> origins;
    int32_t top = 0;
    for (originList* e = dblFirst<8>(dest); e != nullptr; e = e->next) {
        origins[e->element->orid].push_back(e);
        top = std::max(top, e->element->orid);
    }
    int32_t src_top = source_top<8>(src, [](const origin& r) { return r.orid; });
    std::unordered_set<int32_t> src_orids;
    for (originList* e = dblFirst<8>(src); e != nullptr; e = e->next) src_orids.insert(e->element->orid);
    std::unordered_map<int32_t, std::vector<int32_t*>> assocs;
    std::unordered_map<int32_t, std::deque<int32_t*>> origerrs;
    std::unordered_map<int32_t, std::deque<eventList*>> prefors;
    bool holders_made = false;
    auto make_holders = [&]() {
        if (holders_made) return;
        for (assocList* e = dblFirst<3>(dest); e != nullptr; e = e->next) assocs[e->element->orid].push_back(&e->element->orid);
        for (origerrList* e = dblFirst<7>(dest); e != nullptr; e = e->next)
            origerrs[e->element->orid].push_back(&e->element->orid);
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next) prefors[e->element->prefor].push_back(e);
        holders_made = true;
    };
    // The first holder in a queue takes the new id and joins that id's queue.
    auto move_first = [](std::unordered_map<int32_t, std::deque<int32_t*>>& q, int32_t old, int32_t now) {
        auto it = q.find(old);
        if (it == q.end() || it->second.empty()) return;
        int32_t* f = it->second.front();
        it->second.pop_front();
        *f = now;
        q[now].push_back(f);
    };
    // The origin's own event, when it prefers the origin, else the first
    // event that does, follows it to its new id.
    auto move_prefor = [&](int32_t old, int32_t now, int32_t evid) {
        auto it = prefors.find(old);
        if (it == prefors.end() || it->second.empty()) return;
        auto& q = it->second;
        auto own = std::find_if(q.begin(), q.end(), [&](const eventList* e) { return e->element->evid == evid; });
        if (own == q.end()) own = q.begin();
        eventList* e = *own;
        q.erase(own);
        e->element->prefor = now;
        prefors[now].push_back(e);
    };
    std::unique_ptr<OneEvent> one_event;
    for (originList* s = dblFirst<8>(src); s != nullptr; s = s->next) {
        int32_t id = s->element->orid;
        auto it = origins.find(id);
        if (it == origins.end() || it->second.empty()) continue;
        originList* first = it->second.front();
        it->second.pop_front();
        if (one_event == nullptr) one_event = std::make_unique<OneEvent>(dest, src, moves);
        if (replace != 0 && same_origin(*first->element, *s->element) && (*one_event)(first, *s->element)) {
            dblDeleteTableInstance(dbl_LIST_ORIGIN, dest, first);
            dropped = true;
            continue;
        }
        make_holders();
        const int32_t now = nextFittingId(std::max(src_top, top), [&](int32_t v) {
            auto o = origins.find(v);
            return (o != origins.end() && !o->second.empty()) || src_orids.count(v) != 0;
        });
        auto a = assocs.find(id);
        if (a != assocs.end()) {
            std::vector<int32_t*> moved = std::move(a->second);
            assocs.erase(a);
            for (int32_t* f : moved) *f = now;
            auto& into = assocs[now];
            into.insert(into.end(), moved.begin(), moved.end());
        }
        move_first(origerrs, id, now);
        first->element->orid = now;
        origins[now].push_back(first);
        move_prefor(id, now, one_event->evid_of(first));
        top = std::max(top, now);
        if (replace != 0) {
            dblWarnRenumbered("origin", id, now);
            dropped = true;  // the rows of dest changed
        }
    }
    return dropped;
}

// True when an event of dest was replaced or renumbered. With replace, an
// event of dest goes for the source's of its id only when the two agree
// (the same name and preferred origin); one that differs takes a new id,
// as every clashing one does without replace.
bool merge_evids(DBlist dest, DBlist src, int replace) {
    if (dblFirst<4>(src) == nullptr) return false;  // no event comes
    bool changed = false;
    int32_t src_top = source_top<4>(src, [](const event& r) { return r.evid; });
    if (replace != 0) {
        std::unordered_map<int32_t, std::deque<eventList*>> events;
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next) events[e->element->evid].push_back(e);
        std::vector<int32_t> apart;
        for (eventList* s = dblFirst<4>(src); s != nullptr; s = s->next) {
            auto it = events.find(s->element->evid);
            if (it == events.end() || it->second.empty()) continue;
            eventList* first = it->second.front();
            if (std::strcmp(first->element->evname, s->element->evname) != 0 ||
                first->element->prefor != s->element->prefor) {
                apart.push_back(s->element->evid);
                continue;
            }
            it->second.pop_front();
            dblDeleteTableInstance(dbl_LIST_EVENT, dest, first);
            changed = true;
        }
        if (apart.empty()) return changed;
        // The events that differ keep theirs under new ids.
        std::unordered_map<int32_t, eventList*> by_id;
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next) by_id.try_emplace(e->element->evid, e);
        renumber_clashes<4, 8>(dest, src, src_top, &event::evid, &origin::evid, "evid");
        for (int32_t id : apart) {
            auto e = by_id.find(id);
            if (e != by_id.end() && e->second->element->evid != id) dblWarnRenumbered("event", id, e->second->element->evid);
        }
        return true;
    }
    renumber_clashes<4, 8>(dest, src, src_top, &event::evid, &origin::evid, "evid");
    return false;
}

void merge_arids(DBlist dest, DBlist src) {
    if (dblFirst<2>(src) == nullptr) return;  // no arrival comes
    int32_t src_top = source_top<2>(src, [](const arrival& r) { return r.arid; });
    renumber_clashes<2, 3>(dest, src, src_top, &arrival::arid, &assoc::arid, "arid");
}

// An assoc row of dest that moved to a source arrival or origin joins the
// arrival and the origin another row joins already (the source's own,
// say): it is that row's copy and goes.
void drop_doubled_assocs(DBlist dest, DBlist src, const std::vector<assocList*>& moved) {
    if (moved.empty()) return;
    auto key = [](const assoc& a) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(a.arid)) << 32) | static_cast<uint32_t>(a.orid);
    };
    const std::unordered_set<const assocList*> movers(moved.begin(), moved.end());
    std::unordered_set<uint64_t> held;
    for (assocList* a = dblFirst<3>(src); a != nullptr; a = a->next) held.insert(key(*a->element));
    for (assocList* a = dblFirst<3>(dest); a != nullptr; a = a->next)
        if (movers.count(a) == 0) held.insert(key(*a->element));
    std::unordered_set<const assocList*> seen;
    for (assocList* a : moved)
        if (seen.insert(a).second && !held.insert(key(*a->element)).second)
            dblDeleteTableInstance(dbl_LIST_ASSOC, dest, a);
}

// Step 8: hangs each of the source's lists after the destination's.
void append_lists(DBtree* dest, DBtree* src) {
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            auto* shead = static_cast<ListOf<T>*>(src->first[T]);
            if (shead == nullptr) return;
            auto* dtail = static_cast<ListOf<T>*>(dest->last[T]);
            if (dtail == nullptr) {
                dest->first[T] = shead;
            } else {
                dtail->next = shead;
                shead->prev = dtail;
            }
            dest->last[T] = src->last[T];
            src->first[T] = src->last[T] = nullptr;
        });
    }
}

}  // namespace

void dblWarnRenumbered(const char* table, int32_t old, int32_t now) {
    setmsg("WARNING", 1399);
    apcmsg(std::string(table) + " " + std::to_string(old) + " now " + std::to_string(now));
    outmsg();
    clrmsg();
}

DBlist dblMergeTrees(DBlist tree, DBlist tree2, int replace) {
    if (tree2 == nullptr) {
        if (tree == nullptr) dblSetError(1, "ERROR: Both tree and tree2 are empty in dblMergeTrees");
        return tree;
    }
    fit_source_ids(tree, tree2);
    if (tree == nullptr) return tree2;

    dblDestroyUserDataStruc(tree);
    as_tree(tree)->userData = as_tree(tree2)->userData;
    as_tree(tree2)->userData = nullptr;

    // The facts kept by the run of merges when they are of this tree.
    std::unique_ptr<Facts> facts;
    if (g_runs > 0 && g_kept != nullptr && g_kept->dest == tree) facts = std::move(g_kept);
    else facts = std::make_unique<Facts>(tree);
    g_kept.reset();

    std::vector<IdMove> moves;
    Incoming incoming;
    merge_commids(*facts, tree2);
    merge_stations(*facts, incoming, tree2);
    merge_channels(*facts, incoming, tree2);
    merge_chanids(*facts, tree2);
    merge_affiliations(*facts, incoming, tree2);
    if (remove_duplicates(tree, tree2, moves)) facts->changed = true;
    merge_wfids(*facts, tree2);
    if (merge_orids(tree, tree2, replace, moves)) facts->changed = true;
    if (merge_evids(tree, tree2, replace)) facts->changed = true;
    merge_arids(tree, tree2);
    if (!moves.empty()) {
        // Rows the later steps deleted as copies or replaced are passed by.
        std::unordered_set<const void*> live;
        for (originList* o = dblFirst<8>(tree); o != nullptr; o = o->next) live.insert(o);
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next) live.insert(a);
        for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) live.insert(t);
        std::vector<assocList*> moved;
        for (const IdMove& m : moves) {
            for (wftagList* t : m.tags)
                if (live.count(t) != 0) t->element->tagid = m.id;
            for (originList* o : m.origins)
                if (live.count(o) != 0) o->element->evid = m.id;
            for (assocList* a : m.assocs)
                if (live.count(a) != 0) {
                    a->element->arid = m.id;
                    moved.push_back(a);
                }
            for (assocList* a : m.associated)
                if (live.count(a) != 0) {
                    a->element->orid = m.id;
                    moved.push_back(a);
                }
        }
        drop_doubled_assocs(tree, tree2, moved);
    }
    if (g_runs > 0 && !facts->changed) {
        facts->take_in(tree2, incoming);
        g_kept = std::move(facts);
    }
    append_lists(as_tree(tree), as_tree(tree2));
    return tree;
}

MergeRun::MergeRun() { ++g_runs; }

MergeRun::~MergeRun() {
    if (--g_runs == 0) g_kept.reset();
}

MergeAside::MergeAside() : runs_(g_runs), kept_(g_kept.release()) { g_runs = 0; }

MergeAside::~MergeAside() {
    g_kept.reset(static_cast<Facts*>(kept_));
    g_runs = runs_;
}

}  // namespace keb
