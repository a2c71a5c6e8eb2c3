/*
 * Turns a waveform's own station, network, channel and location names into remark texts, reads
 * them back, and makes short replacement names with a hexadecimal number. Writers and readers
 * share one set of phrases, so a remark parses only while both sides use the same wording. For a
 * whole tree, the WaveformNames constructor gathers remarks, networks and location codes first,
 * and of() then combines them for one row, remarks taking precedence over table values. The
 * gathered remarks are pointers into the rows, so those rows must stay in place while the object
 * is used.
 */
#include "workset/stationnames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workset/dbltree.h"
#include "workset/rowvisitors.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// These phrases are the stored format: changing one makes remarks already held in tables
// unreadable. The prefixes end in a blank or comma-separated word so that the name can follow
// directly.
constexpr const char* kStation = "Original station name ";
constexpr const char* kNoStation = "No original station name";
constexpr const char* kChannel = "Original channel name ";
constexpr const char* kNoChannel = "No original channel name";
constexpr const char* kNetwork = ", network ";
constexpr const char* kNoNetwork = ", no network";
constexpr const char* kLocation = "Location code ";
constexpr const char* kNoLocation = "No location code";
constexpr const char* kPick = "Pick of header field ";

// Null until setNamesInUse is called; namesInUse then adds nothing.
NamesInUse g_names = nullptr;
const NotSettings namesinuse{{settingsof(g_names)}};  // a hook set at start-up

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A remark without its trailing blanks; a view of the row's own text, so
// that the remarks a reader passes over cost no copy.
std::string_view trimmed(const char* text) {
    std::string_view s(text);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Reads a remark "<prefix><name>" or the remark `none` (an empty name).
bool read_one_name(const char* text, std::string_view prefix, std::string_view none, std::string* name) {
    const std::string_view s = trimmed(text);
    if (s == none) {
        name->clear();
        return true;
    }
    // An empty name is written only as the none phrase, so a prefix with nothing after it is
    // refused and name keeps its value.
    if (!starts(s, prefix) || s.size() == prefix.size()) return false;
    name->assign(s.substr(prefix.size()));
    return true;
}

}  // namespace

// For example, "ABC" and "XY" give "Original station name ABC, network XY"; two empty texts give
// "No original station name, no network".
std::string stationRemark(const std::string& name, const std::string& net) {
    std::string s = name.empty() ? std::string(kNoStation) : kStation + name;
    return s + (net.empty() ? std::string(kNoNetwork) : kNetwork + net);
}

std::string channelRemark(const std::string& name) { return name.empty() ? std::string(kNoChannel) : kChannel + name; }

std::string locationRemark(const std::string& code) {
    return code.empty() ? std::string(kNoLocation) : kLocation + code;
}

std::string pickFieldRemark(const std::string& field) { return kPick + field; }

bool readStationRemark(const char* text, std::string* name, std::string* net) {
    const std::string_view s = trimmed(text);
    const std::string_view no_station(kNoStation), station(kStation), no_network(kNoNetwork), network(kNetwork);
    std::string_view rest;
    if (starts(s, no_station)) {
        name->clear();
        rest = s.substr(no_station.size());
    } else if (starts(s, station)) {
        const std::string_view after = s.substr(station.size());
        // The network part is the last ", ": a name may hold a comma.
        std::size_t at = after.rfind(no_network);
        // The no-network phrase counts only at the very end. In "A, no network, network XY" it is
        // found earlier, so the search moves to the last ", network " and gives the name "A, no
        // network" and the network "XY".
        if (at == std::string_view::npos || at + no_network.size() != after.size()) at = after.rfind(network);
        // Position 0 would mean an empty name, which has its own phrase; neither output has been
        // touched yet.
        if (at == std::string_view::npos || at == 0) return false;
        name->assign(after.substr(0, at));
        rest = after.substr(at);
    } else {
        return false;
    }
    if (rest == no_network) {
        net->clear();
        return true;
    }
    // On this failure name may already have been cleared above, so callers must ignore both
    // outputs after false.
    if (!starts(rest, network) || rest.size() == network.size()) return false;
    net->assign(rest.substr(network.size()));
    return true;
}

bool readChannelRemark(const char* text, std::string* name) { return read_one_name(text, kChannel, kNoChannel, name); }

bool readLocationRemark(const char* text, std::string* code) { return read_one_name(text, kLocation, kNoLocation, code); }

bool readPickFieldRemark(const char* text, std::string* field) {
    const std::string_view s = trimmed(text), pick(kPick);
    if (!starts(s, pick)) return false;
    const std::string_view f = s.substr(pick.size());
    // Accepts A, F and T0 to T9; "T10" fails on its length. The output is written only for an
    // accepted field.
    const bool ok = f == "A" || f == "F" || (f.size() == 2 && f[0] == 'T' && f[1] >= '0' && f[1] <= '9');
    if (ok) *field = std::string(f);
    return ok;
}

void setNamesInUse(NamesInUse names) { g_names = names; }

// Adds to the sets without clearing them, so a caller can collect names from several sources.
void namesInUse(std::unordered_set<std::string>& stations, std::unordered_set<std::string>& channels) {
    if (g_names != nullptr) g_names(stations, channels);
}

std::string nameCandidate(const std::string& name, int k, int width) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(k));
    const std::size_t digits = std::strlen(hex);
    // The digits take precedence over the name. With width 6 and k = 1, "STATION" gives "STAT01";
    // with width 5 and k = 256 the digits are "100", two places remain, and the result is "ST100".
    const std::size_t room = static_cast<std::size_t>(width) > digits ? static_cast<std::size_t>(width) - digits : 0;
    // A name written blank-padded gives its characters without the blanks:
    // a made name never holds one before its number.
    std::string base = name.substr(0, std::min({name.size(), std::size_t{4}, room}));
    // For an all-blank base the search gives npos, and npos + 1 wraps to 0, so the whole base is
    // erased.
    base.erase(base.find_last_not_of(' ') + 1);
    return base + hex;
}

void stationNamesOfTree(DBlist tree, std::unordered_set<std::string>& names) {
    forEachStationField(tree, [&](const char* sta, std::size_t) { names.insert(sta); });
}

namespace {

// Takes from one remark of a waveform the first station and the first
// channel remark it meets.
void read_own(const char* remark, OwnNames& own) {
    // Parsing goes into scratch strings, so a failed read leaves own unchanged. The flags make the
    // first remark of a kind win; a later one of the same kind is refused by the remaining readers
    // because their phrases differ.
    std::string a, b;
    if (!own.station && readStationRemark(remark, &a, &b)) {
        own.station = true;
        own.sta = a;
        own.net = b;
    } else if (!own.channel && readChannelRemark(remark, &a)) {
        own.channel = true;
        own.chan = a;
    } else if (!own.location && readLocationRemark(remark, &a)) {
        own.location = true;
        own.loc = a;
    }
}

// A location code as a header text holds it: empty when undefined.
std::string location_of(const char* khole) {
    std::string s(khole);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Text beginning with "-12345" counts as undefined whatever follows, as do "-" and blanks;
    // "00" is kept as a real code.
    return s.empty() || s.rfind("-12345", 0) == 0 || s == "-" ? std::string() : s;
}

std::string defined(const char* field) { return std::strcmp(field, "-") == 0 ? std::string() : std::string(field); }

}  // namespace

OwnNames ownNamesOfWaveform(DBlist tree, const wfdisc& w) {
    OwnNames own;
    // A negative comment id means the row has no remarks.
    if (w.commid < 0) return own;
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next)
        if (r->element->commid == w.commid) read_own(r->element->remark, own);
    return own;
}

WaveformNames::WaveformNames(DBlist tree) {
    // Remarks keep their table order within a comment id, so the first one wins in of() just as in
    // ownNamesOfWaveform.
    for (remarkList* r = dblFirst<9>(tree); r != nullptr; r = r->next)
        remarks_[r->element->commid].push_back(r->element->remark);
    // try_emplace keeps the first row for a station and ignores later duplicates; the location
    // codes below follow the same rule by wfid.
    for (affiliationList* a = dblFirst<1>(tree); a != nullptr; a = a->next)
        network_.try_emplace(a->element->sta, defined(a->element->net));
    for (kebdataList* k = dblFirst<17>(tree); k != nullptr; k = k->next)
        location_.try_emplace(k->element->wfid, location_of(k->element->khole));
}

OwnNames WaveformNames::of(const wfdisc& w) const {
    OwnNames own;
    if (auto it = remarks_.find(w.commid); it != remarks_.end() && w.commid >= 0)
        for (const char* r : it->second) read_own(r, own);
    // Station and network are decided together: when a remark gave the station, its network stands
    // even if empty, and the affiliation table is not consulted.
    if (!own.station) {
        own.sta = defined(w.sta);
        if (auto it = network_.find(w.sta); it != network_.end()) own.net = it->second;
    }
    if (!own.channel) own.chan = defined(w.chan);
    if (!own.location)
        if (auto it = location_.find(w.wfid); it != location_.end()) own.loc = it->second;
    return own;
}

}  // namespace keb
