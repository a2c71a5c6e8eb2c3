// A trace of trace memory into the CSS rows of a workset: the wfdisc row
// with its samples, the kebdata row, the station rows, and the event,
// origin and pick rows.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/kebtrace.h"
#include "formats/pickprefs.h"
#include "runtime/blockmem.h"
#include "workset/css_null.h"
#include "workset/css_strcmp.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/rowvisitors.h"
#include "workset/stationnames.h"
#include "workset/kvi.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset/worksets.h"

namespace keb {

namespace {

constexpr float kUndef = -12345.0f;

template <int T>
ListOf<T>* add(DBlist tree) {
    return static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
}

// Stores a text in a row field, cut to the field's width.
template <std::size_t N>
void set(char (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
template <std::size_t N>
void css_set(char (&field)[N], const std::string& text) {
    CSSstrcpy(field, N, text.c_str());
}

std::string today() { return tmListEpochTime(tmGetEpochTime(), 18); }

// A header text up to its NUL (at most `width` characters).
std::string text(const char* field, std::size_t width = 8) { return std::string(field, strnlen(field, width)); }
std::string event_name(const KEBheader* h) { return getkevnm(h->kstnm); }

// Removes trailing blanks of a text field (the first character stays).
void deblank(char* field, std::size_t width) {
    std::size_t n = strnlen(field, width);
    while (n > 1 && field[n - 1] == ' ') field[--n] = '\0';
}

void deblank_header(KEBheader* h) {
    char* slots[] = {h->kstnm, h->khole, h->ko, h->ka, h->kt0, h->kt1, h->kt2, h->kt3, h->kt4, h->kt5, h->kt6,
                     h->kt7,   h->kt8,   h->kt9, h->kf, h->kuser0, h->kuser1, h->kuser2, h->kcmpnm, h->knetwk,
                     h->kdatrd, h->kinst};
    for (char* s : slots) deblank(s, 8);
    deblank(h->kstnm + 9, KEVNMLEN);  // the event name
}

// Names cut to a row field's width, so that a long KSTNM compares equal to
// the name the row could hold.
std::string cut(const std::string& s, std::size_t width) { return s.substr(0, width); }

// ---- A mirroring pass ---------------------------------------------------
// While the bridge mirrors all of memory in one pass, nothing but this
// loader changes the tree, so the rows it looks up again and again are
// indexed once for the pass: tags by waveform, arrivals by arid with their
// row positions, kebdata rows by waveform, wfdisc rows by position, the
// largest arid, the wfids of the wfdisc rows, the channel ids, and where
// the next line of each comment goes. Every row the loader makes, changes
// or deletes updates them, each to exactly what a walk of the rows would
// find now, so that a file's cost does not grow with the rows before it.

// The names the waveform rows stand for. A station's name in the tables
// is its own (cut to the 6 characters a site row holds) unless another
// station, of another network or place, holds that name already: then it
// takes a name made for the tables, which no row and no file in memory
// holds, shared by every channel of the same own name, network and place.
// Its waveform rows keep the own name and network in a remark, so that a
// file rebuilt from them (or read back from the tables written) has its
// own name again. Channels alike, for another orientation or another
// location code of a channel; the location code, which the flat tables
// hold no column for, is kept in a remark of its own.
struct NameBook {
    // Each table station's own name and network (name '\x1f' network).
    std::unordered_map<std::string, std::string> owner;
    // The table stations of each own name and network, in the order made.
    std::unordered_map<std::string, std::vector<std::string>> stations_of;
    // Each table channel's own name and location code (station '\x1f'
    // channel; see OwnNames::channelKey).
    std::unordered_map<std::string, std::string> chan_owner;
    // The table channels of a station for each own channel name and location code.
    std::unordered_map<std::string, std::vector<std::string>> channels_of;
    // Station names no made name may take: every row's and every file's.
    std::unordered_set<std::string> taken;
    std::unordered_set<std::string> tree_names;  // the rows' alone
    // Station and channel pairs of the rows (station '\x1f' channel).
    std::unordered_set<std::string> chans_taken;
    std::unordered_set<std::string> memory_stations, memory_channels;

    static std::string pair(const std::string& a, const std::string& b) { return a + '\x1f' + b; }
    void note_station(const std::string& table, const std::string& own) {
        // A name its only waveform keeps under another own name changes hands.
        if (auto it = owner.find(table); it != owner.end() && it->second != own) {
            auto& was = stations_of[it->second];
            was.erase(std::remove(was.begin(), was.end(), table), was.end());
        }
        owner[table] = own;
        auto& v = stations_of[own];
        if (std::find(v.begin(), v.end(), table) == v.end()) v.push_back(table);
        taken.insert(table);
        tree_names.insert(table);
    }
    void note_channel(const std::string& sta, const std::string& table, const std::string& own) {
        if (auto it = chan_owner.find(pair(sta, table)); it != chan_owner.end() && it->second != own) {
            auto& was = channels_of[pair(sta, it->second)];
            was.erase(std::remove(was.begin(), was.end(), table), was.end());
        }
        chan_owner[pair(sta, table)] = own;
        auto& v = channels_of[pair(sta, own)];
        if (std::find(v.begin(), v.end(), table) == v.end()) v.push_back(table);
        chans_taken.insert(pair(sta, table));
    }
};

// The channel ids of a tree. A channel (a station and channel name of the
// tables) has one chanid, held by its sitechan and sensor rows and by
// every wfdisc and arrival row of it, and no other channel holds it: a
// join on chanid finds the channel's rows. The id of a channel is the
// first its rows hold that no channel before it took (sitechan rows
// first, then wfdisc, arrival and sensor rows, each in row order).
struct ChannelIds {
    std::unordered_map<std::string, int32_t> of_channel;
    std::unordered_map<int32_t, std::string> channel_of;
    int32_t top = 0;  // the largest chanid of any row, at least 0

    static std::string key(const char* sta, const char* chan) { return cut(sta, 6) + '\x1f' + chan; }
    void note(const std::string& channel, int32_t id) {
        top = std::max(top, id);
        if (id <= 0) return;
        auto [it, fresh] = channel_of.try_emplace(id, channel);
        if (!fresh && it->second != channel) return;  // another channel's id
        of_channel.try_emplace(channel, id);
    }
    void walk(DBlist tree) {
        forEachChannelRow(tree, [&](const char* sta, const char* chan, std::size_t, int32_t chanid) {
            note(key(sta, chan), chanid);
        });
    }
    // The id of the channel that wfdisc row w now names: the channel's own,
    // else the row's when no other channel holds it, else a new one.
    int32_t of(const wfdisc& w) {
        const std::string channel = key(w.sta, w.chan);
        if (auto it = of_channel.find(channel); it != of_channel.end()) return it->second;
        int32_t id = w.chanid;
        if (id <= 0 || (channel_of.count(id) != 0 && channel_of[id] != channel)) {
            id = top < INT32_MAX ? top + 1 : 1;
            while (channel_of.count(id) != 0) ++id;  // past the largest int: the first free one
        }
        note(channel, id);
        return id;
    }
};

struct PassIndex {
    DBlist tree = nullptr;
    std::unordered_map<int32_t, std::vector<wftagList*>> tags;  // by wfid, row order
    std::unordered_map<int32_t, std::vector<arrivalList*>> arrivals;  // by arid, row order
    std::unordered_map<const arrivalList*, std::size_t> position;  // of each arrival
    std::size_t next_position = 0;
    std::unordered_map<int32_t, kebdataList*> kebdata;  // the first of each wfid
    std::vector<wfdiscList*> wfdiscs;
    int32_t top_arid = 0;
    std::unordered_map<int32_t, int> wfids;  // wfdisc rows of each wfid
    int32_t top_wfid = 0;  // the largest wfid of a wfdisc row, at least 0
    bool top_wfid_known = true;  // false once the row that held it changed
    // The channel ids (made when first needed, see channel_ids).
    std::unique_ptr<ChannelIds> chanids;
    // For each commid, the line its next remark takes, or -1 (see
    // dblCommentNextLine); commids without remarks are absent (-1).
    std::unordered_map<int32_t, int> comment_next;
    int32_t top_commid = 0;  // the largest commid of a remark, at least 0
    // The site, sitechan and affiliation rows by name, in row order (made
    // when first needed, see station_index).
    bool stations = false;
    bool stations_dropped = false;  // since station rows were renamed
    int station_walks = 0;  // look-ups by walk since then
    std::unordered_map<std::string, std::vector<siteList*>> sites;
    std::unordered_map<std::string, std::vector<sitechanList*>> sitechans;
    std::unordered_map<std::string, std::vector<affiliationList*>> affiliations;
    // The remark rows of each commid, in row order.
    std::unordered_map<int32_t, std::vector<remarkList*>> remarks;

    // A wfdisc row of waveform id `id` came (n = 1) or went (n = -1).
    void count_wfid(int32_t id, int n) {
        int& rows = wfids[id];
        rows += n;
        if (n > 0) top_wfid = std::max(top_wfid, id);
        if (rows == 0) {
            wfids.erase(id);
            if (id == top_wfid && id > 0) top_wfid_known = false;
        }
    }
    // A remark of comment `commid` at line `lineno` added after every other
    // one: the step a walk of the remarks takes at its last row.
    void note_remark(remarkList* r) {
        remarks[r->element->commid].push_back(r);
        note_remark(r->element->commid, r->element->lineno);
    }
    void note_remark(int32_t commid, int lineno) {
        int& next = comment_next.try_emplace(commid, -1).first->second;
        if (lineno >= next) next = lineno + 1;
        top_commid = std::max(top_commid, commid);
    }
};

bool g_pass_open = false;
PassIndex* g_index = nullptr;

void drop_index() {
    delete g_index;
    g_index = nullptr;
}
void drop_book();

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
        std::vector<wftagList*> moved = std::move(t->second);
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

// The remark rows of a comment, in row order.
std::vector<remarkList*> remarks_of(DBlist tree, int32_t commid) {
    if (commid < 0) return {};
    if (PassIndex* x = pass_index(tree)) {
        auto it = x->remarks.find(commid);
        return it == x->remarks.end() ? std::vector<remarkList*>{} : it->second;
    }
    std::vector<remarkList*> rows;
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next)
        if (r->element->commid == commid) rows.push_back(r);
    return rows;
}

template <class T>
void erase_from(std::vector<T*>& v, const T* e) {
    auto it = std::find(v.begin(), v.end(), e);
    if (it != v.end()) v.erase(it);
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

// ---- The wfdisc and kebdata rows ----------------------------------------

wfdiscList* wfdisc_row(DBlist tree, KEBheader* h, const kebKEBdata* data, bool samples, int index, double ref) {
    wfdiscList* e = wfdisc_at(tree, index);
    if (e != nullptr) {
        add_comment(tree, e, "Updated from KEB");
    } else {
        PassIndex* x = pass_index(tree);  // built before the row is added
        e = add<15>(tree);
        if (e == nullptr) return nullptr;
        if (x != nullptr) {
            x->wfdiscs.push_back(e);
            x->count_wfid(e->element->wfid, 1);
        }
        int32_t wfid;
        if (h->nwfid > 0 && h->nwfid <= kLargestTableId) {
            if (wfid_in_use(tree, h->nwfid)) replace_wfid(tree, h->nwfid, next_wfid(tree));
            wfid = h->nwfid;
        } else {
            wfid = next_wfid(tree);
        }
        // The channel id is given once the channel's name is decided.
        e->element->chanid = -1;
        if (x != nullptr) {
            // The index may have been made again by the renumbering: take it anew.
            x = pass_index(tree);
            x->count_wfid(e->element->wfid, -1);
            x->count_wfid(wfid, 1);
        }
        e->element->wfid = wfid;
        // The station and channel names are given once they are decided.
        set(e->element->sta, "-");
        set(e->element->chan, "-");
        set(e->element->lddate, today());
        set(e->element->dattype, "t4");
        add_comment(tree, e, "Converted from KEB format");
    }
    wfdisc& w = *e->element;
    const int old_nsamp = w.nsamp;
    w.nsamp = h->npts;
    w.samprate = h->delta > 0.0f ? 1.0f / h->delta : 1.0f;
    if (ref == 0.0) {
        w.jdate = 1970001;
        w.time = h->b;
    } else {
        w.time = ref + h->b;
        w.jdate = jdate_of(w.time);
    }
    if (h->nevid > 0) {
        // The header's event id names the trace's event. A tag is made only
        // for an event that exists: the event steps below join the trace
        // through its first "evid" tag, and a first tag naming nothing (a
        // new event takes the next free id) would hide its own event from
        // them and from the header built back (its name lost, its origin
        // tagged again at every commit). The trace's event takes the id
        // unless another event holds it: two events of one id would give
        // every trace of either the origin of the first.
        if (wftagList* t = first_tag(tree, w.wfid, "evid")) {
            if (t->element->tagid == h->nevid || dblEvidInUse(tree, h->nevid) == nullptr)
                dblReplaceEvid(tree, t->element->tagid, h->nevid);
        } else if (dblEvidInUse(tree, h->nevid) != nullptr) {
            add_tag(tree, "evid", h->nevid, w);
        }
    }
    // The epoch time of the last sample, time + (nsamp - 1) DELTA in double.
    w.endtime = w.time + static_cast<double>(std::max(w.nsamp - 1, 0)) * static_cast<double>(h->delta);
    w.calib = fltDefined(h->scale) ? h->scale : 1.0f;
    if (StrDefined(h->kinst)) set(w.instype, cut(text(h->kinst), 6));
    if (samples) {
        trace* s = e->seis;
        const std::size_t n = static_cast<std::size_t>(std::max(w.nsamp, 0));
        // An array of the same length is refilled in place: the row holds
        // the same samples as after freeing and copying, without the cost
        // of fresh pages for every commit.
        const bool hold = data->blocks;
        auto fill = [&](RowArray& array, float* from) {
            if (from != nullptr && from == array) return;  // the row holds these very samples
            if (from == nullptr || hold) {
                setrowsamples(array, from);
                if (hold && from != nullptr) {
                    holdshared(from, n);
                    tvHold(from, n * sizeof(float));
                }
                return;
            }
            // An array held with memory is never written into.
            float* into = array != nullptr && old_nsamp == w.nsamp && !isshared(array) ? rowsamples(array) : nullptr;
            if (into == nullptr) {
                into = tvNewSamples(n);
                if (into == nullptr) {
                    setrowsamples(array, nullptr);
                    std::printf("Error allocating float array in kebAddWfdiscStruct!\n");
                    return;
                }
                prefault(into, n * sizeof(float));
                setrowsamples(array, into);
            }
            if (n > 0) std::memcpy(into, from, n * sizeof(float));
        };
        fill(s->r, data->xarray);
        fill(s->i, data->yarray);
        s->Cmplx = s->r != nullptr && s->i != nullptr ? 1 : 0;
    }
    return e;
}

void kebdata_row(DBlist tree, const KEBheader* h, int32_t wfid) {
    kebdataList* k = nullptr;
    PassIndex* x = pass_index(tree);
    if (x != nullptr) {
        auto it = x->kebdata.find(wfid);
        if (it != x->kebdata.end()) k = it->second;
    } else {
        k = dblFirst<17>(tree);
        while (k != nullptr && k->element->wfid != wfid) k = k->next;
    }
    if (k == nullptr) {
        k = add<17>(tree);
        if (k == nullptr) return;
        k->element->wfid = wfid;
        if (x != nullptr) x->kebdata.emplace(wfid, k);
    }
    kebdata& d = *k->element;
    set(d.userdata.label[0], text(h->kuser0));
    set(d.userdata.label[1], text(h->kuser1));
    set(d.userdata.label[2], text(h->kuser2));
    const float* user = &h->user0;
    for (int u = 0; u < 10; ++u) d.userdata.value[u] = user[u];
    d.synthflag = h->isynth;
    d.lpspol = h->lpspol;
    d.iztype = h->iztype;
    d.idep = h->idep;
    d.iftype = h->iftype;
    d.nsnpts = h->nsnpts;
    d.nxsize = h->nxsize;
    d.nysize = h->nysize;
    d.leven = h->leven;
    d.fmt = h->fmt;
    d.sb = h->sb;
    d.sdelta = h->sdelta;
    d.odelta = h->odelta;
    d.xminimum = h->xminimum;
    d.xmaximum = h->xmaximum;
    d.yminimum = h->yminimum;
    d.ymaximum = h->ymaximum;
    const float* resp = &h->resp0;
    for (int r = 0; r < 10; ++r) d.resp[r] = resp[r];
    d.evel = h->evel;
    d.az = h->az;
    d.baz = h->baz;
    d.gcarc = h->gcarc;
    d.dist = h->dist;
    d.iinst = h->iinst;
    d.iqual = h->iqual;
    d.lovrok = h->lovrok;
    d.lcalda = h->lcalda;
    // Region numbers are 100 apart in the two numberings; a damaged value
    // with no counterpart stays null.
    if (lngDefined(h->istreg) && h->istreg >= INT32_MIN + 100) d.istreg = h->istreg - 100;
    set(d.khole, text(h->khole));
    set(d.ko, text(h->ko));
    set(d.kdatrd, text(h->kdatrd));
}

// ---- Station rows ---------------------------------------------------------

bool floats_differ(float a, float b, float null) {
    if ((a == null && b == kUndef) || (a == kUndef && b == null)) return false;
    return std::fabs(a - b) >= std::ldexp(1.0f, -23);
}

bool in_window(int32_t on, int32_t off, int32_t jdate) { return on <= jdate && (off >= jdate || off < 0); }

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

// While station rows are renamed and copied: the walks, then a new index.
struct StationsChanging {
    explicit StationsChanging(DBlist t) : tree(t) { g_stations_changing = true; }
    ~StationsChanging() {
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
    StationsChanging(const StationsChanging&) = delete;
    StationsChanging& operator=(const StationsChanging&) = delete;
    DBlist tree;
};

template <class L>
const std::vector<L*>* rows_named(const std::unordered_map<std::string, std::vector<L*>>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Station names compare as the 6 characters a site, sitechan or
// affiliation row holds (a wfdisc row holds 7).
siteList* find_site(DBlist tree, const char* sta, int32_t jdate) {
    const std::string name = cut(sta, 6);
    auto match = [&](const siteList* s) {
        return CSSstrcmp(s->element->sta, name.c_str()) == 0 && in_window(s->element->ondate, s->element->offdate, jdate);
    };
    if (PassIndex* x = station_index(tree)) {
        if (const auto* rows = rows_named(x->sites, css_key(name.c_str())))
            for (siteList* s : *rows)
                if (match(s)) return s;
        return nullptr;
    }
    for (siteList* s = dblFirst<11>(tree); s != nullptr; s = s->next)
        if (match(s)) return s;
    return nullptr;
}

sitechanList* find_sitechan(DBlist tree, const char* sta, const char* chan, int32_t jdate) {
    if (!StrDefined(sta) || !StrDefined(chan)) return nullptr;
    const std::string name = cut(sta, 6);
    auto match = [&](const sitechanList* c) {
        return std::strcmp(c->element->sta, name.c_str()) == 0 && std::strcmp(c->element->chan, chan) == 0 &&
               in_window(c->element->ondate, c->element->offdate, jdate);
    };
    if (PassIndex* x = station_index(tree)) {
        if (const auto* rows = rows_named(x->sitechans, sitechan_key(name.c_str(), chan)))
            for (sitechanList* c : *rows)
                if (match(c)) return c;
        return nullptr;
    }
    for (sitechanList* c = dblFirst<12>(tree); c != nullptr; c = c->next)
        if (match(c)) return c;
    return nullptr;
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
    auto match = [&](const affiliationList* a) {
        return CSSstrcmp(a->element->sta, name.c_str()) == 0 && CSSstrcmp(a->element->net, net) == 0;
    };
    if (PassIndex* x = station_index(tree)) {
        if (const auto* rows = rows_named(x->affiliations, affiliation_key(name.c_str(), net)))
            for (affiliationList* a : *rows)
                if (match(a)) return a;
        return nullptr;
    }
    for (affiliationList* a = dblFirst<1>(tree); a != nullptr; a = a->next)
        if (match(a)) return a;
    return nullptr;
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

// Moves the trace to a new station name (net for its affiliation).
void move_station(DBlist tree, wfdiscList* e, const std::string& name, const char* net) {
    const StationsChanging changing(tree);
    wfdisc& w = *e->element;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        if (t->element->wfid != w.wfid || std::strcmp(t->element->tagname, "arid") != 0) continue;
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (a->element->arid == t->element->tagid) set(a->element->sta, name);
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next)
            if (a->element->arid == t->element->tagid) set(a->element->sta, name);
    }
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
        if (affiliationList* a = find_affiliation(tree, w.sta, net)) set(a->element->sta, name);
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
        if (affiliationList* a = find_affiliation(tree, w.sta, net)) {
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
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        if (t->element->wfid != w.wfid || std::strcmp(t->element->tagname, "arid") != 0) continue;
        for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next)
            if (a->element->arid == t->element->tagid) set(a->element->chan, name);
    }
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
std::string own_text(const char* field) { return StrDefined(field) ? text(field) : std::string(); }

void fill_book(DBlist tree, NameBook& book) {
    const WaveformNames own(tree);
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
        const wfdisc& w = *e->element;
        if (!CSSchrDefined(w.sta)) continue;  // a row without a name stands for no station
        const OwnNames names = own.of(w);
        book.note_station(w.sta, NameBook::pair(names.sta, names.net));
        if (CSSchrDefined(w.chan)) book.note_channel(w.sta, w.chan, names.channelKey());
    }
    std::unordered_set<std::string> names;
    stationNamesOfTree(tree, names);
    book.taken.insert(names.begin(), names.end());
    book.tree_names.insert(names.begin(), names.end());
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

// Keeps the remark of a waveform row that names what it stands for: set
// to `text` when `needed` or when the row has one already (so that one
// stays true), found by `reads`.
template <class Reads>
void keep_remark(DBlist tree, wfdiscList* e, bool needed, const std::string& text, Reads reads) {
    for (remarkList* r : remarks_of(tree, e->element->commid))
        if (reads(r->element->remark)) {
            if (text != r->element->remark) set(r->element->remark, text);
            return;
        }
    if (needed) add_comment(tree, e, text.c_str());
}

// ---- Event and origin rows -------------------------------------------------

bool origin_needed(const KEBheader* h, double originTime) {
    (void)originTime;
    return fltDefined(h->evla) || fltDefined(h->evlo) || fltDefined(h->evdp) || fltDefined(h->o) || h->iztype == 11 ||
           lngDefined(h->ievreg) || lngDefined(h->ievtyp) || fltDefined(h->mag) || lngDefined(h->imagsrc);
}

bool event_needed(const KEBheader* h, double originTime) {
    std::string name = event_name(h);
    return origin_needed(h, originTime) || (!name.empty() && name.rfind("-12345", 0) != 0);
}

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
    if (fltDefined(h->evla)) o.lat = h->evla;
    if (fltDefined(h->evlo)) o.lon = h->evlo;
    if (fltDefined(h->evdp)) o.depth = h->evdp / 1000.0;
    if (originTime != -12345.0) o.time = originTime;
    magnitude_into(o, h);
    if (lngDefined(h->ievreg) && h->ievreg >= INT32_MIN + 100) o.grn = h->ievreg - 100;
    if (lngDefined(h->ievtyp)) set(o.etype, etype_of(h->ievtyp));
}

bool flts_differ(float a, float b) { return std::fabs(a - b) > std::ldexp(1.0f, -23); }

bool mag_consistent(const struct origin& o, const KEBheader* h) {
    const float mb = static_cast<float>(o.mb), ms = static_cast<float>(o.ms), ml = static_cast<float>(o.ml);
    auto one = [&](float v) { return v == h->mag || (!fltDefined(h->mag) && v == -999.0f); };
    switch (h->imagtyp) {
        case 52: return one(mb);
        case 53: return one(ms);
        case 54: return one(ml);
        default: return ms == -999.0f && ml == -999.0f && (mb == -999.0f || mb == h->mag);
    }
}

bool origins_match(const originList* oe, const KEBheader* h, double originTime) {
    if (oe == nullptr) return false;
    const struct origin& o = *oe->element;
    auto coord = [&](double row, float hv) {
        if (fltDefined(hv) || CSSfltDefined(static_cast<float>(row))) return !flts_differ(static_cast<float>(row), hv);
        return true;
    };
    if (!coord(o.lat, h->evla) || !coord(o.lon, h->evlo)) return false;
    float depth = fltDefined(h->evdp) ? h->evdp / 1000.0f : h->evdp;
    if (!coord(o.depth, depth)) return false;
    if (originTime != -12345.0 || CSSdblDefined(o.time))
        if (std::fabs(o.time - originTime) > 0.002) return false;
    return mag_consistent(o, h);
}

originList* origin_by_tag(DBlist tree, int32_t wfid) {
    wftagList* t = first_tag(tree, wfid, "evid");
    if (t == nullptr || t->element->tagid == 0) return nullptr;
    eventList* e = static_cast<eventList*>(dblEvidInUse(tree, t->element->tagid));
    if (e == nullptr || e->element->prefor == 0) return nullptr;
    return static_cast<originList*>(dblOridInUse(tree, e->element->prefor));
}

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
    if (!fltDefined(h->evla) && !fltDefined(h->evlo) && !fltDefined(h->evdp) && !fltDefined(h->mag) &&
        originTime == -12345.0)
        return nullptr;
    const wfdisc& w = *we->element;
    eventList* ev = (h->nevid > 0 && trust) ? static_cast<eventList*>(dblEvidInUse(tree, h->nevid)) : nullptr;
    originList* known = (h->norid > 0 && trust) ? static_cast<originList*>(dblOridInUse(tree, h->norid)) : nullptr;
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
        o->element->jdate = jdate_of(originTime != -12345.0 ? originTime : w.time);
        set(o->element->lddate, w.lddate);
        result = o;
        event_of_trace = ev;
    } else {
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
    if (!has_tag(tree, "evid", evid, w.wfid)) add_tag(tree, "evid", evid, w);
    return result;
}

// The trace's origin no longer agrees with its header: the trace alone
// moves to a copy of the origin with a new event; the other traces of the
// old event keep it.
void create_update_origin(DBlist tree, originList* old, const KEBheader* h, wfdiscList* we, double originTime) {
    if (!fltDefined(h->evla) && !fltDefined(h->evlo) && !fltDefined(h->evdp) && !fltDefined(h->mag) &&
        originTime == -12345.0)
        return;
    const wfdisc& w = *we->element;
    const int32_t old_orid = old->element->orid, old_evid = old->element->evid;
    auto* o = add<8>(tree);
    dblCopyTable(dbl_LIST_ORIGIN, old, o);
    origin_values(*o->element, h, originTime);
    eventList* old_event = static_cast<eventList*>(dblEvidInUse(tree, old_evid));
    o->element->evid = dblNextAvailableEvid(tree);
    o->element->orid = dblNextAvailableOrid(tree);
    o->element->wfid = w.wfid;
    auto* e = add<4>(tree);
    if (old_event != nullptr) {
        dblCopyTable(dbl_LIST_EVENT, old_event, e);
    } else {
        set(e->element->auth, o->element->auth);
        set(e->element->lddate, o->element->lddate);
        e->element->commid = o->element->commid;
    }
    e->element->evid = o->element->evid;
    e->element->prefor = o->element->orid;
    std::string name = event_name(h);
    if (name != "-12345") set(e->element->evname, cut(name, 15));
    e->element->wfid = w.wfid;
    // Only this trace's own tag and the assoc rows of its own arrivals move.
    wftagList* t = first_tag(tree, w.wfid, "evid");
    if (t != nullptr) t->element->tagid = o->element->evid;
    else add_tag(tree, "evid", o->element->evid, w);
    for (wftagList* g = dblFirst<16>(tree); g != nullptr; g = g->next) {
        if (g->element->wfid != w.wfid || std::strcmp(g->element->tagname, "arid") != 0) continue;
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next)
            if (a->element->arid == g->element->tagid && a->element->orid == old_orid) a->element->orid = o->element->orid;
    }
}

originList* event_steps(DBlist tree, const KEBheader* h, wfdiscList* we, double originTime, int trust) {
    const wfdisc& w = *we->element;
    if (origin_needed(h, originTime)) {
        originList* own = origin_by_tag(tree, w.wfid);
        if (own == nullptr) {
            originList* match = nullptr;
            for (originList* o = dblFirst<8>(tree); o != nullptr; o = o->next)
                if (origins_match(o, h, originTime)) {
                    match = o;
                    break;
                }
            if (match != nullptr) {
                add_tag(tree, "evid", match->element->evid, w);
                return match;
            }
            originList* made = add_origin(tree, h, we, originTime, trust);
            if (made == nullptr) return nullptr;
            eventList* e = static_cast<eventList*>(dblEvidInUse(tree, made->element->evid));
            if (e == nullptr) e = add_event(tree, h, we, made->element->evid);
            if (e->element->prefor < 1) e->element->prefor = made->element->orid;
            return made;
        }
        if (!origins_match(own, h, originTime)) {
            create_update_origin(tree, own, h, we, originTime);
            return origin_by_tag(tree, w.wfid) != nullptr ? origin_by_tag(tree, w.wfid) : own;
        }
        if (eventList* e = static_cast<eventList*>(dblEvidInUse(tree, own->element->evid))) {
            std::string name = event_name(h);
            if (name != "-12345") set(e->element->evname, cut(name, 15));
        }
        if (!has_tag(tree, "evid", own->element->evid, w.wfid)) add_tag(tree, "evid", own->element->evid, w);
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
        if (auto it = x->tags.find(w.wfid); it != x->tags.end()) evid_tags = it->second;
    } else {
        for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) evid_tags.push_back(t);
    }
    for (wftagList* t : evid_tags) {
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
    if (event_needed(h, originTime) && held == nullptr) held = add_event(tree, h, we, -1);
    if (last_origin != nullptr && held != nullptr && held->element->prefor < 0)
        held->element->prefor = last_origin->element->orid;
    return last_origin;
}

// ---- Pick rows -------------------------------------------------------------------

// The arrivals that "arid" tags join to one trace, in row order, kept up
// to date while its picks are added and deleted.
struct TracePicks {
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
            auto a = x->arrivals.find(arid);
            if (a != x->arrivals.end()) p.arrivals.insert(p.arrivals.end(), a->second.begin(), a->second.end());
        }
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

arrivalList* trace_arrival(const TracePicks& p, const char* name) {
    for (arrivalList* a : p.arrivals)
        if (CSSstrcmp(a->element->KEBfield, name) == 0) return a;
    return nullptr;
}

void add_pick(DBlist tree, TracePicks& picks, const KEBheader* h, double ref, wfdiscList* we, float value,
              const std::string& phase, const char* name, originList* o) {
    const wfdisc& w = *we->element;
    if (arrivalList* a = trace_arrival(picks, name)) {
        css_set(a->element->iphase, phase);
        a->element->time = ref + value;
        // An arrival labelled when a file was rebuilt from its rows tells
        // its field in the tables from now on.
        if (a->element->commid < 0) add_comment(tree, dbl_LIST_ARRIVAL, a, a->element->commid, pickFieldRemark(name).c_str());
        return;
    }
    PassIndex* x = pass_index(tree);  // built before the row is added
    auto* a = add<2>(tree);
    arrival& r = *a->element;
    r.arid = x != nullptr ? x->top_arid + 1 : dblNextAvailableArid(tree);
    if (x != nullptr) {
        x->top_arid = r.arid;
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
    if (o != nullptr) {
        auto* s = add<3>(tree);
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
                delete_tag(tree, t);
                break;
            }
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

void pick_steps(DBlist tree, const KEBheader* h, double ref, wfdiscList* we, originList* o) {
    TracePicks arids = trace_picks(tree, we->element->wfid);
    if (fltDefined(h->a)) add_pick(tree, arids, h, ref, we, h->a, text(h->ka), "A", o);
    else delete_pick(tree, arids, we, "A");
    const float* t = &h->t0;
    for (int n = 0; n < 10; ++n) {
        const char name[3] = {'T', static_cast<char>('0' + n), '\0'};
        const char* kt = reinterpret_cast<const char*>(h->kt0) + 9 * n;
        if (fltDefined(t[n])) add_pick(tree, arids, h, ref, we, t[n], text(kt), name, o);
        else delete_pick(tree, arids, we, name);
    }
    if (fltDefined(h->f)) {
        std::string kf = text(h->kf);
        add_pick(tree, arids, h, ref, we, h->f, kf == "-12345" ? "F" : kf, "F", o);
    } else {
        delete_pick(tree, arids, we, "F");
    }
    // Every arrival of the trace stands under its waveform's station and
    // channel, and so does every assoc of those arrivals.
    const std::string sta = cut(we->element->sta, 6), chan = we->element->chan;
    for (arrivalList* a : arids.arrivals) {
        if (sta != a->element->sta) css_set(a->element->sta, sta);
        if (chan != a->element->chan) css_set(a->element->chan, chan);
        a->element->chanid = we->element->chanid;
    }
    if (!arids.arids.empty())
        for (assocList* s = dblFirst<3>(tree); s != nullptr; s = s->next)
            if (arids.arids.count(s->element->arid) != 0 && sta != s->element->sta) css_set(s->element->sta, sta);
}

void drop_book() {
    g_book.reset();
    g_book_tree = nullptr;
}

}  // namespace

void kebBeginLoadPass() {
    drop_index();
    drop_book();
    g_pass_open = true;
    kviBeginPassRows();
}

void kebEndLoadPass() {
    kviEndPassRows();
    g_pass_open = false;
    drop_index();
    drop_book();
}

void iniformats() {
    kviSetTraceConversion(kebLoadFromHeaderAndData, kebHeaderFromCSS);
    kviSetLoadPass(kebBeginLoadPass, kebEndLoadPass);
    // The pick preferences, both parts, from the file the data-file tables name.
    getprefs(1, 1);
}

double GetRefTime(const KEBheader* h) {
    if (!lngDefined(h->nzyear) || !lngDefined(h->nzjday) || !lngDefined(h->nzhour) || !lngDefined(h->nzmin) ||
        !lngDefined(h->nzsec) || !lngDefined(h->nzmsec))
        return 0.0;
    int month = 0, day = 0;
    mnday(h->nzjday, isleap(h->nzyear), &month, &day);
    float sec = static_cast<float>(h->nzsec + h->nzmsec / 1000.0);
    return tmMakeEpochTime(h->nzyear, month, day, h->nzhour, h->nzmin, sec);
}

int kebLoadFromHeaderAndData(KEBheader* h, const kebKEBdata* data, const char* name, int replace, int index,
                             int sampleFlag, int trust) {
    if (name == nullptr || *name == '\0') {
        std::printf("Invalid worksetname! Cannot add KEB data to workset.\n");
        return 0;
    }
    if (replace != 0) {
        // The workset is made anew: nothing a pass kept of its rows holds.
        if (g_pass_open) {
            drop_index();
            drop_book();
            kviBeginPassRows();
        }
        tvDeleteWorksetByName(name);
        tvCreateEmptyWorkset(name);
    } else if (!tvChangeDefaultWorksetByName(name)) {
        tvCreateEmptyWorkset(name);
    }
    DBlist tree = tvMakeDefaultTree();
    pass_index(tree);  // during a pass: the rows as they stand before this load
    // The header as handed over (the texts are trimmed below): the header
    // mirror of the rows memory pairs with keeps memory's form.
    const KEBheader given_header = *h;
    bool samples = data != nullptr && sampleFlag != 0;
    kebKEBdata given{};
    if (samples) {
        // The header says how many components there are, as in trace
        // memory: a spectrum and an unevenly spaced time series or x-y file
        // hold two, an evenly spaced one and a 3-D file one.
        const int kind = h->iftype;
        const bool two = kind == 1 || kind == 4 || kind == 5 ? h->leven == 0 : kind != 51;
        if (two && data->xarray == nullptr) {
            dblSetError(0, "Missing data array for complex data\n");
            return 0;
        }
        given = *data;
        if (!two && data->xarray != nullptr) {
            dblSetError(0, "Unexpected data array found. \n");
            given.xarray = nullptr;
        }
        data = &given;
    }
    deblank_header(h);

    const double ref = GetRefTime(h);
    const bool existing = wfdisc_at(tree, index) != nullptr;
    std::unique_ptr<NameBook> alone;
    NameBook& book = name_book(tree, alone);  // the rows as they stand before this load
    wfdiscList* we = wfdisc_row(tree, h, data, samples, index, ref);
    if (we == nullptr) return 0;
    // A row made during a pass is the last of the index's rows; otherwise
    // the mirror finds its position itself.
    int position = existing ? index : -1;
    if (PassIndex* x = pass_index(tree); x != nullptr && !existing && !x->wfdiscs.empty() && x->wfdiscs.back() == we)
        position = static_cast<int>(x->wfdiscs.size()) - 1;
    kviMirrorLoaded(tree, we, position, given_header, samples);
    wfdisc& w = *we->element;

    // The station and channel names of the rows (see NameBook).
    const std::string own_sta = own_text(h->kstnm), own_net = own_text(h->knetwk), own_chan = own_text(h->kcmpnm);
    OwnNames own_names;
    own_names.chan = own_chan;
    own_names.loc = own_text(h->khole);
    const std::string sta = station_for(tree, book, w, existing, h, own_sta, own_net);
    if (!existing) set(w.sta, sta);
    else if (sta != w.sta) move_station(tree, we, sta, h->knetwk);
    book.note_station(sta, NameBook::pair(own_sta, own_net));
    const std::string chan = channel_for(tree, book, w, existing, h, own_chan, own_names.channelKey());
    if (!existing) set(w.chan, chan);
    else if (chan != w.chan) move_channel(tree, we, chan);
    book.note_channel(sta, chan, own_names.channelKey());
    w.chanid = channel_ids(tree).of(w);
    keep_remark(tree, we, sta != own_sta, stationRemark(own_sta, own_net), [](const char* r) {
        std::string a, b;
        return readStationRemark(r, &a, &b);
    });
    keep_remark(tree, we, chan != own_chan, channelRemark(own_chan), [](const char* r) {
        std::string a;
        return readChannelRemark(r, &a);
    });
    keep_remark(tree, we, !own_names.loc.empty(), locationRemark(own_names.loc), [](const char* r) {
        std::string a;
        return readLocationRemark(r, &a);
    });
    kebdata_row(tree, h, w.wfid);

    if (site_needed(h)) {
        // The name was chosen so that its site agrees with the header, or
        // has no other waveform and moves with this one.
        siteList* s = find_site(tree, w.sta, w.jdate);
        if (s == nullptr) {
            auto* n = add<11>(tree);
            css_set(n->element->sta, cut(w.sta, 6));
            site_values(*n->element, h);
            n->element->ondate = 1800001;
            set(n->element->lddate, today());
            note_site(tree, n);
        } else if (!sites_match(s, h)) {
            for (siteList* x = dblFirst<11>(tree); x != nullptr; x = x->next)
                if (CSSstrcmp(x->element->sta, cut(w.sta, 6).c_str()) == 0) site_values(*x->element, h);
        }
    }
    // Every sitechan and sensor row of the channel holds its id.
    for (sitechanList* c : sitechans_of(tree, w.sta, w.chan)) c->element->chanid = w.chanid;
    for (sensorList* c = dblFirst<10>(tree); c != nullptr; c = c->next)
        if (ChannelIds::key(c->element->sta, c->element->chan) == ChannelIds::key(w.sta, w.chan)) c->element->chanid = w.chanid;
    if (sitechan_needed(h)) {
        sitechanList* c = find_sitechan(tree, w.sta, w.chan, w.jdate);
        if (c == nullptr) {
            auto* n = add<12>(tree);
            n->element->chanid = w.chanid;
            set(n->element->lddate, today());
            n->element->ondate = 1800001;
            if (StrDefined(w.sta)) set(n->element->sta, cut(w.sta, 6));
            if (StrDefined(w.chan)) set(n->element->chan, w.chan);
            sitechan_values(*n->element, h);
            note_sitechan(tree, n);
        } else if (!sitechans_match(c, h)) {
            for (sitechanList* x = dblFirst<12>(tree); x != nullptr; x = x->next)
                if (CSSstrcmp(x->element->sta, cut(w.sta, 6).c_str()) == 0 && CSSstrcmp(x->element->chan, w.chan) == 0)
                    sitechan_values(*x->element, h);
        }
    }
    if (find_affiliation(tree, cut(w.sta, 6).c_str(), h->knetwk) == nullptr && std::strcmp(h->knetwk, "-12345") != 0) {
        auto* a = add<1>(tree);
        css_set(a->element->net, text(h->knetwk));
        css_set(a->element->sta, cut(w.sta, 6));
        set(a->element->lddate, w.lddate);
        note_affiliation(tree, a);
    }
    const double originTime = fltDefined(h->o) ? ref + h->o : ref;
    originList* o = event_steps(tree, h, we, fltDefined(h->o) || ref != 0.0 ? originTime : -12345.0, trust);
    pick_steps(tree, h, ref, we, o);
    return 1;
}

DBdataComm MatchingDataComment(DBlist tree, int index, int userNum) {
    DBdataComm comment = dblGetNextDCKebUserMatch(tree, index, userNum);
    if (comment != nullptr) return comment;
    comment = dblCreateDataComment(tree);
    dblSetDCIndex(comment, index);
    dblSetKebUserNum(comment, userNum);
    return comment;
}

}  // namespace keb
