#include "workset/kvi.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <strings.h>

#include "cmdline/commandlists.h"
#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "workset/bridgesupport.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/hdrconv.h"
#include "workset/tvmemory.h"
#include "workset/ids.h"
#include "workset/stationnames.h"
#include "workset/worksets.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// A block of trace memory handed to the workset's rows, which hold it as
// one more holder (or copy it): the rows keep plain float arrays, but no
// holder writes into an array it shares (runtime/blockmem.h).
float* heldblock(int slot) { return arrayforholder(slot); }

LoadTraceFn g_load = nullptr;
DatabaseLoadFn g_database = nullptr;
void (*g_pass_begin)() = nullptr;
void (*g_pass_end)() = nullptr;
HeaderFromRowsFn g_header_from_rows = nullptr;
const NotSettings loaders{{settingsof(g_load), settingsof(g_database), settingsof(g_pass_begin), settingsof(g_pass_end),
                           settingsof(g_header_from_rows)}};  // hooks set at start-up

void print_error(int nerr) {
    setmsg("ERROR", nerr);
    outmsg();
    clrmsg();
}

// The workset whose wfdisc rows the header mirror pairs with, by position.
std::string g_mirror_workset;
// Entries of rows made without a header, to be built from their rows.
std::vector<char> g_mirror_pending(kMirrorEntries, 0);
// The name of the file each entry's row gives when memory is rebuilt from
// the rows; it moves with its entry, so that a deleted row takes its name
// along. Unknown entries take memory's name at their position; a known
// empty name (a row a command library made) gets a name made from the
// header.
enum class MirrorName : char { unknown, known, added };
std::vector<MirrorName> g_name_state(kMirrorEntries, MirrorName::unknown);
std::vector<std::string> g_mirror_names(kMirrorEntries);
// Entries whose row holds its samples as a file, the database or a command
// library gave them: a read's SCALE applies to them whenever a file is
// made from the row. A row written from a file in memory holds the file's
// samples as they are (its SCALE already applied or never asked for), so
// a file made from it again takes them unscaled.
std::vector<char> g_mirror_raw(kMirrorEntries, 1);
// The file of memory (from 1) whose row each entry's is, 0 for a row that no
// file of memory gave (one a command library made or loaded; a row made
// otherwise pairs by position). Every
// reconciliation pairs memory and rows by position; a command library that
// deletes rows leaves the files after them paired with rows further up, and
// ROLLBACK, RECALLTRACE and DELETECHANNEL follow this list to the row of
// each file. A file whose row is gone has none: both rebuilds let it go.
std::vector<int> g_mirror_file = [] {
    std::vector<int> files(kMirrorEntries);
    for (int k = 0; k < kMirrorEntries; ++k) files[static_cast<std::size_t>(k)] = k + 1;
    return files;
}();
// The file of memory the bridge's loader is writing into a row, 0 while
// anyone else loads one.
int g_loading_file = 0;

void pair_by_position() {
    for (int k = 0; k < kMirrorEntries; ++k) g_mirror_file[static_cast<std::size_t>(k)] = k + 1;
}

void name_entry(int at, const std::string& name) {
    if (at < 0 || at >= kMirrorEntries) return;
    g_name_state[static_cast<std::size_t>(at)] = MirrorName::known;
    g_mirror_names[static_cast<std::size_t>(at)] = name;
}

void pair_mirror_with(const char* workset) {
    const std::string name = workset != nullptr ? workset : "";
    // Rows of another workset: nothing is known of where their samples came from.
    if (name != g_mirror_workset) {
        std::fill(g_mirror_raw.begin(), g_mirror_raw.end(), 1);
        pair_by_position();
    }
    g_mirror_workset = name;
}

void rebuild_file(int n, const KEBheader* rec, const trace* samples, int newName, int cut, int* nerr,
                  int* nameEnd) {
    kviMakeFile(n, n - 1, rec, samples, newName, cut, nerr, false, nameEnd);
}

// The samples a waveform row holds: its nsamp, no more than each of its
// arrays the library knows holds (a command library may have given the row
// an array of its own, shorter than the nsamp memory last committed).
int row_length(const wfdiscList* w) {
    int length = std::max(w->element->nsamp, 0);
    if (w->seis == nullptr) return length;
    for (const float* part : {static_cast<const float*>(w->seis->r), static_cast<const float*>(w->seis->i)}) {
        std::size_t bytes = 0;
        if (part != nullptr && tvTracked(part, &bytes))
            length = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), bytes / sizeof(float)));
    }
    return length;
}

// The row at position `at` (from 0) of the tree, or null.
wfdiscList* row_at(DBlist tree, int at) {
    wfdiscList* w = dblFirst<15>(tree);
    for (; w != nullptr && at > 0; --at) w = w->next;
    return at == 0 ? w : nullptr;
}

// The rows of the tree, counted.
int row_count(DBlist tree) {
    int rows = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) ++rows;
    return rows;
}

// The entry (from 0) of the row each file of memory pairs with, -1 for a
// file whose row is gone; entry 0 of the result stands for no file.
std::vector<int> entries_of_files(int rows, int files) {
    std::vector<int> entry(static_cast<std::size_t>(std::max(files, 0)) + 1, -1);
    for (int at = 0; at < rows && at < kMirrorEntries; ++at) {
        const int f = g_mirror_file[static_cast<std::size_t>(at)];
        if (f >= 1 && f <= files && entry[static_cast<std::size_t>(f)] < 0) entry[static_cast<std::size_t>(f)] = at;
    }
    return entry;
}

bool mirrored_tree(DBlist tree) {
    return tree != nullptr && !g_mirror_workset.empty() && tvGetTreeByName(g_mirror_workset.c_str()) == tree;
}

int row_position(DBlist tree, DBelement row) {
    int at = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next, ++at)
        if (w == row) return at;
    return -1;
}

// While a mirroring pass runs, nothing but its loader changes the tree, and
// a row it adds goes to the end of the list: the rows of the tree are
// counted once (at the first row added), so that the position of each row
// added is the count before it. A row deleted meanwhile has them counted
// again.
struct PassRows {
    bool open = false;
    DBlist tree = nullptr;
    int rows = 0;
};
PassRows g_pass_rows;

// The position of a row just added during a pass, or -1 when it is not
// known so (not the last row, or no pass).
int added_position(DBlist tree, DBelement row) {
    if (!g_pass_rows.open) return -1;
    if (static_cast<DBtree*>(tree)->last[dbl_LIST_WFDISC] != row) {
        g_pass_rows.tree = nullptr;
        return -1;
    }
    if (g_pass_rows.tree != tree) {
        g_pass_rows.tree = tree;
        g_pass_rows.rows = row_count(tree) - 1;
    }
    return g_pass_rows.rows++;
}

void watch_wfdiscs(DBlist tree, WfdiscChange change, DBelement row) {
    // Every row added during a pass is counted, of a mirrored tree or not.
    int at = change == WfdiscChange::added ? added_position(tree, row) : -1;
    if (change == WfdiscChange::deleted) g_pass_rows.tree = nullptr;
    if (!mirrored_tree(tree)) return;
    if (at < 0) at = row_position(tree, row);
    if (at < 0 || at >= kMirrorEntries) return;
    switch (change) {
        case WfdiscChange::added:
            g_mirror_pending[static_cast<std::size_t>(at)] = 1;
            g_mirror_raw[static_cast<std::size_t>(at)] = 1;
            g_name_state[static_cast<std::size_t>(at)] = MirrorName::added;
            g_mirror_names[static_cast<std::size_t>(at)].clear();
            // Paired by position until the bridge's loader gives it its
            // file, or a command library is found to have made it.
            g_mirror_file[static_cast<std::size_t>(at)] = at + 1;
            break;
        case WfdiscChange::deleted:
            std::copy(globalKebHeader + at + 1, globalKebHeader + kMirrorEntries, globalKebHeader + at);
            std::copy(g_mirror_pending.begin() + at + 1, g_mirror_pending.end(), g_mirror_pending.begin() + at);
            g_mirror_pending.back() = 0;
            std::copy(g_mirror_raw.begin() + at + 1, g_mirror_raw.end(), g_mirror_raw.begin() + at);
            g_mirror_raw.back() = 1;
            std::move(g_name_state.begin() + at + 1, g_name_state.end(), g_name_state.begin() + at);
            g_name_state.back() = MirrorName::unknown;
            std::move(g_mirror_names.begin() + at + 1, g_mirror_names.end(), g_mirror_names.begin() + at);
            g_mirror_names.back().clear();
            std::copy(g_mirror_file.begin() + at + 1, g_mirror_file.end(), g_mirror_file.begin() + at);
            g_mirror_file.back() = 0;
            break;
    }
}

// The event part of the current header into a mirror entry, as RECALLTRACE
// keeps it. B and E of a spectrum are frequencies, those of a time series
// times: from a file of the other kind than the entry's (a spectrum made
// since the entry was committed, or a spectrum's inverse) the entry keeps
// its own, so that the trace recalled keeps the begin time it had.
void recall_event_part(KEBheader* entry, int n) {
    auto spectral = [](int type) { return type == *irlim || type == *iamph; };
    const float b = entry->b, e = entry->e;
    const bool wasSpectral = spectral(entry->iftype);
    KebHeaderToDB(entry, eventHeader, n);
    if (wasSpectral != spectral(*iftype)) {
        entry->b = b;
        entry->e = e;
    }
}

// Releases what a failed rebuild of file n left in its entry.
void release_entry_blocks(int n) { releasefileentry(takefileentry(n)); }

}  // namespace

void kviMirrorLoaded(DBlist tree, DBelement wfdisc, int position, const KEBheader& header, bool samples) {
    if (!mirrored_tree(tree)) return;
    const int at = position >= 0 ? position : row_position(tree, wfdisc);
    if (at < 0 || at >= kMirrorEntries) return;
    globalKebHeader[at] = header;
    g_mirror_pending[static_cast<std::size_t>(at)] = 0;
    if (g_loading_file > 0) g_mirror_file[static_cast<std::size_t>(at)] = g_loading_file;
    // A header alone (RECALLTRACE, a file without samples) leaves the row's
    // samples, and where they came from, as they were.
    if (samples) g_mirror_raw[static_cast<std::size_t>(at)] = 0;
}

bool kviRawSamples(int at) { return at < 0 || at >= kMirrorEntries || g_mirror_raw[static_cast<std::size_t>(at)] != 0; }

void kviMakeFile(int n, int row, const KEBheader* rec, const trace* samples, int newName, int cut, int* nerr,
                 bool headerOnly, int* nameEnd) {
    const int lscale = cmdfm.lscale;
    if (!kviRawSamples(row)) cmdfm.lscale = 0;
    CSStoKEB(n, rec, samples, newName, cut, nerr, headerOnly, nameEnd);
    cmdfm.lscale = lscale;
}

void kviNameMirror() {
    DBlist tree = g_mirror_workset.empty() ? nullptr : tvGetTreeByName(g_mirror_workset.c_str());
    int at = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr && at < kMirrorEntries; w = w->next, ++at) {
        const int file = g_mirror_file[static_cast<std::size_t>(at)];
        if (g_name_state[static_cast<std::size_t>(at)] != MirrorName::known && file >= 1 && file <= cmdfm.ndfl)
            name_entry(at, dflname(file));
    }
}

MirrorNames kviMirrorNames() {
    MirrorNames saved;
    for (MirrorName m : g_name_state) saved.state.push_back(static_cast<char>(m));
    saved.names = g_mirror_names;
    saved.raw = g_mirror_raw;
    saved.files = g_mirror_file;
    return saved;
}

void kviRestoreMirrorNames(const MirrorNames& saved) {
    if (saved.state.size() != g_name_state.size() || saved.names.size() != g_mirror_names.size()) return;
    for (std::size_t k = 0; k < saved.state.size(); ++k) g_name_state[k] = static_cast<MirrorName>(saved.state[k]);
    g_mirror_names = saved.names;
    if (saved.raw.size() == g_mirror_raw.size()) g_mirror_raw = saved.raw;
    if (saved.files.size() == g_mirror_file.size()) g_mirror_file = saved.files;
}

MirrorState kviSaveMirror() {
    MirrorState saved;
    saved.headers.assign(globalKebHeader, globalKebHeader + kMirrorEntries);
    saved.pending = g_mirror_pending;
    saved.names = kviMirrorNames();
    return saved;
}

void kviRestoreMirror(const MirrorState& saved) {
    if (saved.headers.size() == static_cast<std::size_t>(kMirrorEntries))
        std::copy(saved.headers.begin(), saved.headers.end(), globalKebHeader);
    if (saved.pending.size() == g_mirror_pending.size()) g_mirror_pending = saved.pending;
    kviRestoreMirrorNames(saved.names);
}

void kviHoldMirror(MirrorHold& held) {
    held.workset.assign(g_mirror_workset.data(), g_mirror_workset.size());
    const char* current = tvGetDefaultWorksetName();
    int entries = cmdfm.ndfl;
    if (current != nullptr) entries = std::max(entries, row_count(tvGetTreeByName(current)));
    if (!g_mirror_workset.empty() && (current == nullptr || g_mirror_workset != current))
        entries = std::max(entries, row_count(tvGetTreeByName(g_mirror_workset.c_str())));
    const auto n = static_cast<std::size_t>(std::clamp(entries, 0, kMirrorEntries));
    // Entry by entry: a copy of them all at once would be one string move
    // of every byte.
    held.headers.reserve(n);
    for (std::size_t k = 0; k < n; ++k) held.headers.push_back(globalKebHeader[k]);
    held.pending.assign(g_mirror_pending.begin(), g_mirror_pending.begin() + static_cast<std::ptrdiff_t>(n));
    held.raw.assign(g_mirror_raw.begin(), g_mirror_raw.begin() + static_cast<std::ptrdiff_t>(n));
    held.state.reserve(n);
    for (std::size_t k = 0; k < n; ++k) held.state.push_back(static_cast<char>(g_name_state[k]));
    held.names.reserve(n);
    for (std::size_t k = 0; k < n; ++k) held.names.emplace_back(g_mirror_names[k].data(), g_mirror_names[k].size());
    held.files.assign(g_mirror_file.begin(), g_mirror_file.begin() + static_cast<std::ptrdiff_t>(n));
}

void kviPutBackMirror(const MirrorHold& held) {
    g_mirror_workset.assign(held.workset.data(), held.workset.size());
    const std::size_t n = held.headers.size();
    for (std::size_t k = 0; k < n; ++k) globalKebHeader[k] = held.headers[k];
    std::copy(held.pending.begin(), held.pending.end(), g_mirror_pending.begin());
    std::copy(held.raw.begin(), held.raw.end(), g_mirror_raw.begin());
    for (std::size_t k = 0; k < n; ++k) g_name_state[k] = static_cast<MirrorName>(held.state[k]);
    for (std::size_t k = 0; k < n; ++k) g_mirror_names[k].assign(held.names[k].data(), held.names[k].size());
    std::copy(held.files.begin(), held.files.end(), g_mirror_file.begin());
}

int kviMirrorFile(int row) {
    if (row < 0 || row >= kMirrorEntries) return 0;
    const char* current = tvGetDefaultWorksetName();
    if (current == nullptr || g_mirror_workset != current) return row + 1;
    return g_mirror_file[static_cast<std::size_t>(row)];
}

void kviSettleMirror() {
    DBlist tree = g_mirror_workset.empty() ? nullptr : tvGetTreeByName(g_mirror_workset.c_str());
    int at = 0;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr && at < kMirrorEntries; w = w->next, ++at) {
        // A row made or loaded by the command library is no file of memory:
        // memory rebuilt from it names it from its header.
        if (g_name_state[static_cast<std::size_t>(at)] == MirrorName::added) {
            name_entry(at, std::string());
            g_mirror_file[static_cast<std::size_t>(at)] = 0;
        }
        if (!g_mirror_pending[static_cast<std::size_t>(at)]) continue;
        double ref = 0.0;
        if (g_header_from_rows != nullptr)
            g_header_from_rows(tree, &globalKebHeader[at], w, cmdfm.lshift ? 11 : 9, &ref, cmdfm.nMagSpec);
        g_mirror_pending[static_cast<std::size_t>(at)] = 0;
    }
}

void kviSetTraceConversion(LoadTraceFn load, HeaderFromRowsFn headerFromRows) {
    g_load = load;
    g_header_from_rows = headerFromRows;
}

void kviSetDatabaseLoader(DatabaseLoadFn load) { g_database = load; }

void kviBeginPassRows() { g_pass_rows = PassRows{true, nullptr, 0}; }

void kviEndPassRows() { g_pass_rows = PassRows{}; }

void kviSetLoadPass(void (*begin)(), void (*end)()) {
    g_pass_begin = begin;
    g_pass_end = end;
}

namespace {

// An arrival joined to a waveform: its author (first 15 characters, lower
// case) and phase without trailing white space, and its time.
struct PickCandidate {
    std::string author;
    std::string phase;
    double time;
};

std::string trimmed(const char* text, size_t max) {
    std::string t(text, strnlen(text, max));
    const size_t end = t.find_last_not_of(" \t\n\v\f\r");
    return end == std::string::npos ? std::string() : t.substr(0, end + 1);
}

}  // namespace

void prefPicksToHeader(int n, DBelement wfdiscRow, DBlist tree, double refTime, int* nerr) {
    *nerr = 0;
    if (n < 1 || n > kMirrorEntries || wfdiscRow == nullptr) return;
    const int32_t wfid = static_cast<wfdiscList*>(wfdiscRow)->element->wfid;
    // The arrivals tagged to this waveform, in the order of the arrival rows.
    std::vector<int32_t> arids;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && strcasecmp(trimmed(t->element->tagname, sizeof t->element->tagname).c_str(), "arid") == 0)
            arids.push_back(t->element->tagid);
    std::vector<PickCandidate> candidates;
    for (arrivalList* a = dblFirst<2>(tree); a != nullptr; a = a->next) {
        if (std::find(arids.begin(), arids.end(), a->element->arid) == arids.end()) continue;
        // An "F" arrival marks the end of the event, never a pick.
        if (std::strcmp(a->element->iphase, "F") == 0) continue;
        std::string author = trimmed(a->element->auth, 15);
        for (char& c : author) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        candidates.push_back({author, trimmed(a->element->iphase, sizeof a->element->iphase), a->element->time});
    }
    KEBheader& h = globalKebHeader[n - 1];
    float* times = &h.t0;
    for (int k = 0; k < 10; ++k) {
        times[k] = -12345.0f;
        char* kt = h.kt0 + 9 * k;
        std::memcpy(kt, "-12345  ", 8);
        kt[8] = '\0';
        const std::string wanted = trimmed(kmdfm.ktAu[k], sizeof kmdfm.ktAu[k]);
        const std::string phase = trimmed(kmdfm.ktPh[k], sizeof kmdfm.ktPh[k]);
        std::vector<std::string> authors;
        if (wanted == "-")
            authors.assign(kmdfm.kauthors.begin(),
                           kmdfm.kauthors.begin() + std::min<size_t>(kmdfm.kauthors.size(),
                                                                     static_cast<size_t>(std::max(0, cmdfm.iauthors))));
        else
            authors.push_back(wanted);
        bool taken = false;
        for (const std::string& author : authors) {
            for (const PickCandidate& c : candidates) {
                if (c.author != author || c.phase != phase) continue;
                times[k] = static_cast<float>(c.time - refTime);
                std::string text = c.phase;
                text.resize(8, ' ');
                std::memcpy(kt, text.data(), 8);
                taken = true;
                break;
            }
            if (taken) break;
        }
    }
}

int OnOrOff(const char* rest) {
    if (rest == nullptr) return 2;
    while (*rest == ' ' || *rest == '\t') ++rest;
    char a = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    char b = a != '\0' ? static_cast<char>(std::toupper(static_cast<unsigned char>(rest[1]))) : '\0';
    if (a == 'O' && b == 'N') return 1;
    if (a == 'O' && b == 'F') return 0;
    return 2;
}

// READDB holds memory and the workset while it runs.
const HoldWork readdbwork{{{WHOLELINE, WHOLE_READDB}}};

void xreaddb(const char* text, int* nerr) {
    *nerr = 0;
    int mode = OverWrite;
    std::string copy = text != nullptr ? std::string(text).substr(0, 1000) : std::string();
    // Words of the copy with their positions, so that the selection text
    // keeps the case it was typed in.
    struct Word {
        std::size_t at;
        std::string upper;
    };
    std::vector<Word> words;
    for (std::size_t i = 0; i < copy.size();) {
        while (i < copy.size() && (copy[i] == ' ' || copy[i] == '\t')) ++i;
        if (i >= copy.size()) break;
        std::size_t j = i;
        while (j < copy.size() && copy[j] != ' ' && copy[j] != '\t') ++j;
        std::string up = copy.substr(i, j - i);
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(Word{i, up});
        i = j;
    }
    auto switch_word = [&](std::size_t& k, int& setting) {
        int v = k + 1 < words.size() ? OnOrOff(copy.c_str() + words[k + 1].at) : 2;
        setting = v == 0 ? 0 : 1;
        if (v != 2) ++k;  // the ON or OFF is consumed
    };
    std::size_t k = 0;
    for (; k < words.size(); ++k) {
        const std::string& w = words[k].upper;
        if (w == "MORE") {
            mode = Add;
        } else if (w == "SHIFT") {
            switch_word(k, cmdfm.lshift);
        } else if (w == "SCALE") {
            switch_word(k, cmdfm.lscale);
            if (cmdfm.lscale) {
                setmsg("WARNING", 2119);
                outmsg();
                clrmsg();
            }
        } else if (w == "TRUST") {
            switch_word(k, cmdfm.ltrust);
        } else if (w.size() >= 3 && std::string("MAGNITUDE").rfind(w, 0) == 0) {
            std::string v = k + 1 < words.size() ? words[k + 1].upper : "";
            if (v.substr(0, 3) == "DEF") cmdfm.nMagSpec = Any;
            else if (v == "MB") cmdfm.nMagSpec = MbMag;
            else if (v == "MS") cmdfm.nMagSpec = MsMag;
            else if (v == "ML") cmdfm.nMagSpec = MlMag;
            else {
                // The command's syntax error, printed here: READDB is not
                // split into command tokens that the usual report could show.
                setmsg("ERROR", 1001);
                apcmsg("ILLEGAL PARAM VALUE:");
                apcmsg(v.empty() ? words[k].upper.c_str() : v.c_str());
                outmsg();
                clrmsg();
                *nerr = 1001;
                return;
            }
            ++k;
        } else if (w == "COMMIT") {
            cmdfm.icomORroll = 0;
        } else if (w == "RECALLTRACE" || w == "RECALL") {
            cmdfm.icomORroll = 1;
        } else if (w == "ROLLBACK") {
            cmdfm.icomORroll = 2;
        } else {
            break;
        }
    }
    const std::string selection = k < words.size() ? copy.substr(words[k].at) : std::string();
    std::vector<ReadOrigin> origins;  // of the files in memory that ADD keeps
    if (mode == Add) {
        // Memory is rebuilt from the rows after the selection, the files
        // already there too: a file read without its samples (READHDR)
        // has none there to come back from, and would be lost.
        for (int i = 1; i <= cmdfm.ndfl; ++i) {
            if (Nlndta[i] < 1) {
                *nerr = 1335;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(i));
                return;
            }
        }
        kviAlignFiles(nerr);
        if (*nerr != 0) return;
        cmdfm.nfilesFirst = cmdfm.ndfl;
        for (int i = 1; i <= cmdfm.ndfl; ++i) origins.push_back(readorigin(i));
    } else {
        cmdfm.nreadflag = 0;  // RDB
        cmdfm.nfilesFirst = 0;
    }
    const int trust = cmdfm.nreadflag == 0 || (cmdfm.nreadflag == 1 && cmdfm.ltrust) ? 1 : 0;
    if (g_database == nullptr) return;
    int rows = g_database(trust, selection.c_str(), CreateMode, mode, 0);
    if (rows < 0) {
        // Refused: the loader's numbered error is the current message, and
        // memory and the workset are as they were.
        if (cmmsg.msgnum != 0) *nerr = cmmsg.msgnum;
        return;
    }
    if (rows < 1) {
        std::printf("MESSAGE: No Lines Returned\n");
        return;
    }
    Workset* ws = tvGetDefaultWorkset();
    if (ws == nullptr || ws->tree == nullptr) {
        std::printf("Error: can't get a valid tree.\n");
        return;
    }
    cmdfm.lread = 1;
    TrevakToKeb(ws->tree, mode == OverWrite ? 1 : 0, nerr, 0, 1, &origins);
    cmdfm.lread = 0;
}

namespace {

// The station and channel names of the files in memory, straight from
// their header blocks: a name the tables make must be none of them.
void memory_names(std::unordered_set<std::string>& stations, std::unordered_set<std::string>& channels) {
    auto name = [](const float* block, std::size_t offset) {
        char text[9];
        std::memcpy(text, reinterpret_cast<const char*>(block) + offset, 8);
        text[8] = '\0';
        std::string s(text, strnlen(text, 8));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        const float* block = Ndxhdr[i] > 0 ? cmmem.kebmem[Ndxhdr[i]] : nullptr;
        if (block == nullptr) continue;
        const std::string sta = name(block, offsetof(KEBheader, kstnm)), chan = name(block, offsetof(KEBheader, kcmpnm));
        if (sta.rfind("-12345", 0) != 0) stations.insert(sta);
        if (chan.rfind("-12345", 0) != 0) channels.insert(chan);
    }
}

}  // namespace

void inikvi() {
    setNamesInUse(memory_names);
    // Trace memory reaches the bridge through its hooks.
    dfmhooks.kebToTrevak = kviKebToTrevak;
    dfmhooks.alignFiles = kviAlignFiles;
    dfmhooks.deleteAllKebFiles = [](int* nerr, int lnames) { kviDeleteAllKebFiles(nerr, lnames); };
    dfmhooks.worksetTree = []() -> void* { return tvGetDefaultTree(); };
    dfmhooks.worksetName = tvGetDefaultWorksetName;
    dfmhooks.worksetDelete = tvDeleteWorksetByName;
    dfmhooks.worksetDeleteWfdiscs = [](void* tree, const int* positions, int count) {
        reconciling("the deleting of the rows of files let go of");
        // The positions are those of the files memory has just let go: each
        // names the row its file pairs with, which a command library that
        // deleted rows may have moved up. Rows go from the last to the
        // first, so that each position still names the row it named; the
        // mirror entries follow their rows (watch_wfdiscs), and the files
        // after those gone move up in memory as in the list.
        auto* rows = static_cast<DBlist>(tree);
        std::vector<int> files(positions, positions + count);
        std::vector<int> order = files;
        if (mirrored_tree(rows)) {
            order.clear();
            const int n = row_count(rows);
            for (int at = 0; at < n && at < kMirrorEntries; ++at)
                if (std::find(files.begin(), files.end(), g_mirror_file[static_cast<std::size_t>(at)] - 1) != files.end())
                    order.push_back(at);
        }
        std::sort(order.begin(), order.end(), std::greater<int>());
        for (int at : order)
            if (!dblDeleteWfdiscs(rows, &at, 1)) break;
        if (!mirrored_tree(rows)) return;
        for (int& f : g_mirror_file) {
            const int before = f;
            if (before > 0) f -= static_cast<int>(std::count_if(files.begin(), files.end(), [&](int p) { return p + 1 < before; }));
        }
    };
    dblWatchWfdiscs(watch_wfdiscs);
    dblClearErrorList();
    const char* name = tvGetDefaultWorksetName();
    if (name != nullptr) {
        std::string copy = name;
        tvDeleteWorksetByName(copy.c_str());
    }
}

namespace {

// The mirroring pass over files first .. ndfl into the workset `name`.
// Files before `first` are taken as mirrored already: their ids are those
// their headers hold. With `append` every file of the pass becomes a new
// wfdisc row; otherwise file i updates the row at position i - 1.
void mirror_pass(const std::string& name, int first, int append, int lrecall, int lcommit, int* nerr) {
    const int nfiles = cmdfm.ndfl;
    std::vector<int> ids(static_cast<std::size_t>(nfiles) + 1, 0);  // entry i for file i
    // The ids of files 1 .. noted, and the largest of them (at least 0):
    // entries before file i are final once its turn comes.
    std::unordered_set<int32_t> earlier;
    int32_t earlier_top = 0;
    int noted = 0;
    auto note_through = [&](int last) {
        for (; noted < last; ++noted) {
            const int32_t id = ids[static_cast<std::size_t>(noted) + 1];
            earlier.insert(id);
            earlier_top = std::max(earlier_top, id);
        }
    };
    for (int i = 1; i < first && i <= nfiles; ++i) {
        // The id straight from the header block: making every earlier file
        // current would cost a header copy each.
        const float* block = Ndxhdr[i] > 0 ? cmmem.kebmem[Ndxhdr[i]] : nullptr;
        int32_t id = 0;
        if (block != nullptr)
            std::memcpy(&id, reinterpret_cast<const char*>(block) + offsetof(KEBheader, nwfid), sizeof id);
        ids[static_cast<std::size_t>(i)] = id;
    }
    pair_mirror_with(name.c_str());
    const int trust = cmdfm.nreadflag != LOW ? 1 : 0;
    const float undef = -12345.0f;
    // A file the workset does not take is told by name with its reason;
    // the pass goes on with the others and the command fails.
    int refusals = 0;
    // RECALLTRACE gives each row the event part of its own file, which a
    // command library's deletions may have moved to another position; a
    // file whose row is gone gives nothing (the rebuild lets it go). A
    // commit pairs file i with the row at position i - 1.
    std::vector<int> entries;
    if (lrecall) entries = entries_of_files(row_count(tvGetTreeByName(name.c_str())), nfiles);
    if (g_pass_begin != nullptr) g_pass_begin();
    ListWalk names(kmdfm.kdfl, MDFLNAMES + 1);  // the pass leaves the list as it is
    for (int i = std::max(first, 1); i <= nfiles && i <= kMirrorEntries; ++i) {
        const int at = lrecall ? entries[static_cast<std::size_t>(i)] : i - 1;
        if (at < 0) continue;
        const int data = lcommit && Nlndta[i] > 0;
        int nlen = 0, ndx1 = 0, ndx2 = 0, err = 0;
        getfil(i, data, &nlen, &ndx1, &ndx2, &err);
        if (err != 0) {
            print_error(err);
            *nerr = 1401;
            break;
        }
        // The file's id must differ from those of the files before it (and
        // from 0, its own entry while it is looked at) and fit the tables'
        // column; one that does not takes one more than the largest of
        // them, or the smallest free one when that would not fit.
        note_through(i - 1);
        ids[static_cast<std::size_t>(i)] = 0;
        if (*nwfid == 0 || *nwfid > kLargestTableId || earlier.count(*nwfid) != 0) {
            *nwfid = nextFittingId(earlier_top, [&](int32_t id) { return earlier.count(id) != 0; });
            ids[static_cast<std::size_t>(i)] = *nwfid;
            putfil(i, &err);
        } else {
            ids[static_cast<std::size_t>(i)] = *nwfid;
        }
        if (*leven) {
            *e = evenend();
        } else if (data && Ncomp[i] > 1) {
            float mean;
            extrmaKnown(cmmem.kebmem[ndx2], nlen, b, e, &mean);
        }
        if (*stla != undef && *stlo != undef && *evla != undef && *evlo != undef && *lcalda) {
            *dist = *az = *baz = *gcarc = 0.0f;
            if (std::fabs(*stla - *evla) > 1e-6f || std::fabs(*stlo - *evlo) > 1e-6f) {
                int derr = 0;
                distaz(*evla, *evlo, stla, stlo, 1, dist, az, baz, gcarc, &derr);
                if (derr != 0) *dist = *az = *baz = *gcarc = undef;
            }
        }
        if (data) extrmaKnown(cmmem.kebmem[ndx1], nlen, depmin, depmax, depmen);
        // A station or channel name the file lacks is made for the tables
        // by the loader; the file itself keeps it undefined.
        putfil(i, &err);  // the id, end time, distances and extrema stay with the file
        KEBheader& mirror = globalKebHeader[at];
        if (lrecall) {
            recall_event_part(&mirror, i);
            // The samples come back from the row: its length stays the
            // row's, whatever memory's NPTS.
            if (const wfdiscList* row = row_at(tvGetTreeByName(name.c_str()), at)) mirror.npts = row_length(row);
        } else {
            KebHeaderToDB(&mirror, allHeader, i);
        }
        kebKEBdata samples{*iftype, data && Ncomp[i] > 1 ? heldblock(ndx2) : nullptr,
                           data ? heldblock(ndx1) : nullptr, Nlndta[i] == *npts};
        if (lcommit && *leven && *iftype != *ixyz && !deltafits(*delta)) {
            // A row's rate is the reciprocal of DELTA: no row is made of an
            // interval that breaks the rule, which no reader would take back.
            kviRefused(i, dblGetNumErrors(), "its sampling interval (DELTA) is impossible");
            ++refusals;
            continue;
        }
        if (data && Nlndta[i] < *npts) {
            // The samples would be copied past the end of the file's blocks.
            kviRefused(i, dblGetNumErrors(), "its header gives more samples than it holds");
            ++refusals;
            continue;
        }
        if (g_load != nullptr) {
            // The loader trims the texts of the header it is given; the
            // mirror keeps memory's form.
            KEBheader copy = mirror;
            const int errors = dblGetNumErrors();
            g_loading_file = i;
            const int loaded = g_load(&copy, lcommit ? &samples : nullptr, name.c_str(), 0, append ? -1 : at, data, trust);
            g_loading_file = 0;
            if (!loaded) {
                kviRefused(i, errors);
                ++refusals;
                continue;
            }
        }
        name_entry(at, names.text(i));
    }
    if (g_pass_end != nullptr) g_pass_end();
    gcCollect(tvGetDefaultTree());
    if (refusals > 0 && *nerr == 0) *nerr = 1407;
}

}  // namespace

void kviRefused(int n, int errors, const char* reason) {
    std::string why = reason != nullptr ? reason : "";
    if (why.empty()) {
        if (const char* text = dblGetErrorMessage(); text != nullptr && dblGetNumErrors() > errors) {
            why = text;
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            const std::size_t cut = why.find_last_of('\n');
            if (cut != std::string::npos) why.erase(0, cut + 1);
        }
        if (why.empty()) why = "the workset refused it";
    }
    if (cmmsg.msgnum == 1407) {
        outmsg();
        clrmsg();
    }
    setmsg("ERROR", 1407);
    apcmsg(dflname(n));
    aplmsg(why);
}

void kviKebToTrevak(int ldelete, int lrecall, int lcommit, int* nerr) {
    *nerr = 0;
    reconciling("the mirroring of memory into the workset");
    dblClearErrorList();
    const char* current = tvGetDefaultWorksetName();
    std::string name = current != nullptr ? current : "";
    if (current != nullptr && ldelete) tvDeleteWorksetByName(name.c_str());
    if (current == nullptr) {
        name = "workset01";
        ldelete = 1;
    }
    if (ldelete) lrecall = 0;
    if (lrecall) lcommit = 0;
    if (ldelete) tvCreateEmptyWorkset(name.c_str());
    mirror_pass(name, 1, ldelete, lrecall, lcommit, nerr);
}

void kviKebToTrevakAppend(int first, int* nerr) {
    *nerr = 0;
    reconciling("the mirroring of memory into the workset");
    dblClearErrorList();
    const char* current = tvGetDefaultWorksetName();
    if (current == nullptr) {
        kviKebToTrevak(1, 0, 1, nerr);
        return;
    }
    mirror_pass(current, first, 1, 0, 1, nerr);
}

void rollback(int selector, int* nerr) {
    *nerr = 0;
    reconciling("the rebuilding of memory from the workset");
    dblClearErrorList();
    DBlist tree = tvGetDefaultTree();
    if (tree == nullptr) {
        // Without a workset there is nothing to rebuild from: memory stays
        // (the caller reports the error).
        *nerr = 1401;
        return;
    }
    pair_mirror_with(tvGetDefaultWorksetName());
    const int rows = row_count(tree);
    if (selector == wfHeader) {
        const std::vector<int> entries = entries_of_files(rows, cmdfm.ndfl);
        for (int i = 1; i <= cmdfm.ndfl; ++i) {
            const int at = entries[static_cast<std::size_t>(i)];
            if (at < 0) continue;
            int nlen = 0, a = 0, c = 0, err = 0;
            getfil(i, 0, &nlen, &a, &c, &err);
            if (err == 0) recall_event_part(&globalKebHeader[at], 0);
        }
    }
    // The files in memory are held aside while memory is rebuilt from the
    // rows, each row from its own mirror entry: a row that gives no data
    // file leaves the file it pairs with as it was, and the rows after it
    // still come back. A header-only file (READHDR) comes back from its row
    // as the header committed. Each file takes the name its mirror entry
    // keeps (rows deleted since took theirs along); memory's name list is
    // made anew in row order, and a file whose row is gone goes.
    const int former = cmdfm.ndfl;
    std::vector<FileEntry> held;
    std::vector<std::string> formerNames;
    std::vector<ReadOrigin> formerOrigins;
    held.reserve(static_cast<std::size_t>(std::max(former, 0)));
    for (int n = 1; n <= former; ++n) {
        formerOrigins.push_back(readorigin(n));
        held.push_back(takefileentry(n));
        formerNames.push_back(dflname(n));
    }
    std::vector<char> taken(held.size(), 0);
    setfield(kmdfm.kdfl, MDFLNAMES + 1, "");
    auto add_name = [](const std::string& text) {
        int e = 0;
        putcl(kmdfm.kdfl, MDFLNAMES + 1, text.c_str(), static_cast<int>(text.size()) + 1, &e);
        return e == 0 && !text.empty();
    };
    cmdfm.ndfl = 0;
    forgetcurfile();
    int n = 0, refused = 0, at = -1;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
        if (++at >= kMirrorEntries) break;
        const std::size_t entry = static_cast<std::size_t>(at);
        // The file of memory this row pairs with, if it is one.
        const int file = g_mirror_file[entry];
        const bool own = file >= 1 && file <= former && !taken[static_cast<std::size_t>(file - 1)];
        const std::size_t from = own ? static_cast<std::size_t>(file - 1) : 0;
        if (own) taken[from] = 1;
        cmdfm.ndfl = ++n;
        const std::string wanted = g_name_state[entry] == MirrorName::known ? g_mirror_names[entry]
                                   : own                                     ? formerNames[from]
                                                                             : std::string();
        // Without a name the file is named from its header.
        const bool named = add_name(wanted);
        int err = 0;
        // The file holds what its row holds: the row's length, never past
        // the end of its arrays, whatever NPTS the header committed for it
        // (a command library may have given the row other samples).
        globalKebHeader[at].npts = row_length(w);
        {
            const bool headerOnly = own && held[from].lndta == 0;
            kviMakeFile(n, at, &globalKebHeader[at], w->seis, named ? 0 : 1, 0, &err, headerOnly);
            if (err != 0 && named) fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
        }
        if (err == 0) {
            name_entry(at, dflname(n));
            g_mirror_file[entry] = n;
            // A file rebuilt from its own row was still read from its file.
            if (own) keepreadorigin(n, formerOrigins[from]);
            continue;
        }
        // 1402 with the file and its reason is the current message.
        ++refused;
        release_entry_blocks(n);
        if (own) {
            putfileentry(n, held[from]);
            held[from] = FileEntry{};
            add_name(formerNames[from]);
            aplmsg("the file stays in memory as it was");
            g_mirror_file[entry] = n;
        } else {
            cmdfm.ndfl = --n;
            g_mirror_file[entry] = 0;
        }
        outmsg();
        clrmsg();
    }
    // Files of rows that no longer exist go, as do those replaced.
    for (const FileEntry& e : held) releasefileentry(e);
    // The overall data range (YLIM ALL) is that of the files rebuilt.
    setrng();
    forgetcurfile();
    if (refused > 0) *nerr = 1401;
}

void TrevakToKeb(DBlist tree, int newNames, int* nerr, int progress, int cut,
                 const std::vector<ReadOrigin>* origins) {
    reconciling("the replacing of memory by the workset's waveforms");
    const int refType = cmdfm.lshift ? 11 : 9;
    const int mag = cmdfm.nMagSpec;
    *nerr = 0;
    dblClearErrorList();
    pair_mirror_with(tvGetDefaultWorksetName());
    // Memory is made anew from the rows, file n from the row at n - 1.
    pair_by_position();
    int err = 0;
    int former = kviDeleteAllKebFiles(&err, newNames);
    if (err != 0) {
        *nerr = 1401;
        return;
    }
    // Rows past the files in memory (all of them for a fresh read) hold
    // their samples as they were read.
    std::fill(g_mirror_raw.begin() + (newNames ? 0 : std::clamp(former, 0, kMirrorEntries)), g_mirror_raw.end(), 1);
    int n = 0;
    // The file in memory before that the next row rebuilt under its own
    // name pairs with.
    std::size_t formerAt = 0;
    // A row that gives no data file leaves the workset with its message
    // (1402, the file and the reason) and the rows after it are read: the
    // last such message stays current until it is known whether any file
    // came, a warning then, else the error.
    bool skipped = false;
    // Where the name list's text ends, found once: each new file's name is
    // put after it without a look through the list's padding. The names
    // the mirror takes are read with the place of the last one kept: the
    // list only grows at its end between two of them (a file that fails
    // takes its name away, and the walk starts again).
    int nameEnd = lastcl(kmdfm.kdfl, MDFLNAMES + 1);
    ListWalk names(kmdfm.kdfl, MDFLNAMES + 1);
    wfdiscList* next = nullptr;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = next) {
        next = w->next;
        if (n >= kMirrorEntries || g_header_from_rows == nullptr) break;
        if (progress) {
            std::printf(".");
            if ((n + 1) % 80 == 0) std::printf("\n");
            std::fflush(stdout);
        }
        double ref = 0.0;
        g_header_from_rows(tree, &globalKebHeader[n], w, refType, &ref, mag);
        cmdfm.ndfl = ++n;
        if (cmdfm.lpref) {
            prefPicksToHeader(n, w, tree, ref, &err);
            if (err != 0) {
                *nerr = 1401;
                cmdfm.ndfl = n - 1;
                break;
            }
        }
        const int named = newNames || n > former;
        if (skipped) {
            typmsg("WARNING");
            outmsg();
            clrmsg();
            skipped = false;
        }
        rebuild_file(n, &globalKebHeader[n - 1], w->seis, named, named ? cut : 0, &err, &nameEnd);
        if (!named) {
            // A file of memory rebuilt under its own name was still read
            // from its file.
            if (err == 0 && origins != nullptr && formerAt < origins->size()) keepreadorigin(n, (*origins)[formerAt]);
            ++formerAt;
        }
        if (err != 0) {
            skipped = true;
            names.restart();
            release_entry_blocks(n);
            if (!named) {
                // A file of memory rebuilt under its own name: the name
                // goes with it.
                fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
                nameEnd = lastcl(kmdfm.kdfl, MDFLNAMES + 1);
                --former;
            }
            int at = n - 1;
            dblDeleteWfdiscs(tree, &at, 1);
            cmdfm.ndfl = --n;
            continue;
        }
        name_entry(n - 1, names.text(n));
        if (cmdfm.lcut && cut && g_load != nullptr) {
            globalKebHeader[n - 1].b = *b;
            globalKebHeader[n - 1].e = *e;
            globalKebHeader[n - 1].npts = *npts;
            // The row takes memory's samples, SCALE applied if it was.
            globalKebHeader[n - 1].scale = *scale;
            kebKEBdata samples{globalKebHeader[n - 1].iftype, Ncomp[n] > 1 ? heldblock(Ndxdta(n, 2)) : nullptr,
                               heldblock(Ndxdta(n, 1)), Nlndta[n] == *npts};
            const char* name = tvGetDefaultWorksetName();
            std::string workset = name != nullptr ? name : "workset01";
            KEBheader copy = globalKebHeader[n - 1];
            const int errors = dblGetNumErrors();
            if (!g_load(&copy, &samples, workset.c_str(), 0, n - 1, 1, cmdfm.nreadflag != LOW ? 1 : 0)) {
                kviRefused(n, errors);
                *nerr = 1407;
            }
        }
    }
    if (skipped) {
        // Some file of this read came (with MORE: beyond those in memory
        // before): the read stands.
        if (n > (newNames ? 0 : former)) {
            typmsg("WARNING");
            outmsg();
            clrmsg();
        } else if (*nerr == 0) {
            *nerr = 1402;
        }
    }
    if (progress) std::printf("\n");
    gcCollect(tree);
}

void kviAlignFiles(int* nerr) {
    *nerr = 0;
    reconciling("the reconciliation of memory and the workset");
    switch (cmdfm.icomORroll) {
        case 0: kviKebToTrevak(0, 0, 1, nerr); break;
        case 1:
            kviKebToTrevak(0, 1, 0, nerr);
            if (*nerr == 0) rollback(wfHeader, nerr);
            break;
        case 2: rollback(allHeader, nerr); break;
        default: break;
    }
}

void xcommit(int* nerr) { kviKebToTrevak(0, 0, 1, nerr); }

void xrecall(int* nerr) {
    kviKebToTrevak(0, 1, 0, nerr);
    if (*nerr == 0) rollback(wfHeader, nerr);
}

void xrollback(int* nerr) { rollback(allHeader, nerr); }

namespace {

// The word that begins at `at`, up to a blank, upper-cased; its end in *end.
std::string trevakname(const char* line, int len, int at, int* end) {
    *end = at;
    while (*end < len && line[*end] != '\0' && line[*end] != ' ') ++*end;
    const int n = *end - at;
    if (n < 2 || n > 80) return std::string();
    std::string word(line + at, static_cast<std::size_t>(n));
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// The whole-line command of a first word, 0 for none.
int trevakcommand(const std::string& word) {
    if ((word == "READDB" || word == "RDB") && g_database != nullptr) return WHOLE_READDB;
    if (word == "COMMIT") return WHOLE_COMMIT;
    if (word == "RECALL" || word == "RECALLTRACE") return WHOLE_RECALL;
    if (word == "ROLLBACK" || word == "RB") return WHOLE_ROLLBACK;
    return 0;
}

// Where the first word of a line begins, and whether it can begin a
// whole-line command (every one begins with C or R: other lines are let go
// before their first word is measured).
[[gnu::hot]] bool trevakstart(const char* line, int len, int* at) {
    *at = 0;
    if (line == nullptr) return false;
    // The C locale's white space, looked at directly.
    while (*at < len && (line[*at] == ' ' || (line[*at] >= '\t' && line[*at] <= '\r'))) ++*at;
    const char head = *at < len ? line[*at] : '\0';
    return head == 'C' || head == 'R' || head == 'c' || head == 'r';
}

}  // namespace

[[gnu::hot]] int TrevakCommand(const char* line, int len) {
    int at = 0;
    if (!trevakstart(line, len, &at)) return 0;
    int end = at;
    return trevakcommand(trevakname(line, len, at, &end));
}

void TrevakRun(int command, const char* line, int len, int* nerr) {
    *nerr = 0;
    int at = 0;
    trevakstart(line, len, &at);
    int end = at;
    trevakname(line, len, at, &end);
    switch (command) {
        case WHOLE_READDB: {
            const int rest = std::min(end, len);
            xreaddb(std::string(line + rest, static_cast<std::size_t>(len - rest)).c_str(), nerr);
            break;
        }
        case WHOLE_COMMIT: xcommit(nerr); break;
        case WHOLE_RECALL: xrecall(nerr); break;
        case WHOLE_ROLLBACK: xrollback(nerr); break;
        default: break;
    }
}

int TrevakCode(const char* line, int len, int* nerr) {
    *nerr = 0;
    const int command = TrevakCommand(line, len);
    if (command == 0) return 0;
    TrevakRun(command, line, len, nerr);
    return 1;
}

bool TrevakLine(const char* line, int len) { return TrevakCommand(line, len) != 0; }

}  // namespace keb
