/*
 * Finds, hands out and renumbers the integer ids that link the rows of a table tree, and also
 * reorders or deletes waveform rows, makes unique station and channel names and attaches remark
 * rows to other rows. Ids are worked out by walking the tree's linked row lists at each call;
 * nothing is cached or reserved, so a caller must store a new id in a row before asking for the
 * next, or it gets the same number again. The replace functions write the new id without looking
 * whether it is taken, so it should be chosen first. Only the name counters and the shared name
 * buffer outlive a call.
 */
#include "workset/ids.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "workset/css_strcmp.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/stationnames.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"

namespace keb {

namespace {

// Applies f to every row of table T.
template <int T, class F>
void each_row(DBlist tree, F&& f) {
    // The link to the next row is read after f returns, so f may change the row's fields but must
    // not delete the row.
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) f(*e->element);
}

// The id a new row of table T takes for the field get gives: one more
// than the largest value when that fits the tables' column, else the
// smallest positive value no row holds (nextFittingId).
template <int T, class Get>
int next_free(DBlist tree, Get get) {
    // Starting from 0 leaves negative ids out of account and gives an empty table the id 1. Rows
    // with 3 and 7 give 8; the gaps are not filled while the column has room.
    int32_t top = 0;
    each_row<T>(tree, [&](auto& r) { top = std::max(top, get(r)); });
    if (top < kLargestTableId) return top + 1;
    // Reached only when the top of the column is taken. The sorted copy makes each probe a binary
    // search instead of a walk of the list: with 1, 2, 4 and 99999999 held, the probes 1, 2, 3 end
    // at 3.
    std::vector<int32_t> used;
    each_row<T>(tree, [&](auto& r) { used.push_back(get(r)); });
    std::sort(used.begin(), used.end());
    return nextFittingId(top, [&](int32_t id) { return std::binary_search(used.begin(), used.end(), id); });
}

template <int T, class Get>
bool any_row(DBlist tree, Get pred) {
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next)
        if (pred(*e->element)) return true;
    return false;
}

// Does nothing when the field holds another id, so callers can run it over whole tables.
void replace_in(int32_t& field, int oldId, int newId) {
    if (field == oldId) field = newId;
}

}  // namespace

// ---- wfid ------------------------------------------------------------

int dblWfidInUse(DBlist tree, int wfid) {
    // Answers 1 or 0, unlike the orid and evid lookups, which hand back the list element found.
    return any_row<15>(tree, [&](const wfdisc& r) { return r.wfid == wfid; }) ? 1 : 0;
}

int dblNextAvailableWfid(DBlist tree) {
    return next_free<15>(tree, [](const wfdisc& r) { return r.wfid; });
}

// Every row table except remark carries a wfid, so the renumbering goes through all of them rather
// than a chosen few.
void dblReplaceWfid(DBlist tree, int oldId, int newId) {
    for (int table : kRowTables) {
        if (table == dbl_LIST_REMARK) continue;
        // visitTable turns the run-time table number into a compile-time one, which each_row needs
        // to pick the row type.
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            // The run-time skip above does not stop this generic lambda from being compiled for
            // table 9, so the test has to be made at compile time too.
            if constexpr (T != 9) each_row<T>(tree, [&](auto& r) { replace_in(r.wfid, oldId, newId); });
        });
    }
}

// ---- orid ------------------------------------------------------------

DBelement dblOridInUse(DBlist tree, int orid) {
    // Gives the first list element with this orid, or null, so the result serves both as a yes or
    // no and as the row itself.
    for (originList* e = dblFirst<8>(tree); e != nullptr; e = e->next)
        if (e->element->orid == orid) return e;
    return nullptr;
}

int dblNextAvailableOrid(DBlist tree) {
    return next_free<8>(tree, [](const origin& r) { return r.orid; });
}

// Changes every assoc row, since many may name one origin, but only the first match among the
// origerr, origin and event rows: it counts on an orid standing at most once in each of those.
void dblReplaceOrid(DBlist tree, int oldId, int newId) {
    each_row<3>(tree, [&](assoc& r) { replace_in(r.orid, oldId, newId); });
    for (origerrList* e = dblFirst<7>(tree); e != nullptr; e = e->next)
        if (e->element->orid == oldId) {
            e->element->orid = newId;
            break;
        }
    for (originList* e = dblFirst<8>(tree); e != nullptr; e = e->next)
        if (e->element->orid == oldId) {
            e->element->orid = newId;
            break;
        }
    for (eventList* e = dblFirst<4>(tree); e != nullptr; e = e->next)
        if (e->element->prefor == oldId) {
            e->element->prefor = newId;
            break;
        }
}

// ---- evid ------------------------------------------------------------

DBelement dblEvidInUse(DBlist tree, int evid) {
    for (eventList* e = dblFirst<4>(tree); e != nullptr; e = e->next)
        if (e->element->evid == evid) return e;
    return nullptr;
}

int dblNextAvailableEvid(DBlist tree) {
    return next_free<4>(tree, [](const event& r) { return r.evid; });
}

void dblReplaceEvid(DBlist tree, int oldId, int newId) {
    each_row<4>(tree, [&](event& r) { replace_in(r.evid, oldId, newId); });
    each_row<8>(tree, [&](origin& r) { replace_in(r.evid, oldId, newId); });
    // A wftag row's tagid is an evid only when its tagname says so; the same number under another
    // tag is a different kind of id and must stay.
    each_row<16>(tree, [&](wftag& r) {
        if (std::strcmp(r.tagname, "evid") == 0) replace_in(r.tagid, oldId, newId);
    });
}

// ---- arid ------------------------------------------------------------

int dblAridInUse(DBlist tree, int arid) {
    return any_row<2>(tree, [&](const arrival& r) { return r.arid == arid; }) ? 1 : 0;
}

int dblNextAvailableArid(DBlist tree) {
    return next_free<2>(tree, [](const arrival& r) { return r.arid; });
}

void dblReplaceArid(DBlist tree, int oldId, int newId) {
    each_row<2>(tree, [&](arrival& r) { replace_in(r.arid, oldId, newId); });
    each_row<3>(tree, [&](assoc& r) { replace_in(r.arid, oldId, newId); });
    // As for evid, only tags named "arid" hold an arrival's id in tagid.
    each_row<16>(tree, [&](wftag& r) {
        if (std::strcmp(r.tagname, "arid") == 0) replace_in(r.tagid, oldId, newId);
    });
}

// ---- chanid ----------------------------------------------------------

int dblChanidInUse(DBlist tree, int chanid) {
    // In use here means held by a wfdisc row; the other tables with a chanid are not consulted.
    return any_row<15>(tree, [&](const wfdisc& r) { return r.chanid == chanid; }) ? 1 : 0;
}

int dblNextAvailableChanid(DBlist tree) {
    return next_free<15>(tree, [](const wfdisc& r) { return r.chanid; });
}

// The four tables renumbered here refer to one another through chanid, so they have to change
// together.
void dblReplaceChanid(DBlist tree, int oldId, int newId) {
    each_row<2>(tree, [&](arrival& r) { replace_in(r.chanid, oldId, newId); });
    each_row<10>(tree, [&](sensor& r) { replace_in(r.chanid, oldId, newId); });
    each_row<12>(tree, [&](sitechan& r) { replace_in(r.chanid, oldId, newId); });
    each_row<15>(tree, [&](wfdisc& r) { replace_in(r.chanid, oldId, newId); });
}

// ---- inid ------------------------------------------------------------

int dblInidInUse(DBlist tree, int inid) {
    return any_row<6>(tree, [&](const instrument& r) { return r.inid == inid; }) ? 1 : 0;
}

int dblNextAvailableInid(DBlist tree) {
    return next_free<6>(tree, [](const instrument& r) { return r.inid; });
}

void dblReplaceInid(DBlist tree, int oldId, int newId) {
    each_row<6>(tree, [&](instrument& r) { replace_in(r.inid, oldId, newId); });
    each_row<10>(tree, [&](sensor& r) { replace_in(r.inid, oldId, newId); });
}

// ---- Waveform order --------------------------------------------------

int dblSortWfdiscList(DBlist tree, const int* order, int n) {
    // order[k] is the present position of the row that is to stand at k: rows A, B, C with order
    // 2, 0, 1 become C, A, B. The caller must give each present position exactly once.
    if (tree == nullptr || order == nullptr || n < 1) return 0;
    // A single row has only one order, so this succeeds without looking at the list or at
    // order[0].
    if (n == 1) return 1;
    int count = dblGetNumWaveformsInMemory(tree);
    // The pointer array below has n places and is filled from the whole list, so the two counts
    // must agree exactly.
    if (count != n) {
        std::printf("Error in dblSortWfdiscList: Nitems != List Count!\n");
        return 0;
    }
    // All indexes are checked before a link is touched, so a refusal leaves the list in its old
    // order.
    for (int k = 0; k < n; ++k) {
        if (order[k] < 0 || order[k] >= n) {
            std::printf("Error in dblSortWfdiscList: One or more Index values out of bounds!\n");
            return 0;
        }
    }
    auto** items = static_cast<wfdiscList**>(tvMalloc(static_cast<std::size_t>(n) * sizeof(wfdiscList*)));
    if (items == nullptr) {
        std::printf("Error in dblSortWfdiscList: Could not allocate PntrArray!\n");
        return 0;
    }
    int k = 0;
    // The old order is saved first, because the loop below overwrites the links that a walk would
    // follow.
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) items[k++] = e;
    auto* t = static_cast<DBtree*>(tree);
    wfdiscList* prev = nullptr;
    for (k = 0; k < n; ++k) {
        wfdiscList* e = items[order[k]];
        e->prev = prev;
        if (prev != nullptr) prev->next = e;
        else t->first[dbl_LIST_WFDISC] = e;
        prev = e;
    }
    // The new last row still points to its old successor. In the example B would still lead to C,
    // now the head, and every walk would go round for ever.
    prev->next = nullptr;
    t->last[dbl_LIST_WFDISC] = prev;
    tvFree(items);
    return 1;
}

int dblDeleteWfdiscs(DBlist tree, const int* positions, int n) {
    if (positions == nullptr || n < 1) return 0;
    // The rows go one after the other, each position counted in the list
    // as the deletions before it left it. Every position is checked on
    // that list first: one that holds no row deletes nothing at all.
    std::vector<wfdiscList*> rows;
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) rows.push_back(e);
    std::vector<wfdiscList*> doomed;
    for (int k = 0; k < n; ++k) {
        // Positions count in the shrinking list: with rows A, B, C, D, positions 1, 1 delete B and
        // C, while 0, 3 are refused, as only three rows remain after the first.
        const int at = positions[k];
        if (at < 0 || static_cast<std::size_t>(at) >= rows.size()) {
            std::fprintf(stderr, "Failed to delete wfdisc with index %d.\n", at);
            return 0;
        }
        doomed.push_back(rows[static_cast<std::size_t>(at)]);
        rows.erase(rows.begin() + at);
    }
    // Deleting by pointer, after all positions are resolved, means no deletion can shift what a
    // later one refers to.
    for (wfdiscList* row : doomed) dblDeleteTableInstance(dbl_LIST_WFDISC, tree, row);
    return 1;
}

// ---- Unique names ----------------------------------------------------

namespace {

// The counters run on from call to call and across trees, so a number once tried is not tried
// again in later calls.
int g_station_counter = 0;
int g_channel_counter = 0;

// The name's first four characters (fewer when the counter's digits need
// the room of a field of `width` characters), then the counter in
// upper-case hexadecimal with at least two digits: a name that begins with
// a digit keeps its characters rather than becoming a bare number.
std::string candidate(const char* name, int k, int width) { return nameCandidate(name, k, width); }

// Both name makers return this one buffer: a made name lasts only until the next is made, so copy
// a station name before asking for a channel name.
char g_name_buffer[32];

const char* in_buffer(const std::string& s) {
    std::snprintf(g_name_buffer, sizeof g_name_buffer, "%s", s.c_str());
    return g_name_buffer;
}

bool site_has(DBlist tree, const char* sta) {
    return any_row<11>(tree, [&](const site& r) { return CSSstrcmp(r.sta, sta) == 0; });
}

// A channel name clashes only within its own station; another station may use the same one.
bool sitechan_has(DBlist tree, const char* sta, const char* chan) {
    return any_row<12>(tree, [&](const sitechan& r) {
        return CSSstrcmp(r.sta, sta) == 0 && CSSstrcmp(r.chan, chan) == 0;
    });
}

}  // namespace

// A name that is free comes back as the caller's own pointer, not a copy; only a made name lies in
// the shared buffer.
const char* MakeUniqueSiteName(DBlist tree, const char* sta) {
    if (sta == nullptr) return nullptr;
    if (!site_has(tree, sta)) return sta;
    std::string c;
    do {
        // The width leaves one character of the field for the closing NUL.
        c = candidate(sta, ++g_station_counter, static_cast<int>(sizeof(site::sta)) - 1);
    } while (site_has(tree, c.c_str()));
    return in_buffer(c);
}

const char* MakeUniqueChanName(DBlist tree, const char* sta, const char* chan) {
    // Without a station there is nothing to judge a clash against, so chan is returned as given,
    // null included.
    if (sta == nullptr || chan == nullptr) return chan;
    if (!sitechan_has(tree, sta, chan)) return chan;
    std::string c;
    do {
        c = candidate(chan, ++g_channel_counter, static_cast<int>(sizeof(sitechan::chan)) - 1);
    } while (sitechan_has(tree, sta, c.c_str()));
    return in_buffer(c);
}

// ---- Comments --------------------------------------------------------

namespace {

// The commid field of a row of a table that takes comments, or null.
int32_t* commid_of(int table, DBelement element) {
    // The element is untyped, so table must be the one the row really belongs to, or the cast
    // reads it as another struct. The pointer returned leads into the row itself, which lets a
    // caller write a new commid through it.
    switch (table) {
        case 2: return &static_cast<arrivalList*>(element)->element->commid;
        case 3: return &static_cast<assocList*>(element)->element->commid;
        case 4: return &static_cast<eventList*>(element)->element->commid;
        case 7: return &static_cast<origerrList*>(element)->element->commid;
        case 8: return &static_cast<originList*>(element)->element->commid;
        case 13: return &static_cast<stassocList*>(element)->element->commid;
        case 15: return &static_cast<wfdiscList*>(element)->element->commid;
        default: return nullptr;
    }
}

// At most N-1 characters of the text into the field, NUL-terminated, as
// snprintf's "%s" would put them, without a pass through its format.
template <std::size_t N>
void put_text(char (&field)[N], const char* text) {
    // The field's size comes from its array type. A field of 4 characters takes "abc" from
    // "abcdef"; after a shorter text the bytes past the NUL keep their old content.
    const std::size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The comment id field of a row given to the routine, or null (reported
// when the tree or the row is missing).
int32_t* comment_id(DBlist tree, int table, DBelement element, const char* routine) {
    const char* missing = tree == nullptr ? "Null input tree" : element == nullptr ? "Null row pointer" : nullptr;
    // A table that takes no comments gives null here without an error being set; only a missing
    // tree or row is reported.
    if (missing == nullptr) return commid_of(table, element);
    dblSetError(1, (std::string("ERROR: ") + missing + " in " + routine + ".\n").c_str());
    return nullptr;
}

}  // namespace

int dblCommentNextLine(DBlist tree, int32_t commid) {
    // The largest line from -1 up, or none.
    int32_t top = -2;
    each_row<9>(tree, [&](const remark& r) {
        if (r.commid == commid) top = std::max(top, r.lineno);
    });
    if (top < 0) return top + 1;  // -1 when there is none, 0 after line -1
    // Only lines of this same comment count as used, since each comment numbers its lines on its
    // own.
    return nextFittingId(top, [&](int32_t line) {
        return any_row<9>(tree, [&](const remark& r) { return r.commid == commid && r.lineno == line; });
    });
}

// The floor of 0 makes the first commid handed out 1, even when every remark holds a negative one.
int32_t dblLargestCommid(DBlist tree) {
    int32_t top = 0;
    each_row<9>(tree, [&](const remark& r) { top = std::max(top, r.commid); });
    return top;
}

remarkList* dblAddCommentAt(DBlist tree, int table, DBelement element, const char* text, int next, int32_t top) {
    int32_t* commid = comment_id(tree, table, element, "dblAddComment");
    if (commid == nullptr) return nullptr;
    if (next == -1) {
        *commid = nextFittingId(top, [&](int32_t id) {
            return any_row<9>(tree, [&](const remark& r) { return r.commid == id; });
        });
        next = 1;
    }
    auto* e = static_cast<remarkList*>(dblCreateTableInstance(tree, dbl_LIST_REMARK));
    if (e == nullptr) return nullptr;
    e->element->commid = *commid;
    e->element->lineno = next;
    // A null text still makes a remark row, with an empty text.
    put_text(e->element->remark, text != nullptr ? text : "");
    put_text(e->element->lddate, tmListEpochTime(tmGetEpochTime(), 18));
    return e;
}

int dblAddComment(DBlist tree, int table, DBelement element, const char* text) {
    int32_t* commid = comment_id(tree, table, element, "dblAddComment");
    // Checked before the walks below, which need the row's commid; returning here also keeps the
    // error from being set twice.
    if (commid == nullptr) return 0;
    const int next = dblCommentNextLine(tree, *commid);
    // The second walk is made only when a new commid is needed; otherwise top is not used.
    const int32_t top = next == -1 ? dblLargestCommid(tree) : 0;
    return dblAddCommentAt(tree, table, element, text, next, top) != nullptr ? 1 : 0;
}

char** dblGetComments(DBlist tree, int table, DBelement element, int* count) {
    // Cleared first, so every return of null leaves the count at 0.
    if (count != nullptr) *count = 0;
    int32_t* commid = comment_id(tree, table, element, "dblGetComments");
    if (commid == nullptr) return nullptr;
    std::vector<const char*> texts;
    // The texts come in the order of the remark rows, not sorted by lineno, and are only pointers
    // into those rows until copied below.
    each_row<9>(tree, [&](const remark& r) {
        if (r.commid == *commid) texts.push_back(r.remark);
    });
    if (texts.empty()) return nullptr;
    auto** out = static_cast<char**>(tvCalloc(texts.size(), sizeof(char*)));
    if (out == nullptr) return nullptr;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        std::size_t n = std::strlen(texts[k]) + 1;
        out[k] = static_cast<char*>(tvMalloc(n));
        // If memory runs out for one text its entry stays null but is still counted, so a caller
        // must be ready for null entries.
        if (out[k] != nullptr) std::memcpy(out[k], texts[k], n);
    }
    if (count != nullptr) *count = static_cast<int>(texts.size());
    return out;
}

}  // namespace keb
