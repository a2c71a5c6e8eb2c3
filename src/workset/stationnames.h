// The names a trace takes in the tables when its own cannot stand there:
// the remarks that keep its own station name, network and channel name
// beside the rows of a renamed waveform (and the header field an arrival
// stands for), the names a table name must not take, and the making of
// a new name from a station's or channel's own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workset/css_rows.h"

namespace keb {

// The remark of a waveform whose station in the tables is not its own:
// its own name (empty: the file had none) and network (empty: none).
std::string stationRemark(const std::string& name, const std::string& net);
// The same for a channel.
std::string channelRemark(const std::string& name);
// The remark of a waveform whose file has a location code, which the flat
// tables hold no column for (empty: the file has none).
std::string locationRemark(const std::string& code);
// The remark of an arrival made from a header pick field ("A", "T0" ...).
std::string pickFieldRemark(const std::string& field);

// Reads such remarks back; false when the text is none of them.
bool readStationRemark(const char* text, std::string* name, std::string* net);
bool readChannelRemark(const char* text, std::string* name);
bool readLocationRemark(const char* text, std::string* code);
bool readPickFieldRemark(const char* text, std::string* field);

// The station and channel names of the files in trace memory, which a name
// made for the tables must not take; given by the bridge, which registers
// the routine at start-up (without it, none).
using NamesInUse = void (*)(std::unordered_set<std::string>& stations, std::unordered_set<std::string>& channels);
void setNamesInUse(NamesInUse names);
void namesInUse(std::unordered_set<std::string>& stations, std::unordered_set<std::string>& channels);

// The candidate of counter value k for a name: its first four characters
// (the whole name when shorter; fewer when the digits need the room of a
// field of `width` characters), then k in upper-case hexadecimal with at
// least two digits.
std::string nameCandidate(const std::string& name, int k, int width);

// The first candidate from k = 1 on that `taken` (a set of names) does not
// hold: the same name for the same rows and memory in any session.
template <class Names>
std::string makeFreeName(const std::string& name, int width, const Names& taken) {
    for (int k = 1;; ++k) {
        std::string c = nameCandidate(name, k, width);
        if (taken.count(c) == 0) return c;
    }
}

// Every station name the rows of a tree hold, in any table.
void stationNamesOfTree(DBlist tree, std::unordered_set<std::string>& names);

// The station, network, channel and location code a waveform row stands
// for, from the remarks of its comment: each found is set and its flag
// made true.
struct OwnNames {
    bool station = false, channel = false, location = false;
    std::string sta, net, chan, loc;
    // What tells one channel of a station from another beside the
    // orientation: its own channel name and location code.
    std::string channelKey() const { return chan + '\x1f' + loc; }
};
// (The location code is the remark's only: the caller reads the kebdata
// row's itself.)
OwnNames ownNamesOfWaveform(DBlist tree, const wfdisc& w);

// The remarks of a tree's rows by comment id and the network of each
// station name's first affiliation row, gathered in one walk of each
// table: what the names of every waveform row of the tree are read from.
class WaveformNames {
public:
    explicit WaveformNames(DBlist tree);
    // The station, network, channel and location code waveform row w
    // stands for: those its remarks keep (their flags set), else its own
    // station and channel ("-" read as empty), the network of its
    // station's first affiliation row (empty without one, or "-") and the
    // location code of its kebdata row (empty when undefined).
    OwnNames of(const wfdisc& w) const;
    // Whether an affiliation row names the station.
    bool affiliated(const char* sta) const { return network_.count(sta) != 0; }

private:
    std::unordered_map<int32_t, std::vector<const char*>> remarks_;
    std::unordered_map<std::string, std::string> network_;
    std::unordered_map<int32_t, std::string> location_;
};

}  // namespace keb
