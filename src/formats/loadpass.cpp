#include "formats/loadpass.h"

namespace keb {
namespace loading {

bool g_pass_open = false;
PassIndex* g_index = nullptr;

void drop_index() {
    delete g_index;
    g_index = nullptr;
}

// The index of the tree during a pass (built when first needed), or null.
PassIndex* pass_index(DBlist tree) {
    if (!g_pass_open) return nullptr;
    if (g_index != nullptr && g_index->tree == tree) return g_index;
    drop_index();
    auto* x = new PassIndex();
    x->tree = tree;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) x->tags[t->element->wfid].push_back(t);
    for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next) {
        x->arrivals[a->element->arid].push_back(a);
        x->position[a] = x->next_position++;
        x->top_arid = std::max(x->top_arid, a->element->arid);
    }
    for (kebdataList* k = dblFirst<17>(tree); k != nullptr; k = k->next) x->kebdata.emplace(k->element->wfid, k);
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
        x->wfdiscs.push_back(w);
        x->count_wfid(w->element->wfid, 1);
    }
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next) x->note_remark(r);
    g_index = x;
    return x;
}

// The ids a wfdisc row takes, as dblWfidInUse and dblNextAvailableWfid
// give them, from the index during a pass. Past the largest id the
// tables hold, those routines search for a gap: they are asked then.
bool wfid_in_use(DBlist tree, int32_t wfid) {
    if (PassIndex* x = pass_index(tree)) return x->wfids.count(wfid) != 0;
    return dblWfidInUse(tree, wfid) != 0;
}

int32_t next_wfid(DBlist tree) {
    PassIndex* x = pass_index(tree);
    if (x == nullptr) return dblNextAvailableWfid(tree);
    if (!x->top_wfid_known) {
        x->top_wfid = 0;
        for (const auto& [id, rows] : x->wfids) x->top_wfid = std::max(x->top_wfid, id);
        x->top_wfid_known = true;
    }
    return x->top_wfid < kLargestTableId ? x->top_wfid + 1 : dblNextAvailableWfid(tree);
}

// Gives the rows of waveform id `old` the id `now` (dblReplaceWfid), and
// the index the same change: the tags and the kebdata row of `old` become
// those of `now`, unless rows of `now` were there already, whose order
// among them only a new index finds.
void replace_wfid(DBlist tree, int32_t old, int32_t now) {
    dblReplaceWfid(tree, old, now);
    PassIndex* x = g_pass_open ? g_index : nullptr;
    if (x == nullptr || x->tree != tree || old == now) return;
    auto tags = x->tags.find(now);
    if ((tags != x->tags.end() && !tags->second.empty()) || x->kebdata.count(now) != 0) {
        drop_index();
        pass_index(tree);
        return;
    }
    if (auto t = x->tags.find(old); t != x->tags.end()) {
        auto moved = std::move(t->second);
        x->tags.erase(t);
        x->tags[now] = std::move(moved);
    }
    if (auto k = x->kebdata.find(old); k != x->kebdata.end()) {
        kebdataList* first = k->second;
        x->kebdata.erase(k);
        x->kebdata.emplace(now, first);
    }
    if (auto w = x->wfids.find(old); w != x->wfids.end()) {
        const int rows = w->second;
        for (int k = 0; k < rows; ++k) {
            x->count_wfid(old, -1);
            x->count_wfid(now, 1);
        }
    }
}

// A line of a row's comment, placed from the index during a pass.
remarkList* add_comment(DBlist tree, int table, DBelement e, int32_t commid, const char* text) {
    PassIndex* x = pass_index(tree);
    if (x == nullptr) {
        dblAddComment(tree, table, e, text);
        return nullptr;
    }
    auto it = x->comment_next.find(commid);
    const int next = it != x->comment_next.end() ? it->second : -1;
    remarkList* r = dblAddCommentAt(tree, table, e, text, next, x->top_commid);
    if (r != nullptr) x->note_remark(r);
    return r;
}
void add_comment(DBlist tree, wfdiscList* e, const char* text) {
    add_comment(tree, dbl_LIST_WFDISC, e, e->element->commid, text);
}

wfdiscList* wfdisc_at(DBlist tree, int index) {
    if (index < 0) return nullptr;
    if (PassIndex* x = pass_index(tree))
        return static_cast<std::size_t>(index) < x->wfdiscs.size() ? x->wfdiscs[static_cast<std::size_t>(index)] : nullptr;
    int k = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next, ++k)
        if (k == index) return w;
    return nullptr;
}

bool tag_joins(const wftag& t, const char* name, int32_t id, int32_t wfid) {
    return std::strcmp(t.tagname, name) == 0 && t.tagid == id && t.wfid == wfid;
}

wftagList* first_tag(DBlist tree, int32_t wfid, const char* name) {
    if (PassIndex* x = pass_index(tree)) {
        auto it = x->tags.find(wfid);
        if (it == x->tags.end()) return nullptr;
        for (wftagList* t : it->second)
            if (std::strcmp(t->element->tagname, name) == 0) return t;
        return nullptr;
    }
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && std::strcmp(t->element->tagname, name) == 0) return t;
    return nullptr;
}

void add_tag(DBlist tree, const char* name, int32_t id, const wfdisc& w) {
    PassIndex* x = pass_index(tree);  // built before the row is added
    auto* t = add<16>(tree);
    set(t->element->tagname, name);
    t->element->tagid = id;
    t->element->wfid = w.wfid;
    set(t->element->lddate, w.lddate);
    if (x != nullptr) x->tags[w.wfid].push_back(t);
}

void delete_tag(DBlist tree, wftagList* t) {
    if (PassIndex* x = pass_index(tree)) erase_from(x->tags[t->element->wfid], t);
    dblDeleteTableInstance(dbl_LIST_WFTAG, tree, t);
}

int32_t jdate_of(double epoch) {
    int y, m, d, hh, mm;
    float s;
    tmDecodeEpochTime(epoch, &y, &m, &d, &hh, &mm, &s);
    // A year far outside any calendar (a damaged header) has no jdate.
    const int64_t jdate = int64_t{y} * 1000 + yrday(m, d, isleap(y));
    return jdate < INT32_MIN || jdate > INT32_MAX ? -1 : static_cast<int32_t>(jdate);
}

// ---- Station rows by name during a pass --------------------------------
// The rows of a name, in row order: those the walks below would test. A
// text compared with CSSstrcmp is keyed with its two null forms as one.
// Rows the loader adds are noted as they come; while move_station or
// move_channel renames and copies rows, the walks are used, and after it
// the rows are indexed again only once the walks since have cost about as
// much as indexing them (kStationWalks look-ups), so that files that each
// rename rows cost no more than the walks alone.

constexpr int kStationWalks = 16;

bool g_stations_changing = false;

std::string css_key(const char* s) { return std::strcmp(s, "-12345") == 0 ? std::string("-") : std::string(s); }
std::string sitechan_key(const char* sta, const char* chan) { return std::string(sta) + '\x1f' + chan; }
std::string affiliation_key(const char* sta, const char* net) { return css_key(sta) + '\x1f' + css_key(net); }

PassIndex* station_index(DBlist tree) {
    if (g_stations_changing) return nullptr;
    PassIndex* x = pass_index(tree);
    if (x == nullptr || x->stations) return x;
    if (x->stations_dropped && ++x->station_walks < kStationWalks) return nullptr;
    for (siteList* r = dblFirst<11>(tree); r != nullptr; r = r->next) x->sites[css_key(r->element->sta)].push_back(r);
    for (sitechanList* r = dblFirst<12>(tree); r != nullptr; r = r->next)
        x->sitechans[sitechan_key(r->element->sta, r->element->chan)].push_back(r);
    for (affiliationList* r = dblFirst<1>(tree); r != nullptr; r = r->next)
        x->affiliations[affiliation_key(r->element->sta, r->element->net)].push_back(r);
    x->stations = true;
    return x;
}

// The index of the station rows, if it is kept, for a row just added.
PassIndex* stations_kept(DBlist tree) {
    PassIndex* x = g_pass_open && !g_stations_changing ? g_index : nullptr;
    return x != nullptr && x->tree == tree && x->stations ? x : nullptr;
}
void note_site(DBlist tree, siteList* r) {
    if (PassIndex* x = stations_kept(tree)) x->sites[css_key(r->element->sta)].push_back(r);
}
void note_sitechan(DBlist tree, sitechanList* r) {
    if (PassIndex* x = stations_kept(tree)) x->sitechans[sitechan_key(r->element->sta, r->element->chan)].push_back(r);
}
void note_affiliation(DBlist tree, affiliationList* r) {
    if (PassIndex* x = stations_kept(tree))
        x->affiliations[affiliation_key(r->element->sta, r->element->net)].push_back(r);
}

template <class L>
const std::vector<L*>* rows_named(const std::unordered_map<std::string, std::vector<L*>>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The first row of table T that `match` takes: among the rows the pass's
// index holds under `key` (the member `rows` of the index) while there is
// an index, else by a walk of the table.
template <int T, class L, class Match>
L* first_row(DBlist tree, std::unordered_map<std::string, std::vector<L*>> PassIndex::*rows, const std::string& key,
             Match match) {
    if (PassIndex* x = station_index(tree)) {
        if (const auto* named = rows_named(x->*rows, key))
            for (L* r : *named)
                if (match(r)) return r;
        return nullptr;
    }
    for (L* r = dblFirst<T>(tree); r != nullptr; r = r->next)
        if (match(r)) return r;
    return nullptr;
}

// Station names compare as the 6 characters a site, sitechan or
// affiliation row holds (a wfdisc row holds 7).
siteList* find_site(DBlist tree, const char* sta, int32_t jdate) {
    const std::string name = cut(sta, 6);
    auto match = [&](const siteList* s) {
        return CSSstrcmp(s->element->sta, name.c_str()) == 0 && in_window(s->element->ondate, s->element->offdate, jdate);
    };
    return first_row<11>(tree, &PassIndex::sites, css_key(name.c_str()), match);
}

sitechanList* find_sitechan(DBlist tree, const char* sta, const char* chan, int32_t jdate) {
    if (!StrDefined(sta) || !StrDefined(chan)) return nullptr;
    const std::string name = cut(sta, 6);
    auto match = [&](const sitechanList* c) {
        return std::strcmp(c->element->sta, name.c_str()) == 0 && std::strcmp(c->element->chan, chan) == 0 &&
               in_window(c->element->ondate, c->element->offdate, jdate);
    };
    return first_row<12>(tree, &PassIndex::sitechans, sitechan_key(name.c_str(), chan), match);
}

// Every sitechan row of a channel, in row order.
std::vector<sitechanList*> sitechans_of(DBlist tree, const char* sta, const char* chan) {
    std::vector<sitechanList*> out;
    if (!StrDefined(sta) || !StrDefined(chan)) return out;
    const std::string name = cut(sta, 6);
    if (PassIndex* x = station_index(tree)) {
        if (const auto* rows = rows_named(x->sitechans, sitechan_key(name.c_str(), chan))) out = *rows;
        return out;
    }
    for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
        if (std::strcmp(c->element->sta, name.c_str()) == 0 && std::strcmp(c->element->chan, chan) == 0) out.push_back(c);
    return out;
}

// The channel ids of the tree: kept through a pass until station rows are
// renamed, made by a walk for a load alone.
ChannelIds& channel_ids(DBlist tree) {
    static ChannelIds alone;
    if (PassIndex* x = pass_index(tree); x != nullptr && !g_stations_changing) {
        if (x->chanids == nullptr) {
            x->chanids = std::make_unique<ChannelIds>();
            x->chanids->walk(tree);
        }
        return *x->chanids;
    }
    alone = ChannelIds();
    alone.walk(tree);
    return alone;
}

affiliationList* find_affiliation(DBlist tree, const char* sta, const char* net) {
    const std::string name = cut(sta, 6);
    // A header's network comes blank-padded; the row holds it without the blanks.
    std::string network(net);
    network.erase(network.find_last_not_of(' ') + 1);
    auto match = [&](const affiliationList* a) {
        return CSSstrcmp(a->element->sta, name.c_str()) == 0 && CSSstrcmp(a->element->net, network.c_str()) == 0;
    };
    return first_row<1>(tree, &PassIndex::affiliations, affiliation_key(name.c_str(), network.c_str()), match);
}

StationsChanging::StationsChanging(DBlist t) : tree(t) { g_stations_changing = true; }

StationsChanging::~StationsChanging() {
    g_stations_changing = false;
    if (g_index != nullptr && g_index->tree == tree) {
        g_index->stations = false;
        g_index->stations_dropped = true;
        g_index->station_walks = 0;
        g_index->sites.clear();
        g_index->sitechans.clear();
        g_index->affiliations.clear();
        g_index->chanids.reset();
    }
}

}  // namespace loading
}  // namespace keb
