// Ids, the merge of trees, the order and deletion of waveform rows, unique
// names and comments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "workset/css_strcmp.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/stationnames.h"
#include "workset/tabledump.h"
#include "workset/userdata.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;
using testing::column;
using testing::put;

// Each test builds small trees row by row, calls the library on them and compares the rows that
// are left, mostly as short texts. A row is made with add, its fields are set directly, and column
// or dblFirst reads the result back in list order. The merge tests take a destination and a source
// tree, and build fresh ones for each case so that ids start over. Nearly every tree is deleted by
// the test that made it, a merge's source included, since a merge empties the source but does not
// free it.
class Ids : public WorksetTest {};

// Short so that the column lambdas can join ids into texts such as "1/2D" inline.
std::string n(int32_t v) { return std::to_string(v); }

// The next id is the largest in use plus one, so gaps stay unfilled: 3 and 7 give 8, and -1, 4, 2
// give 5 rather than 1 or 3. The undefined id -1 does not count, so a tree whose rows all hold -1
// starts at 1, just like an empty one.
TEST_F(Ids, NextFreeIds) {
    struct Case {
        std::vector<int> ids;
        int expected;
    } cases[] = {{{}, 1}, {{3, 7}, 8}, {{-1, -1}, 1}, {{-1, 4, 2}, 5}};
    for (const Case& c : cases) {
        DBlist tree = dblNewTree();
        for (int id : c.ids) {
            // One tree serves all five tables, because each function is expected to look at its
            // own id field only. The same numbers in the other tables must not change its answer.
            add<15>(tree)->element->wfid = id;
            add<6>(tree)->element->inid = id;
            add<8>(tree)->element->orid = id;
            add<4>(tree)->element->evid = id;
            add<2>(tree)->element->arid = id;
        }
        EXPECT_EQ(dblNextAvailableWfid(tree), c.expected);
        EXPECT_EQ(dblNextAvailableInid(tree), c.expected);
        EXPECT_EQ(dblNextAvailableOrid(tree), c.expected);
        EXPECT_EQ(dblNextAvailableEvid(tree), c.expected);
        EXPECT_EQ(dblNextAvailableArid(tree), c.expected);
        dblDeleteTree(tree);
    }
}

// The column holds 8 digits, so 99999999 is the last usable id. From 99999998 the successor still
// fits; from 99999999 the search falls back to the smallest free id, which is 1, or 3 when 1 and 2
// are taken. An id of 2147483647 lies past the column and must not be incremented, so with 1 in
// use the answer is 2.
TEST_F(Ids, NextWaveformIdFitsTheTablesColumn) {
    struct Case {
        std::vector<int> ids;
        int expected;
    } cases[] = {{{99999998}, 99999999}, {{99999999}, 1}, {{1, 2, 99999999}, 3}, {{2147483647, 1}, 2}};
    for (const Case& c : cases) {
        DBlist tree = dblNewTree();
        for (int id : c.ids) add<15>(tree)->element->wfid = id;
        EXPECT_EQ(dblNextAvailableWfid(tree), c.expected);
        dblDeleteTree(tree);
    }
}

// Every id of an 8-digit column is made by one rule: one more than the
// largest while that fits, else the smallest free one.
TEST_F(Ids, EveryNextIdFitsTheTablesColumn) {
    // The last case holds two ids past the column and nothing below it, so 1 is free.
    struct Case {
        std::vector<int> ids;
        int expected;
    } cases[] = {{{99999998}, 99999999}, {{99999999}, 1}, {{1, 2, 99999999}, 3}, {{2147483647, 1}, 2},
                 {{2147483646, 2147483647}, 1}};
    // Each entry adds one row with the given id and then asks for the next one, which lets a
    // single loop drive five differently typed tables. The chanid entry uses wfdisc rows, since
    // the channel id is read from there too.
    const std::vector<std::pair<const char*, std::function<int(DBlist, int)>>> kinds = {
        {"evid", [](DBlist t, int id) { add<4>(t)->element->evid = id; return dblNextAvailableEvid(t); }},
        {"orid", [](DBlist t, int id) { add<8>(t)->element->orid = id; return dblNextAvailableOrid(t); }},
        {"arid", [](DBlist t, int id) { add<2>(t)->element->arid = id; return dblNextAvailableArid(t); }},
        {"inid", [](DBlist t, int id) { add<6>(t)->element->inid = id; return dblNextAvailableInid(t); }},
        {"chanid", [](DBlist t, int id) { add<15>(t)->element->chanid = id; return dblNextAvailableChanid(t); }},
    };
    for (const auto& [kind, put_and_next] : kinds)
        for (const Case& c : cases) {
            DBlist tree = dblNewTree();
            int next = 0;
            // The answer is overwritten after every row, so only the one given with all ids in
            // place is compared. The case lists must not be empty, as the failure message reads
            // c.ids.back().
            for (int id : c.ids) next = put_and_next(tree, id);
            EXPECT_EQ(next, c.expected) << kind << " after " << c.ids.back();
            dblDeleteTree(tree);
        }
}

// A remark line or comment id at the largest int has no successor: the
// next is a free one, without an overflow.
TEST_F(Ids, CommentsPastTheColumnTakeFreeIds) {
    DBlist t = dblNewTree();
    auto* wide = add<9>(t);
    wide->element->commid = 2147483647;
    wide->element->lineno = 2147483647;
    auto* line1 = add<9>(t);
    line1->element->commid = 2147483647;
    line1->element->lineno = 1;
    EXPECT_EQ(dblCommentNextLine(t, 2147483647), 2);
    auto* o = add<8>(t);
    EXPECT_EQ(dblAddComment(t, 8, o, "new"), 1);
    EXPECT_EQ(o->element->commid, 1);
    auto* e = add<4>(t);
    e->element->commid = 2147483647;
    EXPECT_EQ(dblAddComment(t, 4, e, "next"), 1);
    // Rows are listed in the order they were added: the two made by hand, then the origin's 1/1,
    // then the event's 2147483647/2.
    EXPECT_EQ(column<9>(t, [](const remark& r) { return n(r.commid) + "/" + n(r.lineno); }),
              "2147483647/2147483647,2147483647/1,1/1,2147483647/2");
    dblDeleteTree(t);
}

// The same number is planted in fields that must change and in fields that must not, so a
// replacement that went by value alone would be caught.
TEST_F(Ids, RenumberingReachesExactlyTheListedFields) {
    DBlist tree = dblNewTree();
    auto* tag_evid = add<16>(tree);
    put(tag_evid->element->tagname, "evid");
    tag_evid->element->tagid = 4;
    auto* tag_upper = add<16>(tree);
    put(tag_upper->element->tagname, "EVID");  // case counts
    tag_upper->element->tagid = 4;
    add<4>(tree)->element->evid = 4;
    auto* o = add<8>(tree);
    o->element->evid = 4;
    o->element->grn = 4;  // another field holding the same value
    // A tagid is an evid only when its tagname is exactly "evid". So the first tag moves from 4 to
    // 9 with the event and the origin, while the "EVID" tag and grn keep their 4.
    dblReplaceEvid(tree, 4, 9);
    EXPECT_EQ(tag_evid->element->tagid, 9);
    EXPECT_EQ(tag_upper->element->tagid, 4);
    EXPECT_EQ(dblFirst<4>(tree)->element->evid, 9);
    EXPECT_EQ(o->element->evid, 9);
    EXPECT_EQ(o->element->grn, 4);
    // This lookup returns the event row itself, or null when no event has the id; the wfid and
    // chanid lookups further down are compared with 1 instead.
    EXPECT_EQ(dblEvidInUse(tree, 9), dblFirst<4>(tree));
    EXPECT_EQ(dblEvidInUse(tree, 4), nullptr);

    auto* w = add<15>(tree);
    w->element->wfid = 3;
    // The waveform's chanid shares the value 3 with its wfid, to show that the two are renumbered
    // independently.
    w->element->chanid = 3;
    auto* r = add<9>(tree);
    r->element->commid = 3;
    add<17>(tree)->element->wfid = 3;
    o->element->wfid = 3;
    // The new wfid must reach the waveform, the row of table 17 and the origin's own wfid field. A
    // row left at 3 would no longer point to its waveform.
    dblReplaceWfid(tree, 3, 5);
    EXPECT_EQ(w->element->wfid, 5);
    EXPECT_EQ(w->element->chanid, 3);
    EXPECT_EQ(dblFirst<17>(tree)->element->wfid, 5);
    EXPECT_EQ(o->element->wfid, 5);
    EXPECT_EQ(dblWfidInUse(tree, 5), 1);
    // The chanid is still 3 here because the wfid replacement passed it by, so this call finds it
    // and makes it 6.
    dblReplaceChanid(tree, 3, 6);
    EXPECT_EQ(dblChanidInUse(tree, 6), 1);
    dblDeleteTree(tree);
}

// ---- Merging ------------------------------------------------------------

// A short description of a tree's rows: per table that has rows, its name
// and the values that the merge cases look at.
std::string describe(DBlist t) {
    std::string s;
    // Adds the separating blank only from the second table on, so the expected texts have none at
    // either end.
    auto part = [&](const char* name, const std::string& values) {
        if (!values.empty()) s += std::string(s.empty() ? "" : " ") + name + "[" + values + "]";
    };
    part("wfdisc", column<15>(t, [](const wfdisc& r) { return n(r.wfid) + r.sta; }));
    part("arrival", column<2>(t, [](const arrival& r) { return n(r.arid) + "/" + n(r.wfid) + r.sta; }));
    part("origin", column<8>(t, [](const origin& r) { return n(r.orid) + r.auth; }));
    part("assoc", column<3>(t, [](const assoc& r) { return n(r.orid); }));
    part("origerr", column<7>(t, [](const origerr& r) { return n(r.orid); }));
    part("event", column<4>(t, [](const event& r) { return n(r.evid) + "/" + n(r.prefor) + r.evname; }));
    part("site", column<11>(t, [](const site& r) { return std::string(r.sta) + "/" + r.staname; }));
    part("wftag", column<16>(t, [](const wftag& r) { return std::string(r.tagname) + n(r.tagid); }));
    return s;
}

// Adds a waveform and its arrivals, with ids and times that depend on the side. Destination
// arrivals get arids 1, 2 at times 0, 100; those of a source ("S") get 11, 12 at times 1, 101. So
// two calls with the same wfid clash in the wfid alone, and no arrival is taken for a copy of
// another.
void waveform(DBlist t, int wfid, const char* who, int arrivals) {
    auto* w = add<15>(t);
    w->element->wfid = wfid;
    put(w->element->sta, who);
    for (int k = 0; k < arrivals; ++k) {
        auto* a = add<2>(t);
        a->element->wfid = wfid;
        a->element->arid = k + 1 + (who[0] == 'S' ? 10 : 0);
        put(a->element->sta, who);
        // The one second between the sides is far more than the millisecond within which arrivals
        // match.
        a->element->time = 100.0 * k + (who[0] == 'S' ? 1.0 : 0.0);
    }
}

// With links set, the origin gets two assoc rows, an origerr row and an event that prefers it,
// which are the rows a renumbered orid has to reach. Without links only the origin is added, so
// links in the result can only have come from the other tree.
void origin_with_links(DBlist t, int orid, const char* who, bool links) {
    auto* o = add<8>(t);
    o->element->orid = orid;
    put(o->element->auth, who);
    if (!links) return;
    add<3>(t)->element->orid = orid;
    add<3>(t)->element->orid = orid;
    add<7>(t)->element->orid = orid;
    auto* e = add<4>(t);
    e->element->evid = 1;
    e->element->prefor = orid;
}

// In each result the destination's remaining rows come first and the source's follow. On a clash
// the source keeps its id and the destination's row moves to a new one, or is dropped when it
// counts as the same thing.
TEST_F(Ids, MergeCases) {
    struct Case {
        const char* what;
        std::function<void(DBlist dest, DBlist src)> build;
        int replace;
        const char* result;
    } cases[] = {
        {"clashing wfid: the destination's rows take the new wfid",
         [](DBlist d, DBlist s) {
             // Both sides use wfid 1. The destination's waveform becomes 2 and its arrivals
             // follow, hence "1/2D" (arid 1 on wfid 2), while the source's "11/1S" is untouched.
             waveform(d, 1, "D", 2);
             waveform(s, 1, "S", 2);
         },
         0, "wfdisc[2D,1S] arrival[1/2D,2/2D,11/1S,12/1S]"},
        {"clashing arid: renumbered in the destination",
         [](DBlist d, DBlist s) {
             waveform(d, 1, "D", 1);
             waveform(s, 2, "S", 1);
             // The helper gave this arrival arid 11; setting it to 1 makes the arids clash while
             // the wfids, 1 and 2, do not. The destination's arrival then becomes 2 and still
             // points to wfid 1.
             dblFirst<2>(s)->element->arid = 1;
         },
         0, "wfdisc[1D,2S] arrival[2/1D,1/2S]"},
        {"clashing orid with the replace flag: the destination's origin goes",
         [](DBlist d, DBlist s) {
             // The two origins differ only in auth, so with the flag set the destination's is
             // replaced. Its two assoc rows stay at orid 5 and thereby refer to the source's
             // origin.
             origin_with_links(d, 5, "D", false);
             add<3>(d)->element->orid = 5;
             add<3>(d)->element->orid = 5;
             origin_with_links(s, 5, "S", false);
         },
         1, "origin[5S] assoc[5,5]"},
        {"clashing orid without the flag: origin, assocs, origerr and prefor become 6",
         [](DBlist d, DBlist s) {
             // Without the flag the destination's origin is kept as 6, and every link made by the
             // helper moves with it: both assocs, the origerr row and the event's prefor, shown as
             // "1/6-".
             origin_with_links(d, 5, "D", true);
             origin_with_links(s, 5, "S", false);
         },
         0, "origin[6D,5S] assoc[6,6] origerr[6] event[1/6-]"},
        {"clashing evid: every event, origin evid and evid tag of the destination",
         [](DBlist d, DBlist s) {
             auto* e = add<4>(d);
             e->element->evid = 3;
             // The destination's tag must follow its event from 3 to 4; left at 3 it would name
             // the source's event.
             auto* t = add<16>(d);
             put(t->element->tagname, "evid");
             t->element->tagid = 3;
             add<4>(s)->element->evid = 3;
         },
         0, "event[4/-1-,3/-1-] wftag[evid4]"},
        {"clashing evid with the replace flag: an event of another name stays under a new id",
         [](DBlist d, DBlist s) {
             add<4>(d)->element->evid = 3;
             add<4>(s)->element->evid = 3;
             // The destination's event has the undefined name "-", so this one is a different
             // event. Even with the flag it is not thrown away but moved to evid 4.
             put(dblFirst<4>(s)->element->evname, "new");
         },
         1, "event[4/-1-,3/-1new]"},
        {"clashing evid with the replace flag: the same event goes for the source's",
         [](DBlist d, DBlist s) {
             for (DBlist t : {d, s}) {
                 auto* e = add<4>(t);
                 e->element->evid = 3;
                 put(e->element->evname, "new");
                 // A different auth does not make a different event: id and name agree, so one row
                 // is left.
                 put(e->element->auth, t == d ? "D" : "S");
             }
         },
         1, "event[3/-1new]"},
        {"clashing orid with the replace flag: an origin at another place stays under a new id",
         [](DBlist d, DBlist s) {
             origin_with_links(d, 5, "D", true);
             origin_with_links(s, 5, "S", false);
             // One differing coordinate is enough to make it another origin. The flag then drops
             // nothing, and the outcome is the same as without it: orid 6 with all its links.
             dblFirst<8>(d)->element->lat = 12.5;
         },
         1, "origin[6D,5S] assoc[6,6] origerr[6] event[1/6-]"},
        {"identical site rows: the source's copy stays once",
         [](DBlist d, DBlist s) {
             for (DBlist t : {d, s}) {
                 auto* r = add<11>(t);
                 put(r->element->sta, "ABC");
                 r->element->lat = 10.5;
                 // Only the descriptive name differs, and it does not count in the comparison. The
                 // result "ABC/src" shows which copy is kept.
                 put(r->element->staname, t == d ? "dest" : "src");
             }
             auto* other = add<11>(d);
             put(other->element->sta, "ABC");
             // The same station a tenth of a degree away is not a copy, so this row stays.
             other->element->lat = 10.6;
             put(other->element->staname, "kept");
         },
         0, "site[ABC/kept,ABC/src]"},
        {"events match by name, never by \"-\"",
         [](DBlist d, DBlist s) {
             put(add<4>(d)->element->evname, "quake");
             add<4>(d);
             put(add<4>(s)->element->evname, "quake");
             add<4>(s);
             // All events of one tree share an evid, 7 here and 8 in the destination, so the trees
             // have no evid in common and only the names can match. The destination's "quake"
             // goes, while its "-" stays next to the source's "-": an undefined name is no
             // evidence of the same event.
             for (auto* e = dblFirst<4>(s); e; e = e->next) e->element->evid = 7;
             for (auto* e = dblFirst<4>(d); e; e = e->next) e->element->evid = 8;
         },
         0, "event[8/-1-,7/-1quake,7/-1-]"},
        {"events of one name whose preferred origins differ stay apart",
         [](DBlist d, DBlist s) {
             for (DBlist t : {d, s}) {
                 auto* e = add<4>(t);
                 e->element->evid = 1;
                 e->element->prefor = 1;
                 put(e->element->evname, "quake");
                 auto* o = add<8>(t);
                 o->element->orid = 1;
                 o->element->evid = 1;
                 // The preferred origins lie at latitudes 10 and -30, which outweighs the common
                 // name. Both events stay, and the destination's takes evid 2 along with orid 2
                 // for its origin, giving "2/2quake".
                 o->element->lat = t == d ? 10.0 : -30.0;
                 put(o->element->auth, t == d ? "D" : "S");
             }
         },
         0, "origin[2D,1S] event[2/2quake,1/1quake]"},
        {"the tags of an event dropped as a copy name the source's event",
         [](DBlist d, DBlist s) {
             // The ids are chosen so that they cross. The destination's "quake" (2) is dropped in
             // favour of the source's 1, while its "other" (1) must move to 2. The tags therefore
             // go 2 to 1 and 1 to 2; replacing one after the other on the same rows would run both
             // into a single id.
             for (auto [evid, name] : {std::pair{2, "quake"}, std::pair{1, "other"}}) {
                 auto* e = add<4>(d);
                 e->element->evid = evid;
                 put(e->element->evname, name);
                 auto* t = add<16>(d);
                 put(t->element->tagname, "evid");
                 t->element->tagid = evid;
             }
             auto* e = add<4>(s);
             e->element->evid = 1;
             put(e->element->evname, "quake");
         },
         0, "event[2/-1other,1/-1quake] wftag[evid1,evid2]"},
        {"the tags of an arrival dropped as a copy name the source's arrival",
         [](DBlist d, DBlist s) {
             // The same crossing for arrivals. "A" at 3.0 matches the source's arrival, so its tag
             // goes from 2 to 1, while "X" is renumbered from 1 to 2 and takes its own tag along.
             for (auto [arid, sta, time] : {std::tuple{2, "A", 3.0}, std::tuple{1, "X", 1.0}}) {
                 auto* a = add<2>(d);
                 a->element->arid = arid;
                 a->element->time = time;
                 put(a->element->sta, sta);
                 auto* t = add<16>(d);
                 put(t->element->tagname, "arid");
                 t->element->tagid = arid;
             }
             auto* a = add<2>(s);
             a->element->arid = 1;
             a->element->time = 3.0;
             put(a->element->sta, "A");
         },
         0, "arrival[2/0X,1/0A] wftag[arid1,arid2]"},
        {"a destination waveform's tags go with it when a source waveform has its wfid",
         [](DBlist d, DBlist s) {
             for (DBlist t : {d, s}) {
                 waveform(t, 1, t == d ? "D" : "S", 0);
                 auto* g = add<16>(t);
                 put(g->element->tagname, "evid");
                 g->element->tagid = 5;
                 // Both trees hold a tag with the same name and id, tied to wfid 1 of their own
                 // waveform. Neither tag may be lost, so two "evid5" entries are expected.
                 g->element->wfid = 1;
             }
         },
         0, "wfdisc[2D,1S] wftag[evid5,evid5]"},
        {"arrivals match within a millisecond",
         [](DBlist d, DBlist s) {
             for (double t : {50.0, 80.0}) {
                 auto* a = add<2>(d);
                 a->element->time = t;
                 // The time doubles as the arid, which makes the remaining row easy to tell.
                 a->element->arid = static_cast<int>(t);
             }
             auto* a = add<2>(s);
             // Half a millisecond from the destination's 80.0, so arrival 80 is dropped for the
             // source's 3. The one at 50 has no partner and stays.
             a->element->time = 80.0005;
             a->element->arid = 3;
         },
         0, "arrival[50/0-,3/0-]"},
    };
    for (const Case& c : cases) {
        DBlist dest = dblNewTree(), src = dblNewTree();
        c.build(dest, src);
        // The merged tree is the destination handle itself, not a new tree.
        EXPECT_EQ(dblMergeTrees(dest, src, c.replace), dest) << c.what;
        EXPECT_EQ(describe(dest), c.result) << c.what;
        // The rows are moved, not copied. The source stays a valid empty tree that still has to be
        // deleted.
        EXPECT_EQ(describe(src), "") << c.what;
        dblDeleteTree(dest);
        dblDeleteTree(src);
    }
}

// The channels of a merge: a source channel of a name the destination
// holds for another channel (another orientation, another location code)
// takes a name of its own; each channel one chanid, which no other holds.
TEST_F(Ids, MergeGivesEachChannelItsNameAndOneChanid) {
    // One waveform row, with an optional sitechan row and location code. A negative hang means no
    // sitechan row, since 0.0 is a real orientation.
    struct Row {
        const char* chan;
        int chanid;  // of the wfdisc row; the sitechan row's when hang is given
        double hang;
        const char* location;  // the waveform's location remark, or null
    };
    struct Case {
        const char* what;
        std::vector<Row> dest, src;
        const char* result;  // wfdisc chan/chanid,... | sitechan chan/chanid/hang,...
    } cases[] = {
        {"another orientation is another channel", {{"BHN", 1, 0.0, nullptr}}, {{"BHN", 1, 5.0, nullptr}},
         "BHN/1,BHN01/2 | BHN/1/0,BHN01/2/5"},
        {"the same orientation is the same channel, under the destination's id", {{"BHN", 4, 0.0, nullptr}},
         {{"BHN", 9, 0.0, nullptr}}, "BHN/4,BHN/4 | BHN/4/0"},
        {"another location code is another channel", {{"BHZ", 1, -1.0, "00"}}, {{"BHZ", 2, -1.0, "10"}},
         "BHZ/1,BHZ01/2 | "},
        {"a channel of the source whose id another channel holds takes a new one",
         {{"BHZ", 3, -1.0, nullptr}}, {{"BHE", 3, 90.0, nullptr}}, "BHZ/3,BHE/4 | BHE/4/90"},
        {"a channel without an id keeps none", {{"BHZ", 1, -1.0, nullptr}}, {{"BHE", -1, -1.0, nullptr}},
         "BHZ/1,BHE/-1 | "},
    };
    // Wfids count up from the given start, 1 for the destination and 10 for the source, so that
    // they do not clash and only the channel rules are at work.
    auto build = [](DBlist t, const std::vector<Row>& rows, int first) {
        int wfid = first;
        for (const Row& r : rows) {
            auto* w = add<15>(t);
            w->element->wfid = wfid++;
            w->element->chanid = r.chanid;
            put(w->element->sta, "S05");
            put(w->element->chan, r.chan);
            // The location code has no field of its own in these rows; it travels as a remark
            // attached to the waveform, and the merge has to read it from there to tell "00" from
            // "10".
            if (r.location != nullptr) dblAddComment(t, dbl_LIST_WFDISC, w, locationRemark(r.location).c_str());
            if (r.hang < 0.0) continue;
            auto* c = add<12>(t);
            put(c->element->sta, "S05");
            put(c->element->chan, r.chan);
            c->element->chanid = r.chanid;
            c->element->hang = r.hang;
            c->element->vang = 90.0;
        }
    };
    for (const Case& c : cases) {
        DBlist dest = dblNewTree(), src = dblNewTree();
        build(dest, c.dest, 1);
        build(src, c.src, 10);
        dblMergeTrees(dest, src, 0);
        // Both tables are shown because they must agree on name and chanid. With hangs 0 and 5,
        // the source's BHN becomes BHN01 with chanid 2 in its wfdisc and its sitechan row alike.
        // With equal hangs the source's chanid 9 becomes 4, and one sitechan row is left.
        std::string got = column<15>(dest, [](const wfdisc& r) { return std::string(r.chan) + "/" + n(r.chanid); }) +
                          " | " + column<12>(dest, [](const sitechan& r) {
                              return std::string(r.chan) + "/" + n(r.chanid) + "/" + n(static_cast<int>(r.hang));
                          });
        EXPECT_EQ(got, c.result) << c.what;
        dblDeleteTree(dest);
        dblDeleteTree(src);
    }
}

TEST_F(Ids, MergeEdgesAndUserData) {
    DBlist dest = dblNewTree(), src = dblNewTree();
    dblSetUserDataComment(dest, "old");
    EXPECT_EQ(dblMergeTrees(dest, src, 0), dest);
    // The destination's user data is replaced by the source's even when the source has none, so
    // the "old" comment is gone after merging an empty tree.
    EXPECT_EQ(static_cast<DBtree*>(dest)->userData, nullptr);  // the source had none
    dblSetUserDataComment(src, "new");
    dblMergeTrees(dest, src, 0);
    char* text = dblGetUserDataComment(dest);
    EXPECT_STREQ(text, "new");
    // The text handed back belongs to the caller and is released with tvFree.
    tvFree(text);
    // The user data moves like the rows. Were both trees to keep the pointer, deleting both below
    // would release it twice.
    EXPECT_EQ(static_cast<DBtree*>(src)->userData, nullptr);

    // With one tree missing the other is returned as it is, and this is no error, as the count
    // below confirms. Only two missing trees are reported.
    EXPECT_EQ(dblMergeTrees(nullptr, src, 0), src);
    EXPECT_EQ(dblMergeTrees(dest, nullptr, 0), dest);
    EXPECT_EQ(dblGetNumErrors(), 0);
    EXPECT_EQ(dblMergeTrees(nullptr, nullptr, 0), nullptr);
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nERROR: Both tree and tree2 are empty in dblMergeTrees\n");
    dblDeleteTree(dest);
    dblDeleteTree(src);
}

// Many traces whose ids all clash: after the merge every trace's rows
// still agree on their ids, and no two traces share one.
TEST_F(Ids, MergingKeepsEveryTraceLinked) {
    // Builds count traces, each with a label such as "D7" in every row and with the number k for
    // all its ids. After the merge the label tells which rows belong together, whatever their ids
    // have become.
    auto build = [](DBlist t, char who, int count) {
        for (int k = 1; k <= count; ++k) {
            std::string me = who + std::to_string(k);
            auto* w = add<15>(t);
            w->element->wfid = k;
            put(w->element->sta, me.c_str());
            auto* a = add<2>(t);
            a->element->arid = k;
            a->element->wfid = k;
            put(a->element->sta, me.c_str());
            // Arrivals of both trees share the times 1, 2 and so on, but their stations differ, so
            // none is taken for a copy.
            a->element->time = k;
            auto* s = add<3>(t);
            s->element->arid = k;
            s->element->orid = k;
            put(s->element->sta, me.c_str());
            auto* o = add<8>(t);
            o->element->orid = k;
            o->element->evid = k;
            put(o->element->auth, me.c_str());
            auto* e = add<4>(t);
            e->element->evid = k;
            e->element->prefor = k;
            put(e->element->auth, me.c_str());
            for (const char* tag : {"evid", "arid"}) {
                auto* g = add<16>(t);
                put(g->element->tagname, tag);
                g->element->tagid = k;
                g->element->wfid = k;
                // A tag row has no station or author field set here, so its label goes into
                // lddate.
                put(g->element->lddate, me.c_str());
            }
        }
    };
    DBlist dest = dblNewTree(), src = dblNewTree();
    // Destination ids 1 to 40 clash with the source's while 41 to 60 are free of it, so new ids
    // also have to keep clear of those.
    build(dest, 'D', 60);
    build(src, 'S', 40);
    dblMergeTrees(dest, src, 0);
    // The source is deleted before the checks, which then also show that the moved rows do not
    // depend on it.
    dblDeleteTree(src);

    std::map<std::string, std::map<std::string, int>> ids;  // trace -> id name -> value
    // The first row to mention an id of a trace sets the expected value, as emplace leaves an
    // existing entry alone. Each later row has to repeat it. If D7's wfdisc says 67, its arrival
    // and its tags must say 67 too.
    auto note = [&](const std::string& who, const std::string& id, int value) {
        auto [it, fresh] = ids[who].emplace(id, value);
        EXPECT_EQ(it->second, value) << who << " " << id << " disagrees";
    };
    for (auto* e = dblFirst<15>(dest); e; e = e->next) note(e->element->sta, "wfid", e->element->wfid);
    for (auto* e = dblFirst<2>(dest); e; e = e->next) {
        note(e->element->sta, "wfid", e->element->wfid);
        note(e->element->sta, "arid", e->element->arid);
    }
    for (auto* e = dblFirst<3>(dest); e; e = e->next) {
        note(e->element->sta, "arid", e->element->arid);
        note(e->element->sta, "orid", e->element->orid);
    }
    for (auto* e = dblFirst<8>(dest); e; e = e->next) {
        note(e->element->auth, "orid", e->element->orid);
        note(e->element->auth, "evid", e->element->evid);
    }
    for (auto* e = dblFirst<4>(dest); e; e = e->next) {
        note(e->element->auth, "evid", e->element->evid);
        // The event's prefor is noted as an orid, so it must equal the one in the trace's origin
        // and assoc rows.
        note(e->element->auth, "orid", e->element->prefor);
    }
    for (auto* e = dblFirst<16>(dest); e; e = e->next) {
        // The tagname, "evid" or "arid", serves as the id name, which holds the tagid against the
        // ids noted from the other tables.
        note(e->element->lddate, e->element->tagname, e->element->tagid);
        note(e->element->lddate, "wfid", e->element->wfid);
    }
    // Stops the test when a trace is missing or a label was damaged, before the lookups below rely
    // on complete entries.
    ASSERT_EQ(ids.size(), 100u);
    for (const char* id : {"wfid", "arid", "orid", "evid"}) {
        std::set<int> values;
        // A set drops repeats, so 100 values from 100 traces mean that no two share the id.
        for (auto& [who, m] : ids) values.insert(m.at(id));
        EXPECT_EQ(values.size(), 100u) << id << " values repeat";
        EXPECT_EQ(ids["S7"].at(id), 7) << "the source keeps its " << id;
    }
    // The destination's traces come first, in their order.
    EXPECT_STREQ(dblFirst<15>(dest)->element->sta, "D1");
    dblDeleteTree(dest);
}

// Every field of every row of a tree, table by table (but the number an
// affiliation row is given as it is made, counted through the process).
std::string every_row(DBlist t) {
    const std::string rows = testing::written([&](FILE* out) {
        for (int table : kRowTables) {
            // The visitor receives the table number as a type, which makes T a compile-time
            // constant that dblFirst can take as its template argument.
            visitTable(table, [&](auto code) {
                constexpr int T = decltype(code)::value;
                for (auto* e = dblFirst<T>(t); e != nullptr; e = e->next) dblPrintTableInstance(e, T, out);
            });
        }
    });
    // Cuts parts such as " (index = 12)". The two runs compared below build their rows at
    // different times, so this number would differ even where the rows agree.
    return std::regex_replace(rows, std::regex(R"( \(index = *[0-9]+\))"), "");
}

// A reader's files merged one after another into one tree inside a run of
// merges, which keeps what it learns of the destination from one merge to
// the next, give the rows that the same merges give one by one.
TEST_F(Ids, ARunOfMergesGivesTheRowsOfSingleMerges) {
    // One file: a waveform (wfid 1, as every fresh file has it) of station
    // sta with a remark, and its affiliation (net) and site (lat) when given.
    struct File {
        const char* sta;  // nullptr: no waveform
        const char* net;  // nullptr: no affiliation
        double lat;       // 0: no site
        const char* row_of = nullptr;  // the station of the affiliation or site without a waveform
        const char* remark = "a file's remark";
    };
    auto build = [](DBlist t, const File& f) {
        // A file without a waveform names the station of its other rows in row_of. One of the two
        // must be given when net or lat is, as put receives the name.
        const char* sta = f.sta != nullptr ? f.sta : f.row_of;
        if (f.sta != nullptr) {
            auto* w = add<15>(t);
            w->element->wfid = 1;
            put(w->element->sta, f.sta);
            put(w->element->chan, "z");
            // Each file's remark starts with the comment ids of a fresh tree, so these clash from
            // the second merge on, just like wfid 1.
            dblAddComment(t, dbl_LIST_WFDISC, w, f.remark);
        }
        if (f.net != nullptr) {
            auto* a = add<1>(t);
            put(a->element->sta, sta);
            put(a->element->net, f.net);
        }
        if (f.lat != 0.0) {
            auto* r = add<11>(t);
            put(r->element->sta, sta);
            r->element->lat = f.lat;
        }
    };
    struct Case {
        const char* what;
        std::vector<File> files;
    } cases[] = {
        {"files of stations of their own, every wfid and comment id clashing",
         {{"S1", "NT", 0}, {"S2", "NT", 0}, {"S3", nullptr, 0}, {"S4", "NT", 0}, {"S5", "NT", 0}}},
        {"one station at one place over and over: the site's copies go",
         {{"ABC", "IU", 10}, {"ABC", "IU", 10}, {"ABC", "IU", 10}, {"DEF", "IU", 10}, {"ABC", "IU", 10}}},
        {"one name in two networks: made names",
         {{"ABC", "N1", 0}, {"ABC", "N2", 0}, {"ABC", "N1", 0}, {"ABC", "N2", 0}, {"ABC", "N3", 0}}},
        {"a station without a network is given one by a later file's affiliation",
         {{"ABC", nullptr, 0}, {nullptr, "IU", 0, "ABC"}, {"ABC", "IU", 0}, {"ABC", "XX", 0}}},
        {"a station without a place is given one by a later file's site",
         {{"ABC", "IU", 0}, {"DEF", "IU", 0}, {nullptr, nullptr, 5, "ABC"}, {"ABC", "IU", 6}, {"ABC", "IU", 5}}},
        {"a station whose own name another file's station has",
         {{"ABC", "N1", 0}, {"ABC", "N2", 0}, {"ABC01", "N2", 0}, {"ABC", "N2", 0}}},
        {"a waveform whose own station a station read before stands for takes its name",
         {{"ABC", "N1", 0}, {"ABC", "N2", 0}, {"XYZ", "N1", 0}, {"Q", nullptr, 0, nullptr, "Original station name XYZ, network N1"}}},
    };
    for (const Case& c : cases) {
        std::string results[2];
        // Pass 0 merges file by file without a run and gives the reference; pass 1 does the same
        // inside a run.
        for (int in_run = 0; in_run < 2; ++in_run) {
            DBlist dest = dblNewTree();
            {
                // The run takes effect by existing, so it is held for exactly the merges of this
                // block and is gone before the rows are read. In pass 0 the pointer is null and
                // nothing is started.
                std::unique_ptr<MergeRun> run(in_run != 0 ? new MergeRun : nullptr);
                for (const File& f : c.files) {
                    DBlist src = dblNewTree();
                    build(src, f);
                    dblMergeTrees(dest, src, 0);
                    // Each source is deleted while the run is still alive, so what the run
                    // remembers must not point into it.
                    dblDeleteTree(src);
                }
            }
            results[in_run] = every_row(dest);
            dblDeleteTree(dest);
        }
        EXPECT_EQ(results[1], results[0]) << c.what;
        // Two empty dumps would agree as well; this rules that out.
        EXPECT_NE(results[0], "") << c.what;
    }
}

// ---- Waveform order and deletion ---------------------------------------

DBlist three_waveforms() {
    DBlist t = dblNewTree();
    for (const char* s : {"w1", "w2", "w3"}) put(add<15>(t)->element->sta, s);
    return t;
}

std::string stations(DBlist t) { return column<15>(t, [](const wfdisc& w) { return std::string(w.sta); }); }

TEST_F(Ids, SortingAndDeletingWaveformRows) {
    // In the sort cases o[k] is the old position of the row that goes to place k, so (2, 0, 1)
    // gives w3, w1, w2. The count must equal the list's length, yet an order of a single item
    // returns 1 and changes nothing. A deletion is all or nothing: for (0, 2) the second position
    // is empty once the first row is gone, so all three rows stay.
    struct Case {
        const char* what;
        std::function<int(DBlist)> op;
        int result;
        const char* rows;
        const char* out;
        const char* err;
    } cases[] = {
        {"sort (2, 0, 1)", [](DBlist t) { int o[] = {2, 0, 1}; return dblSortWfdiscList(t, o, 3); }, 1,
         "w3,w1,w2", "", ""},
        {"sort with a wrong count", [](DBlist t) { int o[] = {1, 0}; return dblSortWfdiscList(t, o, 2); }, 0,
         "w1,w2,w3", "Error in dblSortWfdiscList: Nitems != List Count!\n", ""},
        {"sort out of bounds", [](DBlist t) { int o[] = {0, 3, 1}; return dblSortWfdiscList(t, o, 3); }, 0,
         "w1,w2,w3", "Error in dblSortWfdiscList: One or more Index values out of bounds!\n", ""},
        {"sort one", [](DBlist t) { int o[] = {0}; return dblSortWfdiscList(t, o, 1); }, 1, "w1,w2,w3", "", ""},
        // Each position counts in the list the deletions before it left;
        // one that holds no row there deletes nothing.
        {"delete (0, 0)", [](DBlist t) { int p[] = {0, 0}; return dblDeleteWfdiscs(t, p, 2); }, 1, "w3", "", ""},
        {"delete (2, 0)", [](DBlist t) { int p[] = {2, 0}; return dblDeleteWfdiscs(t, p, 2); }, 1, "w2", "", ""},
        {"delete (0, 2)", [](DBlist t) { int p[] = {0, 2}; return dblDeleteWfdiscs(t, p, 2); }, 0, "w1,w2,w3", "",
         "Failed to delete wfdisc with index 2.\n"},
        {"delete (1, -1)", [](DBlist t) { int p[] = {1, -1}; return dblDeleteWfdiscs(t, p, 2); }, 0, "w1,w2,w3",
         "", "Failed to delete wfdisc with index -1.\n"},
        {"delete nothing", [](DBlist t) { return dblDeleteWfdiscs(t, nullptr, 1); }, 0, "w1,w2,w3", "", ""},
    };
    for (const Case& c : cases) {
        DBlist t = three_waveforms();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int result = c.op(t);
        // Both streams are compared in every case, since the sort reports on stdout and the
        // deletion on stderr. A successful call has to be silent on both.
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(stations(t), c.rows) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        // The links run both ways after every change.
        wfdiscList* last = nullptr;
        for (auto* e = dblFirst<15>(t); e; e = e->next) {
            // Walking forward while comparing prev checks both directions at once; on the first
            // row prev must be null.
            EXPECT_EQ(e->prev, last) << c.what;
            last = e;
        }
        // After the walk, last is the final row, or null for an empty list. The tree's own tail
        // pointer for table 15 must match, as a reordering or deletion at the end could leave it
        // stale.
        EXPECT_EQ(static_cast<DBtree*>(t)->last[15], last) << c.what;
        dblDeleteTree(t);
    }
}

// ---- Unique names -------------------------------------------------------

TEST_F(Ids, UniqueStationAndChannelNames) {
    DBlist t = dblNewTree();
    put(add<11>(t)->element->sta, "ABC");
    EXPECT_STREQ(MakeUniqueSiteName(t, "XYZ"), "XYZ");  // no clash: the name itself
    std::string first = MakeUniqueSiteName(t, "ABC");
    ASSERT_EQ(first.substr(0, 3), "ABC");
    // The suffix comes from a counter shared by the whole process, so tests that ran earlier may
    // have advanced it. The number is read back from the name as hexadecimal instead of being
    // taken for 1.
    int k = std::stoi(first.substr(3), nullptr, 16);
    char expect[16];
    std::snprintf(expect, sizeof expect, "ABC%02X", k);
    EXPECT_EQ(first, expect);  // ABC01 in a fresh run
    put(add<11>(t)->element->sta, first.c_str());
    // The next clash takes the next number: after ABC0F comes ABC10, as the suffix is hexadecimal
    // with at least two digits.
    std::snprintf(expect, sizeof expect, "ABC%02X", k + 1);
    EXPECT_STREQ(MakeUniqueSiteName(t, "ABC"), expect);

    // "-" and "-12345" count as the same station.
    put(add<11>(t)->element->sta, "-");
    // The plain "-" row makes "-12345" count as taken, so another name must come back.
    EXPECT_STRNE(MakeUniqueSiteName(t, "-12345"), "-12345");

    put(add<12>(t)->element->sta, "ABC");
    put(dblFirst<12>(t)->element->chan, "BHZ");
    EXPECT_STREQ(MakeUniqueChanName(t, "XYZ", "BHZ"), "BHZ");  // another station's channel
    std::string chan = MakeUniqueChanName(t, "ABC", "BHZ");
    EXPECT_EQ(chan.substr(0, 3), "BHZ");
    // Three letters and two digits. The number itself is left open because it also depends on
    // earlier calls.
    EXPECT_EQ(chan.size(), 5u);
    dblDeleteTree(t);
}

TEST_F(Ids, CandidatesKeepTheFirstFourCharacters) {
    // A candidate is at most four characters of the name followed by k in hexadecimal with at
    // least two digits. When that exceeds the width the stem is shortened, not the number: ABCDEF
    // with 256 and width 6 leaves 3 characters beside "100", giving ABC100. A name of blanks has
    // an empty stem and yields just "01".
    struct Case {
        const char* name;
        int k, width;
        const char* made;
    } cases[] = {
        {"ABC", 1, 6, "ABC01"},      {"ABCDEF", 1, 6, "ABCD01"}, {"AB1", 31, 6, "AB11F"},
        {"ABCDEF", 256, 6, "ABC100"}, {"1A23", 1, 6, "1A2301"},  {"S04", 1, 6, "S0401"},
        {"A", 2, 6, "A02"},          {"BHN", 1, 8, "BHN01"},     {"LONGNM01", 1, 6, "LONG01"},
        // a name blank-padded to its field gives no blank to the name made
        {"BHZ     ", 1, 8, "BHZ01"},  {"S04   ", 1, 6, "S0401"},  {"    ", 1, 6, "01"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameCandidate(c.name, c.k, c.width), c.made) << c.name << " " << c.k;
    // The first free candidate from 1 on, whatever was made before.
    std::unordered_set<std::string> taken{"ABCD01", "ABCD02", "S0401"};
    // ABCD01 is cut to its stem ABCD, not extended; 01 and 02 are taken, so 03 is next. The
    // repeated call gives the same name because makeFreeName neither counts nor adds its result to
    // the set. A caller that wants two names has to insert the first one itself.
    EXPECT_EQ(makeFreeName("ABCD01", 6, taken), "ABCD03");
    EXPECT_EQ(makeFreeName("ABCD01", 6, taken), "ABCD03");
    EXPECT_EQ(makeFreeName("S04", 6, taken), "S0402");
}

// An empty name or network is a value of its own and must read back as empty. The names with
// commas check that the separator inside the remark is not confused with the text around it.
TEST_F(Ids, RemarksOfOwnNamesReadBack) {
    struct Case {
        std::string name, net;
    } cases[] = {{"S04", "XB"}, {"S04", ""}, {"", "IU"}, {"", ""}, {"A,B", "N, X"}, {"LONGNM01", "NETWORK8"}};
    for (const Case& c : cases) {
        // The outputs start as "?", which no case expects, so a reader that returned true without
        // setting them would fail.
        std::string text = stationRemark(c.name, c.net), name = "?", net = "?";
        // A remark row keeps 80 characters; a longer text would be cut when stored and could lose
        // the network.
        EXPECT_LE(text.size(), 80u);
        ASSERT_TRUE(readStationRemark(text.c_str(), &name, &net)) << text;
        EXPECT_EQ(name, c.name) << text;
        EXPECT_EQ(net, c.net) << text;
        std::string chan = "?";
        ASSERT_TRUE(readChannelRemark(channelRemark(c.name).c_str(), &chan));
        EXPECT_EQ(chan, c.name);
    }
    std::string field, a, b;
    for (const char* f : {"A", "T0", "T9", "F"}) {
        ASSERT_TRUE(readPickFieldRemark(pickFieldRemark(f).c_str(), &field));
        EXPECT_EQ(field, f);
    }
    // Each text is tried with all three readers, as ordinary comments share the table with these
    // remarks. The last two are only beginnings: one lacks the digit after T, the other has no
    // name and no network.
    for (const char* other : {"Converted from KEB format", "Updated from KEB", "Pick of header field T", "Original station name "})
        EXPECT_FALSE(readStationRemark(other, &a, &b) || readChannelRemark(other, &a) || readPickFieldRemark(other, &a))
            << other;
}

// A remark read back from a flat table comes padded with blanks to its
// column; a text that only begins like a remark names nothing.
TEST_F(Ids, RemarksReadAsTheTablesGiveThem) {
    // The split is at the last ", network ", so "A, network B, network C" gives the name "A,
    // network B" and the network "C". Blanks at the end are dropped, while one in front makes the
    // text no remark. A present but empty name or network is refused; absence has its own wording,
    // "No original station name, no network".
    struct Case {
        const char* text;
        bool station;  // read as a station remark, giving name and net
        const char* name;
        const char* net;
    } stations[] = {
        {"Original station name S04, network XB        ", true, "S04", "XB"},
        {"No original station name, no network   ", true, "", ""},
        {"Original station name A, network B, network C", true, "A, network B", "C"},
        {"Original station name S04, no network, network N", true, "S04, no network", "N"},
        {"Original station name , network XB", false, "", ""},
        {"Original station name S04, network ", false, "", ""},
        {"Original station name S04", false, "", ""},
        {"Original station name", false, "", ""},
        {" Original station name S04, network XB", false, "", ""},
    };
    for (const Case& c : stations) {
        std::string name = "?", net = "?";
        ASSERT_EQ(readStationRemark(c.text, &name, &net), c.station) << c.text;
        if (!c.station) continue;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(net, c.net) << c.text;
    }
    // The same rules for the one-value remarks, with the reader kept in the row so that one loop
    // serves all three. Inner blanks belong to the value ("B Z"). A pick field takes a single
    // digit after T, so T3 is read but T10 and Tx are not.
    struct One {
        const char* text;
        bool (*read)(const char*, std::string*);
        bool taken;
        const char* value;
    } ones[] = {
        {"Original channel name BHZ     ", readChannelRemark, true, "BHZ"},
        {"No original channel name  ", readChannelRemark, true, ""},
        {"Original channel name    ", readChannelRemark, false, ""},
        {"Original channel name B Z ", readChannelRemark, true, "B Z"},
        {"Location code 00         ", readLocationRemark, true, "00"},
        {"No location code", readLocationRemark, true, ""},
        {"Location code ", readLocationRemark, false, ""},
        {"Location code", readLocationRemark, false, ""},
        {"Pick of header field T3    ", readPickFieldRemark, true, "T3"},
        {"Pick of header field T10", readPickFieldRemark, false, ""},
        {"Pick of header field Tx", readPickFieldRemark, false, ""},
        {"Pick of header field", readPickFieldRemark, false, ""},
    };
    for (const One& c : ones) {
        std::string value = "?";
        ASSERT_EQ(c.read(c.text, &value), c.taken) << c.text;
        // A refusing reader must leave the output as it was, so "?" is expected there.
        EXPECT_EQ(value, c.taken ? c.value : "?") << c.text;
    }
}

TEST_F(Ids, MadeNamesFitTheirFields) {
    // The station counter runs on over the whole run: each call below that
    // meets a clash takes its next value. Walk it to 31 and to 256.
    DBlist t = dblNewTree();
    // Both names have to be in the tree, because a free name is returned unchanged and would not
    // move the counter.
    for (const char* sta : {"ABCDEF", "AB1"}) put(add<11>(t)->element->sta, sta);
    // Reads the counter back from a made name; stem is the number of characters in front of the
    // digits.
    auto counter_of = [](const std::string& made, std::size_t stem) {
        return std::stoi(made.substr(stem), nullptr, 16);
    };
    std::string made = MakeUniqueSiteName(t, "AB1");
    // The counter does not go back, so once it is beyond 31 the name AB11F can no longer be made
    // in this process. The tree is deleted first because GTEST_SKIP leaves the function.
    if (counter_of(made, 3) > 31) {
        dblDeleteTree(t);
        GTEST_SKIP() << "the station counter has passed 31 in this process";
    }
    while (counter_of(made, 3) < 31) made = MakeUniqueSiteName(t, "AB1");
    EXPECT_EQ(made, "AB11F");  // the stem is the name's first characters, digits too
    for (;;) {
        made = MakeUniqueSiteName(t, "ABCDEF");
        EXPECT_LE(made.size(), 6u) << made;
        // The prefix tells how long the stem is: four characters while ABCD is intact, three once
        // it has been shortened. "ABC100" read from position 3 is 0x100, which is 256 and ends the
        // loop.
        int k = counter_of(made, made.rfind("ABCD", 0) == 0 ? 4 : 3);
        if (k < 256) {
            EXPECT_EQ(made.substr(0, 4), "ABCD") << made;
        } else {
            EXPECT_EQ(made, "ABC100");  // a letter of the stem gives way to the third digit
            break;
        }
    }
    dblDeleteTree(t);
}

// ---- Comments -----------------------------------------------------------

TEST_F(Ids, CommentsOnRows) {
    DBlist t = dblNewTree();
    auto* old = add<9>(t);
    // An existing comment with id 4 makes the origin's first text start at 5, so a fixed or reused
    // id would show up.
    old->element->commid = 4;
    old->element->lineno = 1;
    auto* o = add<8>(t);
    EXPECT_EQ(dblAddComment(t, 8, o, "first line"), 1);
    EXPECT_EQ(dblAddComment(t, 8, o, std::string(100, 'x').c_str()), 1);
    EXPECT_EQ(o->element->commid, 5);
    EXPECT_EQ(column<9>(t, [](const remark& r) { return n(r.commid) + "/" + n(r.lineno); }), "4/1,5/1,5/2");
    EXPECT_EQ(std::strlen(dblFirst<9>(t)->next->next->element->remark), 80u);
    EXPECT_EQ(std::strlen(dblFirst<9>(t)->next->element->lddate), 8u);  // yyyymmdd

    // Starts at a value that no result has, so the checks show that the count is really set, to 0
    // as well.
    int count = -1;
    char** texts = dblGetComments(t, 8, o, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(texts[0], "first line");
    // The caller owns each text and the array that holds them, and releases the array last.
    for (int k = 0; k < count; ++k) tvFree(texts[k]);
    tvFree(texts);

    // A table whose rows take no comments is answered with 0 and logs no error, as does asking a
    // row without comments; the error count below confirms both.
    EXPECT_EQ(dblAddComment(t, 11, add<11>(t), "sites take none"), 0);
    EXPECT_EQ(dblGetComments(t, 4, add<4>(t), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dblGetNumErrors(), 0);
    // A null tree or row also returns 0 but is logged. The two messages gather in call order and
    // are read together in the summary.
    EXPECT_EQ(dblAddComment(nullptr, 8, o, "x"), 0);
    EXPECT_EQ(dblAddComment(t, 8, nullptr, "x"), 0);
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nERROR: Null input tree in dblAddComment.\n\n"
                 "ERROR: Null row pointer in dblAddComment.\n\n");
    dblDeleteTree(t);
}

// The result is 0 for equal and 1 for different, with no ordering. "-" and "-12345" both stand for
// an undefined text and match in either order, whereas "-1234" and the empty text are ordinary
// values. Case counts. No tree is needed, so the test does without the fixture.
TEST(CssStrcmp, NullTextsMatchUndefined) {
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {{"ABC", "ABC", 0}, {"ABC", "abc", 1}, {"-", "-12345", 0}, {"-12345", "-", 0},
                 {"-", "-1234", 1},  {"", "-", 1},      {"-", "-", 0}};
    for (const Case& c : cases) EXPECT_EQ(CSSstrcmp(c.a, c.b), c.result) << c.a << " " << c.b;
}

}  // namespace
}  // namespace keb
