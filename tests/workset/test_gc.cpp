// Orphan collection.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/timefuncs.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;
using testing::column;
using testing::put;

class Orphans : public WorksetTest {};

std::string n(int32_t v) { return std::to_string(v); }

// Every row of the tables the collection looks at, named by its key values.
std::string describe(DBlist t) {
    std::string s;
    // A table without rows is left out altogether, so a table missing from an expected text means
    // that it must be empty after the collection.
    auto part = [&](const char* name, const std::string& v) {
        if (!v.empty()) s += std::string(s.empty() ? "" : " ") + name + "[" + v + "]";
    };
    // A tag reads as name, id and waveform: "evid7/1" is tag evid with id 7 on waveform 1.
    part("wftag", column<16>(t, [](const wftag& r) { return std::string(r.tagname) + n(r.tagid) + "/" + n(r.wfid); }));
    part("sensor", column<10>(t, [](const sensor& r) { return std::string(r.sta) + "." + r.chan + "/" + n(r.inid); }));
    part("sitechan", column<12>(t, [](const sitechan& r) { return std::string(r.sta) + "." + r.chan; }));
    part("site", column<11>(t, [](const site& r) { return std::string(r.sta) + "/" + n(r.ondate); }));
    part("affiliation", column<1>(t, [](const affiliation& r) { return std::string(r.sta); }));
    part("instrument", column<6>(t, [](const instrument& r) { return n(r.inid); }));
    part("event", column<4>(t, [](const event& r) { return n(r.evid) + "/" + n(r.prefor); }));
    part("origin", column<8>(t, [](const origin& r) { return n(r.orid); }));
    part("arrival", column<2>(t, [](const arrival& r) { return n(r.arid); }));
    // An association reads as arrival/origin, so "170/70" joins arrival 170 to origin 70.
    part("assoc", column<3>(t, [](const assoc& r) { return n(r.arid) + "/" + n(r.orid); }));
    part("wfdisc", column<15>(t, [](const wfdisc& r) { return std::string(r.sta) + "." + r.chan; }));
    return s;
}

const double kDay1999032 = 917827200.0;  // 1999-02-01 00:00:00

void wave(DBlist t, const char* sta, const char* chan, int wfid, double start, double end) {
    auto* w = add<15>(t);
    put(w->element->sta, sta);
    put(w->element->chan, chan);
    w->element->wfid = wfid;
    w->element->time = start;
    w->element->endtime = end;
}

void tag(DBlist t, const char* name, int id, int wfid) {
    auto* g = add<16>(t);
    put(g->element->tagname, name);
    g->element->tagid = id;
    g->element->wfid = wfid;
}

// Each call also adds an affiliation for the station, so two sites of one station give two
// affiliation rows with the same name.
void site_row(DBlist t, const char* sta, int on, int off) {
    auto* s = add<11>(t);
    put(s->element->sta, sta);
    s->element->ondate = on;
    s->element->offdate = off;
    put(add<1>(t)->element->sta, sta);
}

void sitechan_row(DBlist t, const char* sta, const char* chan, int on, int off) {
    auto* c = add<12>(t);
    put(c->element->sta, sta);
    put(c->element->chan, chan);
    c->element->ondate = on;
    c->element->offdate = off;
}

// Each call also adds an instrument row with the sensor's inid, which lets a test see whether the
// instrument goes when its sensor does.
void sensor_row(DBlist t, const char* sta, const char* chan, double from, double to, int inid) {
    auto* s = add<10>(t);
    put(s->element->sta, sta);
    put(s->element->chan, chan);
    s->element->time = from;
    s->element->endtime = to;
    s->element->inid = inid;
    add<6>(t)->element->inid = inid;
}

// Each origin gets an association to arrival 100 + orid, for which no arrival row is made here.
// Origin 70 thus gives "170/70". The preferred origin need not be among those listed.
void event_with_origins(DBlist t, int evid, int prefor, std::initializer_list<int> orids) {
    auto* e = add<4>(t);
    e->element->evid = evid;
    e->element->prefor = prefor;
    for (int orid : orids) {
        auto* o = add<8>(t);
        o->element->orid = orid;
        o->element->evid = evid;
        auto* a = add<3>(t);
        a->element->orid = orid;
        a->element->arid = 100 + orid;
    }
}

// The association has orid 0 and no origin to match, so what happens to it depends on the arrival
// and its tag and not on an event.
void picks(DBlist t, const char* tagname, int arid, int wfid) {
    add<2>(t)->element->arid = arid;
    auto* a = add<3>(t);
    a->element->arid = arid;
    a->element->orid = 0;
    tag(t, tagname, arid, wfid);
}

// A tree in which every row is referenced.
void referenced(DBlist t) {
    // The waveforms run from 01:00:00 to 01:10:00 on day 32 of 1999.
    const double s = kDay1999032 + 3600, e = s + 600;
    wave(t, "ABC", "BHZ", 1, s, e);
    wave(t, "ABC", "BHN", 2, s, e);
    site_row(t, "ABC", 1999032, -1);
    // The channel begins and ends on the waveform's own day, which must still count as covering
    // it: the offdate is inclusive.
    sitechan_row(t, "ABC", "BHZ", 1999032, 1999032);
    sitechan_row(t, "ABC", "BHN", 1999001, -1);
    sensor_row(t, "ABC", "BHZ", s, e, 4);
    tag(t, "evid", 7, 1);
    event_with_origins(t, 7, 70, {70});
    picks(t, "arid", 5, 2);
}

TEST_F(Orphans, Cases) {
    const double s = kDay1999032 + 3600, e = s + 600;
    struct Case {
        const char* what;
        std::function<void(DBlist)> build;
        const char* after;
    } cases[] = {
        {"every row referenced: nothing changes", referenced,
         "wftag[evid7/1,arid5/2] sensor[ABC.BHZ/4] sitechan[ABC.BHZ,ABC.BHN] site[ABC/1999032] affiliation[ABC] "
         "instrument[4] event[7/70] origin[70] arrival[5] assoc[170/70,5/0] wfdisc[ABC.BHZ,ABC.BHN]"},
        {"no waveforms: everything that hangs on them goes",
         [](DBlist t) {
             // The first row is fetched anew on each turn because the row just deleted can no
             // longer be used to step to the next.
             referenced(t);
             while (dblFirst<15>(t) != nullptr) dblDeleteTableInstance(15, t, dblFirst<15>(t));
             put(add<1>(t)->element->sta, "XYZ");  // a station without a site row stays
             // This table is not printed by describe, so the row is here only as one more thing
             // the collection has to get past.
             add<5>(t);
         },
         "affiliation[XYZ]"},
        {"a tag named ARID counts as an arid tag",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             // Waveform 3 does not exist, so this tag goes and takes arrival 9 and its association
             // with it, while the tag on waveform 1 keeps arrival 10.
             picks(t, "ARID", 9, 3);
             picks(t, "Arid", 10, 1);
         },
         "wftag[Arid10/1] arrival[10] assoc[10/0] wfdisc[ABC.BHZ]"},
        {"two origins of one event: only the preferred stays",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             tag(t, "EVID", 7, 1);
             // Event 7 prefers origin 71, so origin 70 goes together with its association 170/70,
             // although both origins name the same event.
             event_with_origins(t, 7, 71, {70, 71});
         },
         "wftag[EVID7/1] event[7/71] origin[71] assoc[171/71] wfdisc[ABC.BHZ]"},
        {"an event whose only tag was an orphan goes, and its origin",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             // The tag names waveform 2 and only waveform 1 exists. Its removal leaves event 7
             // without a tag, then origin 70 without an event, then the association without an
             // origin.
             tag(t, "evid", 7, 2);
             event_with_origins(t, 7, 70, {70});
         },
         "wfdisc[ABC.BHZ]"},
        {"sitechan without offdate, waveform on a later day; one ending before its waveform",
         [&](DBlist t) {
             // Thirty days on from day 32 is day 62. The open-ended row from day 32 covers it, the
             // second row ended on day 31 and the third starts on day 100, so one of the three
             // equal names remains.
             wave(t, "ABC", "BHZ", 1, s + 86400 * 30, e + 86400 * 30);
             sitechan_row(t, "ABC", "BHZ", 1999032, -1);
             sitechan_row(t, "ABC", "BHZ", 1999001, 1999031);
             sitechan_row(t, "ABC", "BHZ", 1999100, -1);
         },
         "sitechan[ABC.BHZ] wfdisc[ABC.BHZ]"},
        {"a sensor ending a second before the waveform goes, and then its instrument",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             // A sensor has to span the whole waveform. This one stops a second short, while the
             // next ends exactly with the waveform and is kept, so only instrument 4 loses its
             // sensor.
             sensor_row(t, "ABC", "BHZ", s, e - 1, 4);
             sensor_row(t, "ABC", "BHZ", s - 10, e, 5);
         },
         "sensor[ABC.BHZ/5] instrument[5] wfdisc[ABC.BHZ]"},
        {"two sites of one station, one an orphan: the station keeps its affiliations",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             site_row(t, "ABC", 1999032, -1);
             site_row(t, "ABC", 1999040, -1);
         },
         "site[ABC/1999032] affiliation[ABC,ABC] wfdisc[ABC.BHZ]"},
        {"every site of a station an orphan: its affiliations go, another station's stay",
         [&](DBlist t) {
             wave(t, "ABC", "BHZ", 1, s, e);
             site_row(t, "ABC", 1999032, -1);
             site_row(t, "XYZ", 1999040, -1);
             site_row(t, "XYZ", 1999050, -1);
         },
         "site[ABC/1999032] affiliation[ABC] wfdisc[ABC.BHZ]"},
        {"a null ondate is no lower bound",
         [](DBlist t) {
             wave(t, "OLD", "SHZ", 1, -500000000.0, -499999000.0);  // 1954
             site_row(t, "OLD", -1, -1);
             sitechan_row(t, "OLD", "SHZ", -1, -1);
             // This site begins long after the waveform and goes, but the station still has the
             // other site, so both affiliations stay.
             site_row(t, "OLD", 1999032, -1);
         },
         "sitechan[OLD.SHZ] site[OLD/-1] affiliation[OLD,OLD] wfdisc[OLD.SHZ]"},
        {"a waveform time that is not a number matches nothing",
         [](DBlist t) {
             // Comparisons with NaN are false, yet the channel row whose dates are both null must
             // stay. Only the row with a real ondate goes.
             wave(t, "NAN", "BHZ", 1, std::nan(""), std::nan(""));
             sitechan_row(t, "NAN", "BHZ", -1, -1);
             sitechan_row(t, "NAN", "BHZ", 1999032, -1);
         },
         "sitechan[NAN.BHZ] wfdisc[NAN.BHZ]"},
    };
    for (const Case& c : cases) {
        DBlist t = dblNewTree();
        c.build(t);
        gcCollect(t);
        EXPECT_EQ(describe(t), c.after) << c.what;
        dblDeleteTree(t);
    }
    // A null tree must be accepted without a crash.
    gcCollect(nullptr);
}

// The one pass and the collectors of single rows, walked in the same
// order, leave the same rows in a random tree.
TEST_F(Orphans, OnePassAgreesWithTheRowCollectors) {
    // The fixed seed gives the same sequence of numbers on every run. The order in which the
    // arguments of one call draw from it is left to the compiler, so the trees themselves may
    // differ between compilers.
    std::mt19937 rng(8111);
    const char* stas[] = {"AAA", "BBB", "CCC"};
    const char* chans[] = {"BHZ", "BHN"};
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    for (int round = 0; round < 40; ++round) {
        // From round 20 on, each kind of row but the waveforms is left out
        // at random, so that the pass meets empty tables beside full ones.
        const unsigned kinds = round < 20 ? ~0u : static_cast<unsigned>(rng());
        // Bit number kind of the mask decides whether that kind of row is made. With all bits set,
        // as in the first 20 rounds, every kind is present.
        auto has = [&](int kind) { return (kinds >> kind & 1u) != 0; };
        DBlist t = dblNewTree();
        for (int k = 0; k < 15; ++k) {
            double start = kDay1999032 + 86400.0 * pick(20);
            // Fifteen waveforms share the ids 0 to 7, so duplicates are certain. Tags draw from 0
            // to 9, so those on 8 and 9 are orphans in every round. A length of 0 seconds also
            // occurs.
            wave(t, stas[pick(3)], chans[pick(2)], pick(8), start, start + 600.0 * pick(3));
            if (has(0)) tag(t, pick(2) ? "evid" : "arid", pick(6), pick(10));
            if (has(1)) site_row(t, stas[pick(3)], 1999030 + pick(10), pick(2) ? -1 : 1999040 + pick(10));
            if (has(2)) sitechan_row(t, stas[pick(3)], chans[pick(2)], 1999030 + pick(10), pick(2) ? -1 : 1999045);
            // Sensors start on days 32 to 41 and end on days 42 to 61, while waveforms start on
            // days 32 to 51, so some are covered and some are not.
            if (has(3))
                sensor_row(t, stas[pick(3)], chans[pick(2)], kDay1999032 + 86400.0 * pick(10),
                           kDay1999032 + 86400.0 * (10 + pick(20)), pick(6));
            if (has(4)) event_with_origins(t, pick(6), pick(6), {pick(6), pick(6)});
            if (has(5)) picks(t, "arid", pick(6), pick(10));
        }
        // The copy has to be taken before the collection, which changes the tree in place.
        DBlist copy = dblCopyTree(t);
        gcCollect(t);
        // Each collector returns the row to go on with, since the one it was given may have been
        // deleted. Tags come first because events depend on them; likewise sensors precede
        // instruments and events precede origins. Arrivals and associations have no loop of their
        // own, but describe still compares them.
        for (DBelement e = dblFirst<16>(copy); e;) e = gcCollectWftag(e, copy);
        for (DBelement e = dblFirst<10>(copy); e;) e = gcCollectSensor(e, copy);
        for (DBelement e = dblFirst<12>(copy); e;) e = gcCollectSitechan(e, copy);
        for (DBelement e = dblFirst<11>(copy); e;) e = gcCollectSite(e, copy);
        for (DBelement e = dblFirst<6>(copy); e;) e = gcCollectInstrument(e, copy);
        for (DBelement e = dblFirst<4>(copy); e;) e = gcCollectEvent(e, copy);
        for (DBelement e = dblFirst<8>(copy); e;) e = gcCollectOrigin(e, copy);
        EXPECT_EQ(describe(t), describe(copy)) << "round " << round;
        dblDeleteTree(t);
        dblDeleteTree(copy);
    }
}

TEST(Lower, CopiesLowerCase) {
    EXPECT_STREQ(lower("ArId"), "arid");
    // The limit is 1000 characters: 1001 give an empty string and a message on standard output,
    // while exactly 1000 are still converted, as the last check shows.
    std::string long_text(1001, 'A');
    ::testing::internal::CaptureStdout();
    EXPECT_STREQ(lower(long_text.c_str()), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR in lower, string too long.\n");
    EXPECT_EQ(std::string(lower(std::string(1000, 'B').c_str())), std::string(1000, 'b'));
}

}  // namespace
}  // namespace keb
