// The names the loader of traces gives the rows of a trace: its station
// and channel in the tables, the station rows (site, sitechan,
// affiliation, sensor) that go with them and their moves when a trace
// changes station or channel.
#pragma once

#include <memory>
#include <memory_resource>
#include <string>

#include "formats/loadpass.h"

namespace keb {
namespace loading {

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
//
// A pass notes every row's and every file's names, thousands of small
// entries made one by one and dropped all at once with the book: they come
// from an arena of the book's own, given back whole, which costs a fraction
// of making and freeing each. An entry is made or moved a bounded number
// of times for each file, so the arena grows with the files of the pass.
struct NameBook {
    std::pmr::monotonic_buffer_resource arena;
    // Each table station's own name and network (name '\x1f' network).
    std::pmr::unordered_map<std::string, std::string> owner{&arena};
    // The table stations of each own name and network, in the order made.
    std::pmr::unordered_map<std::string, std::pmr::vector<std::string>> stations_of{&arena};
    // Each table channel's own name and location code (station '\x1f'
    // channel; see OwnNames::channelKey).
    std::pmr::unordered_map<std::string, std::string> chan_owner{&arena};
    // The table channels of a station for each own channel name and location code.
    std::pmr::unordered_map<std::string, std::pmr::vector<std::string>> channels_of{&arena};
    // Station names no made name may take: every row's and every file's.
    std::pmr::unordered_set<std::string> taken{&arena};
    std::pmr::unordered_set<std::string> tree_names{&arena};  // the rows' alone
    // Station and channel pairs of the rows (station '\x1f' channel).
    std::pmr::unordered_set<std::string> chans_taken{&arena};
    std::unordered_set<std::string> memory_stations, memory_channels;

    static std::string pair(const std::string& a, const std::string& b) { return a + '\x1f' + b; }
    void note_station(const std::string& table, const std::string& own) {
        take(owner, stations_of, table, table, own, [](const std::string& o) -> const std::string& { return o; });
        taken.insert(table);
        tree_names.insert(table);
    }
    void note_channel(const std::string& sta, const std::string& table, const std::string& own) {
        const std::string key = pair(sta, table);
        take(chan_owner, channels_of, key, table, own, [&](const std::string& o) { return pair(sta, o); });
        chans_taken.insert(key);
    }

  private:
    // Notes `own` as the owner of entry `key` (the table name `table`) and
    // the name among its owner's list (`listkey` of the owner): a name its
    // only waveform keeps under another own name changes hands.
    template <class ListKey>
    static void take(std::pmr::unordered_map<std::string, std::string>& owners,
                     std::pmr::unordered_map<std::string, std::pmr::vector<std::string>>& lists,
                     const std::string& key, const std::string& table, const std::string& own, ListKey listkey) {
        if (auto [it, fresh] = owners.try_emplace(key, own); !fresh && it->second != own) {
            auto& was = lists[listkey(it->second)];
            was.erase(std::remove(was.begin(), was.end(), table), was.end());
            it->second = own;
        }
        auto& v = lists[listkey(own)];
        if (std::find(v.begin(), v.end(), table) == v.end()) v.push_back(table);
    }
};

bool floats_differ(float a, float b, float null);
// A row value agrees with a header value when both are the same number, or
// when the row holds its field's CSS null and the header is undefined: both
// say "no value". The nulls are those of the null rows, so a row made from
// a header with the value undefined agrees with that header again.
bool row_agrees(double row, double null, float header);
bool sites_match(const siteList* s, const KEBheader* h);
bool sitechans_match(const sitechanList* c, const KEBheader* h);
void site_values(site& s, const KEBheader* h);
void sitechan_values(sitechan& c, const KEBheader* h);
int wfdiscs_with(DBlist tree, const char* sta, const char* chan);
// Copies a sensor (and its instrument, under a new inid) for a new name.
void copy_sensor(DBlist tree, sensorList* s, const char* sta, const char* chan);
// Moves the trace to a new station name (net for its affiliation).
void move_station(DBlist tree, wfdiscList* e, const std::string& name, const char* net);
// Moves the trace to a new channel name.
void move_channel(DBlist tree, wfdiscList* e, const std::string& name);
bool site_needed(const KEBheader* h);
bool sitechan_needed(const KEBheader* h);
// A text of the header as the rows' names take it: empty when undefined.
std::string own_text(const char* field);
void fill_book(DBlist tree, NameBook& book);
NameBook& name_book(DBlist tree, std::unique_ptr<NameBook>& alone);
// Gives every row of station `name`, a name made for its station, a new
// made name, so that the station whose own name it is can take it.
void yield_name(DBlist tree, NameBook& book, const std::string& name);
// The station name in the tables of a trace of own name `name` (empty
// when the file has none) and network `net`. A row that already stands
// for them keeps its name while its site agrees with the header; else a
// name of theirs whose site agrees; else the name of the row, when it is
// that name's only waveform and stands for them or its own name is that
// name now; else the own name (6 characters) when no row and no other
// file holds it; else a name made for the tables.
std::string station_for(DBlist tree, NameBook& book, const wfdisc& w, bool existing, const KEBheader* h,
                        const std::string& name, const std::string& net);
// The same for the channel of own name `name` at table station `sta`;
// `own` tells it from the station's other channels of that name (its
// name and location code, see OwnNames::channelKey).
std::string channel_for(DBlist tree, NameBook& book, const wfdisc& w, bool existing, const KEBheader* h,
                        const std::string& name, const std::string& own);

// Keeps the remark of a waveform row that names what it stands for: set
// to the text `remark()` makes when `needed` or when the row has one
// already (so that one stays true), found by `reads`. The text is made
// only then.
template <class Remark, class Reads>
void keep_remark(DBlist tree, wfdiscList* e, bool needed, Remark remark, Reads reads) {
    if (remarkList* r = find_remark(tree, e->element->commid, reads)) {
        const std::string text = remark();
        if (text != r->element->remark) set(r->element->remark, text);
        return;
    }
    if (needed) add_comment(tree, e, remark().c_str());
}

// Forgets the book of the pass (see name_book).
void drop_book();

}  // namespace loading
}  // namespace keb
