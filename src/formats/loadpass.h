// The rows of a workset the loader of traces (kebload.cpp) looks up
// again and again, indexed once for a mirroring pass, and the small
// helpers every part of the loader shares.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <memory_resource>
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
namespace loading {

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

inline std::string today() { return tmListEpochTime(tmGetEpochTime(), 18); }

// A header text up to its NUL (at most `width` characters).
inline std::string text(const char* field, std::size_t width = 8) { return std::string(field, strnlen(field, width)); }

// Names cut to a row field's width, so that a long KSTNM compares equal to
// the name the row could hold.
inline std::string cut(const std::string& s, std::size_t width) { return s.substr(0, width); }

// ---- A mirroring pass ---------------------------------------------------
// While the bridge mirrors all of memory in one pass, nothing but this
// loader changes the tree, so the rows it looks up again and again are
// indexed once for the pass: tags by waveform, arrivals by arid with their
// row positions, kebdata rows by waveform, wfdisc rows by position, the
// largest arid, the wfids of the wfdisc rows, the channel ids, and where
// the next line of each comment goes. Every row the loader makes, changes
// or deletes updates them, each to exactly what a walk of the rows would
// find now, so that a file's cost does not grow with the rows before it.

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

    static std::string key(const char* sta, const char* chan) {
        std::string k(sta, strnlen(sta, 6));
        k += '\x1f';
        k += chan;
        return k;
    }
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
        if (id <= 0 || id > kLargestTableId || (channel_of.count(id) != 0 && channel_of[id] != channel))
            id = nextFittingId(top, [&](int32_t v) { return channel_of.count(v) != 0; });
        note(channel, id);
        return id;
    }
};

// The entries of the index come from an arena of its own, given back
// whole when the index goes, as the names of the pass do (see NameBook in
// loadnames.h); each is made or moved a bounded number of times for each
// file. The station rows by name and the channel ids, which a pass that
// renames rows may clear and make again many times, stay on the heap.
struct PassIndex {
    std::pmr::monotonic_buffer_resource arena;
    DBlist tree = nullptr;
    std::pmr::unordered_map<int32_t, std::pmr::vector<wftagList*>> tags{&arena};  // by wfid, row order
    std::pmr::unordered_map<int32_t, std::pmr::vector<arrivalList*>> arrivals{&arena};  // by arid, row order
    std::pmr::unordered_map<const arrivalList*, std::size_t> position{&arena};  // of each arrival
    std::size_t next_position = 0;
    std::pmr::unordered_map<int32_t, kebdataList*> kebdata{&arena};  // the first of each wfid
    std::pmr::vector<wfdiscList*> wfdiscs{&arena};
    int32_t top_arid = 0;
    std::pmr::unordered_map<int32_t, int> wfids{&arena};  // wfdisc rows of each wfid
    int32_t top_wfid = 0;  // the largest wfid of a wfdisc row, at least 0
    bool top_wfid_known = true;  // false once the row that held it changed
    // The channel ids (made when first needed, see channel_ids).
    std::unique_ptr<ChannelIds> chanids;
    // For each commid, the line its next remark takes, or -1 (see
    // dblCommentNextLine); commids without remarks are absent (-1).
    std::pmr::unordered_map<int32_t, int> comment_next{&arena};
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
    std::pmr::unordered_map<int32_t, std::pmr::vector<remarkList*>> remarks{&arena};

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
        if (lineno >= kLargestTableId) wide_lines.insert(commid);
        if (lineno >= next && lineno < kLargestTableId) next = lineno + 1;
        if (wide_lines.count(commid) != 0) {
            // A line at the column's width has no successor that fits: the
            // next line is the first free one.
            auto it = remarks.find(commid);
            next = nextFittingId(kLargestTableId, [&](int32_t line) {
                return it != remarks.end() && std::any_of(it->second.begin(), it->second.end(), [&](remarkList* r) {
                           return r->element->lineno == line;
                       });
            });
        }
        top_commid = std::max(top_commid, commid);
    }
    // The comments that hold a line at the column's width.
    std::unordered_set<int32_t> wide_lines;
};

// Whether a mirroring pass is open, and its index (null when none).
extern bool g_pass_open;
extern PassIndex* g_index;
extern bool g_stations_changing;

template <class Rows, class T>
void erase_from(Rows& v, const T* e) {
    auto it = std::find(v.begin(), v.end(), e);
    if (it != v.end()) v.erase(it);
}

void drop_index();
// The index of the tree during a pass (built when first needed), or null.
PassIndex* pass_index(DBlist tree);
// The ids a wfdisc row takes, as dblWfidInUse and dblNextAvailableWfid
// give them, from the index during a pass. Past the largest id the
// tables hold, those routines search for a gap: they are asked then.
bool wfid_in_use(DBlist tree, int32_t wfid);
int32_t next_wfid(DBlist tree);
// Gives the rows of waveform id `old` the id `now` (dblReplaceWfid), and
// the index the same change: the tags and the kebdata row of `old` become
// those of `now`, unless rows of `now` were there already, whose order
// among them only a new index finds.
void replace_wfid(DBlist tree, int32_t old, int32_t now);
// A line of a row's comment, placed from the index during a pass.
remarkList* add_comment(DBlist tree, int table, DBelement e, int32_t commid, const char* text);
void add_comment(DBlist tree, wfdiscList* e, const char* text);
// The first remark row of a comment, in row order, whose text `reads`
// takes (reads(const char*) -> bool), or null.
template <class Reads>
remarkList* find_remark(DBlist tree, int32_t commid, Reads reads) {
    if (commid < 0) return nullptr;
    if (PassIndex* x = pass_index(tree)) {
        auto it = x->remarks.find(commid);
        if (it == x->remarks.end()) return nullptr;
        for (remarkList* r : it->second)
            if (reads(r->element->remark)) return r;
        return nullptr;
    }
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next)
        if (r->element->commid == commid && reads(r->element->remark)) return r;
    return nullptr;
}
wfdiscList* wfdisc_at(DBlist tree, int index);
bool tag_joins(const wftag& t, const char* name, int32_t id, int32_t wfid);
wftagList* first_tag(DBlist tree, int32_t wfid, const char* name);
void add_tag(DBlist tree, const char* name, int32_t id, const wfdisc& w);
void delete_tag(DBlist tree, wftagList* t);
int32_t jdate_of(double epoch);

// Whether a row's epoch time is the header's single-precision time `value`
// after its zero time ref (whole milliseconds, which the header's seconds
// in single precision give to a few microseconds): the row then keeps its
// own, which holds digits the header's field cannot.
inline bool samefloattime(double time, double ref, float value) {
    return static_cast<float>(time - std::round(ref * 1000.0) / 1000.0) == value;
}

inline bool in_window(int32_t on, int32_t off, int32_t jdate) { return on <= jdate && (off >= jdate || off < 0); }

std::string css_key(const char* s);
std::string sitechan_key(const char* sta, const char* chan);
std::string affiliation_key(const char* sta, const char* net);
PassIndex* station_index(DBlist tree);
// The index of the station rows, if it is kept, for a row just added.
PassIndex* stations_kept(DBlist tree);
void note_site(DBlist tree, siteList* r);
void note_sitechan(DBlist tree, sitechanList* r);
void note_affiliation(DBlist tree, affiliationList* r);
// Station names compare as the 6 characters a site, sitechan or
// affiliation row holds (a wfdisc row holds 7).
siteList* find_site(DBlist tree, const char* sta, int32_t jdate);
sitechanList* find_sitechan(DBlist tree, const char* sta, const char* chan, int32_t jdate);
// Every sitechan row of a channel, in row order.
std::vector<sitechanList*> sitechans_of(DBlist tree, const char* sta, const char* chan);
// The channel ids of the tree: kept through a pass until station rows are
// renamed, made by a walk for a load alone.
ChannelIds& channel_ids(DBlist tree);
affiliationList* find_affiliation(DBlist tree, const char* sta, const char* net);

// While station rows are renamed and copied: the walks, then a new index.
struct StationsChanging {
    explicit StationsChanging(DBlist t);
    ~StationsChanging();
    StationsChanging(const StationsChanging&) = delete;
    StationsChanging& operator=(const StationsChanging&) = delete;
    DBlist tree;
};

}  // namespace loading
}  // namespace keb
