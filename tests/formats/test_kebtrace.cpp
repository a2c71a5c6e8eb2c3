// A trace into CSS rows and back: the header fields survive, traces of one
// event share their origin, edits move one trace only, deleted picks take
// their rows along.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "formats/formats_fixture.h"
#include "formats/kebtrace.h"
#include "workset/dbltree.h"
#include "workset/tabledump.h"
#include "workset/worksets.h"

namespace keb {
namespace {

// The shared trace header with every further field the conversion carries:
// the origin's name, the event's type, region and magnitude source, the
// station depth, the event name, picks T0-T9 and F, all user values and
// labels, the dependent-variable type.
KEBheader full_header() {
    KEBheader h = traceheader("ABC", "BHZ", 7);
    put8(h.ko, "O");
    h.imagsrc = 70;
    h.ievtyp = 77;
    h.ievreg = 101;
    h.stdp = 10.0f;
    putkevnm(h.kstnm, "Quake");
    float* t = &h.t0;
    for (int n = 0; n < 10; ++n) {
        t[n] = 0.2f + 0.05f * static_cast<float>(n);
        char name[9];
        std::snprintf(name, sizeof name, "Ph%d", n);
        put8(reinterpret_cast<char*>(h.kt0) + 9 * n, name);
    }
    h.f = 0.9f;
    put8(h.kf, "F");
    float* user = &h.user0;
    for (int u = 0; u < 10; ++u) user[u] = 1.5f * static_cast<float>(u);
    put8(h.kuser1, "two");
    put8(h.kuser2, "three");
    h.idep = 7;
    return h;
}

class KebTrace : public ::testing::Test {
protected:
    void TearDown() override { tvDeleteAllWorkSets(); }
    std::vector<float> samples = std::vector<float>(100, 0.0f);
    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        for (int k = 0; k < 100; ++k) samples[static_cast<std::size_t>(k)] = static_cast<float>(k % 7) - 3.0f;
    }
    int load(KEBheader h, int index = -1) {
        kebKEBdata d{1, nullptr, samples.data()};
        return kebLoadFromHeaderAndData(&h, &d, "ws", 0, index, 1, 1);
    }
    static KEBheader back(int position, int refType = 9) {
        DBlist tree = tvGetDefaultTree();
        auto* w = dblFirst<15>(tree);
        for (int k = 0; k < position; ++k) w = w->next;
        KEBheader h;
        double ref = 0;
        kebHeaderFromCSS(tree, &h, w, refType, &ref, Any);
        return h;
    }
    static int rows(int table) {
        int n = 0;
        for (DBelement e = dblNextTableInstance(nullptr, tvGetDefaultTree(), table); e;
             e = dblNextTableInstance(e, tvGetDefaultTree(), table))
            ++n;
        return n;
    }
};

TEST_F(KebTrace, HeaderGoesIntoRowsAndBackUnchanged) {
    KEBheader in = full_header();
    ASSERT_EQ(load(in), 1);
    KEBheader out = back(0);
    struct F {
        const char* name;
        float a, b;
    } floats[] = {{"b", in.b, out.b}, {"o", in.o, out.o}, {"a", in.a, out.a}, {"f", in.f, out.f},
                  {"t0", in.t0, out.t0}, {"t5", in.t5, out.t5}, {"t9", in.t9, out.t9}, {"delta", in.delta, out.delta},
                  {"evla", in.evla, out.evla}, {"evlo", in.evlo, out.evlo}, {"evdp", in.evdp, out.evdp},
                  {"mag", in.mag, out.mag}, {"stla", in.stla, out.stla}, {"stlo", in.stlo, out.stlo},
                  {"stel", in.stel, out.stel}, {"stdp", in.stdp, out.stdp}, {"user0", in.user0, out.user0},
                  {"user9", in.user9, out.user9}, {"cmpinc", in.cmpinc, out.cmpinc}, {"cmpaz", in.cmpaz, out.cmpaz}};
    for (const F& f : floats) EXPECT_NEAR(f.a, f.b, 1e-3f * (1.0f + std::fabs(f.a))) << f.name;
    struct I {
        const char* name;
        int a, b;
    } ints[] = {{"nzyear", in.nzyear, out.nzyear}, {"nzjday", in.nzjday, out.nzjday}, {"nzhour", in.nzhour, out.nzhour},
                {"nzmsec", in.nzmsec, out.nzmsec}, {"npts", in.npts, out.npts}, {"nwfid", in.nwfid, out.nwfid},
                {"imagtyp", in.imagtyp, out.imagtyp}, {"imagsrc", in.imagsrc, out.imagsrc},
                {"ievtyp", in.ievtyp, out.ievtyp}, {"ievreg", in.ievreg, out.ievreg}, {"idep", in.idep, out.idep},
                {"iztype", in.iztype, out.iztype}};
    for (const I& i : ints) EXPECT_EQ(i.a, i.b) << i.name;
    EXPECT_STREQ(out.kstnm, "ABC     ");
    EXPECT_STREQ(out.kcmpnm, "BHZ     ");
    EXPECT_STREQ(out.knetwk, "GE      ");
    EXPECT_STREQ(out.ka, "P       ");
    EXPECT_STREQ(out.kt3, "Ph3     ");
    EXPECT_STREQ(out.kf, "F       ");
    EXPECT_STREQ(out.kuser2, "three   ");
    EXPECT_EQ(getkevnm(out.kstnm).substr(0, 5), "Quake");
    EXPECT_EQ(out.depmin, -3.0f);
    EXPECT_EQ(out.depmax, 3.0f);
}

TEST_F(KebTrace, TracesOfOneEventShareItsOriginUntilOneChanges) {
    KEBheader one = full_header(), two = full_header();
    put8(two.kstnm, "XYZ");
    two.nwfid = 8;
    load(one);
    load(two);
    EXPECT_EQ(rows(dbl_LIST_ORIGIN), 1);
    EXPECT_EQ(rows(dbl_LIST_EVENT), 1);
    EXPECT_EQ(back(0).norid, back(1).norid);

    // The second trace's event moves: it alone gets a new origin and event.
    KEBheader moved = full_header();
    put8(moved.kstnm, "XYZ");
    moved.nwfid = 8;
    moved.evla = 40.0f;
    load(moved, 1);
    KEBheader a = back(0), b = back(1);
    EXPECT_NEAR(a.evla, 35.5f, 1e-4f);
    EXPECT_NEAR(b.evla, 40.0f, 1e-4f);
    EXPECT_NE(a.norid, b.norid);
    EXPECT_NE(a.nevid, b.nevid);
    EXPECT_EQ(rows(dbl_LIST_ORIGIN), 2);
    // Committing the changed trace again finds its own origin.
    load(moved, 1);
    EXPECT_EQ(rows(dbl_LIST_ORIGIN), 2);
    EXPECT_NEAR(back(1).evla, 40.0f, 1e-4f);
}

TEST_F(KebTrace, DeletingAPickRemovesExactlyItsRows) {
    KEBheader h = full_header();
    load(h);
    const int arrivals = rows(dbl_LIST_ARRIVAL), assocs = rows(dbl_LIST_ASSOC), tags = rows(dbl_LIST_WFTAG);
    EXPECT_EQ(arrivals, 12);
    h = full_header();
    h.t3 = -12345.0f;
    load(h, 0);
    EXPECT_EQ(rows(dbl_LIST_ARRIVAL), arrivals - 1);
    EXPECT_EQ(rows(dbl_LIST_ASSOC), assocs - 1);
    EXPECT_EQ(rows(dbl_LIST_WFTAG), tags - 1);
    KEBheader out = back(0);
    EXPECT_EQ(out.t3, -12345.0f);
    EXPECT_NEAR(out.t4, h.t4, 1e-4f);
}

// Loads inside a pass (with the loader's indexes) leave exactly the rows
// that the same loads leave without one. (No station moves here: the names
// they make come from counters that run on over the whole run.)
TEST_F(KebTrace, PassIndexesChangeNothing) {
    auto run = [&](const char* workset, bool pass) -> std::string {
        if (pass) kebBeginLoadPass();
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < 24; ++k) {
                KEBheader h = full_header();
                char sta[9];
                std::snprintf(sta, sizeof sta, "S%02d", k % 9);  // stations shared by several traces
                put8(h.kstnm, sta);
                h.nwfid = k % 5 == 0 ? 0 : 100 + k;
                h.evla = 30.0f + static_cast<float>(k % 3);  // three events
                if (k % 4 == 1) h.t3 = -12345.0f;
                if (round == 1 && k % 3 == 0) h.a = -12345.0f;                  // a pick deleted
                if (round == 1 && k % 5 == 2) h.evla += 1.0f;                   // an event moved
                kebKEBdata d{1, nullptr, samples.data()};
                EXPECT_EQ(kebLoadFromHeaderAndData(&h, &d, workset, 0, round == 0 ? -1 : k, 1, 1), 1);
            }
        }
        if (pass) kebEndLoadPass();
        std::string all;
        DBlist tree = tvGetDefaultTree();
        for (int table : kRowTables) {
            char* buf = nullptr;
            size_t len = 0;
            FILE* f = open_memstream(&buf, &len);
            if (dblFirst<15>(tree) != nullptr) dblDumpTable(tree, table, f, 0);
            std::fclose(f);
            all += std::string(buf, len);
            std::free(buf);
        }
        return all;
    };
    std::string without = run("plain", false);
    std::string with = run("indexed", true);
    EXPECT_GT(without.size(), 1000u);
    EXPECT_EQ(with, without);
}

// An 8-character station name is held as 6 characters by the wfdisc and
// station rows alike; committing it again adds no station rows, and the
// header built back has the whole name, which a remark keeps.
TEST_F(KebTrace, LongStationNamesAreComparedCut) {
    KEBheader h = full_header();
    put8(h.kstnm, "ABCDEFGH");
    load(h);
    const int sites = rows(dbl_LIST_SITE), chans = rows(dbl_LIST_SITECHAN), affs = rows(dbl_LIST_AFFILIATION);
    EXPECT_EQ(sites, 1);
    KEBheader again = full_header();
    put8(again.kstnm, "ABCDEFGH");
    load(again, 0);
    EXPECT_EQ(rows(dbl_LIST_SITE), sites);
    EXPECT_EQ(rows(dbl_LIST_SITECHAN), chans);
    EXPECT_EQ(rows(dbl_LIST_AFFILIATION), affs);
    KEBheader out = back(0);
    EXPECT_STREQ(dblFirst<15>(tvGetDefaultTree())->element->sta, "ABCDEF");
    EXPECT_STREQ(out.kstnm, "ABCDEFGH");
    EXPECT_NEAR(out.stla, 36.0f, 1e-4f);
    EXPECT_STREQ(out.knetwk, "GE      ");
}

// A trusted header whose event exists without an origin: the new origin
// takes the next free orid and becomes the event's preferred origin.
TEST_F(KebTrace, OriginForAnExistingEvent) {
    tvCreateEmptyWorkset("ws");
    DBlist tree = tvGetDefaultTree();
    auto* e = static_cast<eventList*>(dblCreateTableInstance(tree, dbl_LIST_EVENT));
    e->element->evid = 5;
    auto* other = static_cast<originList*>(dblCreateTableInstance(tree, dbl_LIST_ORIGIN));
    other->element->orid = 3;
    other->element->evid = 9;
    KEBheader h = full_header();
    h.nevid = 5;
    h.norid = -12345;
    ASSERT_EQ(load(h), 1);
    EXPECT_EQ(e->element->prefor, 4);
    KEBheader out = back(0);
    EXPECT_EQ(out.nevid, 5);
    EXPECT_EQ(out.norid, 4);
    EXPECT_NEAR(out.evla, 35.5f, 1e-4f);
}

TEST_F(KebTrace, MagnitudesAndUnlabelledPicks) {
    newhdr();
    KEBheader h;
    HdrRecord r;
    savehdr(&r);
    std::memcpy(&h, &r, sizeof h);
    h.nzyear = 1999;
    h.nzjday = 32;
    h.nzhour = h.nzmin = h.nzsec = h.nzmsec = 0;
    h.delta = 1.0f;
    h.npts = 100;
    h.b = 0.0f;
    h.evla = 1.0f;
    h.evlo = 2.0f;
    h.o = 0.0f;
    put8(h.kstnm, "ABC");
    put8(h.kcmpnm, "BHZ");
    load(h);
    DBlist tree = tvGetDefaultTree();
    auto* o = dblFirst<8>(tree);
    o->element->mb = 5.0;
    o->element->ms = 7.0;
    EXPECT_EQ(back(0).mag, 7.0f);
    EXPECT_EQ(back(0).imagtyp, 53);
    o->element->ms = 6.5;
    EXPECT_EQ(back(0).mag, 5.0f);
    EXPECT_EQ(back(0).imagtyp, 52);

    // Three unlabelled arrivals P, Fx, S of the trace.
    auto* w = dblFirst<15>(tree);
    double start = w->element->time;
    const char* phases[] = {"P", "Fx", "S"};
    for (int k = 0; k < 3; ++k) {
        auto* a = static_cast<arrivalList*>(dblCreateTableInstance(tree, dbl_LIST_ARRIVAL));
        a->element->arid = 100 + k;
        a->element->time = start + 10.0 * (k + 1);
        std::snprintf(a->element->iphase, sizeof a->element->iphase, "%s", phases[k]);
        auto* t = static_cast<wftagList*>(dblCreateTableInstance(tree, dbl_LIST_WFTAG));
        std::snprintf(t->element->tagname, sizeof t->element->tagname, "arid");
        t->element->tagid = 100 + k;
        t->element->wfid = w->element->wfid;
    }
    KEBheader out = back(0);
    EXPECT_EQ(out.t0, 10.0f);
    EXPECT_EQ(out.t1, -12345.0f);
    EXPECT_EQ(out.t2, 30.0f);
    EXPECT_EQ(out.f, 20.0f);
    EXPECT_STREQ(out.kf, "Fx      ");
}


// The header says how many components a trace has: a one-component x-y
// file (an amplitude spectrum kept alone) is taken, a spectrum or unevenly
// spaced file without its second component is refused, and a second array
// given with a one-component header is not put into the row.
TEST_F(KebTrace, ComponentsFollowTheHeader) {
    std::vector<float> second(100, 0.5f);
    struct Case {
        const char* what;
        int iftype, leven;
        bool withsecond;
        int taken, complex;
    } cases[] = {
        {"time series", 1, 1, false, 1, 0},
        {"time series given a second array", 1, 1, true, 1, 0},
        {"x-y file of one component", 4, 1, false, 1, 0},
        {"3-D file", 51, 1, false, 1, 0},
        {"unevenly spaced time series", 1, 0, true, 1, 1},
        {"unevenly spaced time series without x", 1, 0, false, 0, 0},
        {"real-imaginary spectrum", 2, 1, true, 1, 1},
        {"amplitude-phase spectrum without phase", 3, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        KEBheader h = traceheader("ABC", "BHZ", 7);
        h.iftype = c.iftype;
        h.leven = c.leven;
        kebKEBdata d{c.iftype, c.withsecond ? second.data() : nullptr, samples.data()};
        EXPECT_EQ(kebLoadFromHeaderAndData(&h, &d, "ws", 0, -1, 1, 1), c.taken) << c.what;
        auto* w = dblFirst<15>(tvGetDefaultTree());
        if (c.taken) {
            ASSERT_NE(w, nullptr) << c.what;
            EXPECT_EQ(w->seis->Cmplx, c.complex) << c.what;
            EXPECT_EQ(w->seis->i[99], samples[99]) << c.what;
        } else {
            EXPECT_EQ(w, nullptr) << c.what;
        }
        tvDeleteAllWorkSets();
    }
}

// The station's place on the waveform's day: of its site rows valid then,
// the one of the latest ondate, in whatever order the rows stand.
TEST_F(KebTrace, StationPlaceFromTheLatestSiteRowOfTheDay) {
    struct Row {
        int32_t ondate, offdate;
        double lat;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int32_t jdate;
        float stla;
    };
    const Case cases[] = {
        {"both valid, the later second", {{1990001, -1, 10.0}, {2005001, -1, 12.0}}, 2006100, 12.0f},
        {"both valid, the later first", {{2005001, -1, 12.0}, {1990001, -1, 10.0}}, 2006100, 12.0f},
        {"before the later begins", {{1990001, -1, 10.0}, {2005001, -1, 12.0}}, 2004100, 10.0f},
        {"the later ended", {{2005001, 2005365, 12.0}, {1990001, -1, 10.0}}, 2006100, 10.0f},
        {"three valid", {{1990001, -1, 10.0}, {2008001, -1, 14.0}, {2005001, -1, 12.0}}, 2009001, 14.0f},
    };
    for (const Case& c : cases) {
        tvDeleteAllWorkSets();
        ASSERT_EQ(load(full_header()), 1);
        DBlist tree = tvGetDefaultTree();
        while (auto* e = dblFirst<dbl_LIST_SITE>(tree)) dblDeleteTableInstance(dbl_LIST_SITE, tree, e);
        for (const Row& r : c.rows) {
            auto* e = static_cast<siteList*>(dblCreateTableInstance(tree, dbl_LIST_SITE));
            std::snprintf(e->element->sta, sizeof e->element->sta, "ABC");
            e->element->ondate = r.ondate;
            e->element->offdate = r.offdate;
            e->element->lat = r.lat;
            e->element->lon = r.lat + 1.0;
        }
        dblFirst<dbl_LIST_WFDISC>(tree)->element->jdate = c.jdate;
        const KEBheader h = back(0);
        EXPECT_EQ(h.stla, c.stla) << c.name;
        EXPECT_EQ(h.stlo, c.stla + 1.0f) << c.name;
    }
}

}  // namespace
}  // namespace keb
