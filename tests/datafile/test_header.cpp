// The header record: the aliases reach the bytes that a header block, an
// external command's record and the file forms read; a fresh header; and
// the event name, which spans two text slots and must travel whole.
#include <cstring>

#include "datafile/hdraccess.h"
#include "datafiles_fixture.h"

namespace keb {
namespace {

using Header = DataFiles;

TEST_F(Header, AliasesLandOnTheRecordLayout) {
    newhdr();
    *delta = 0.25f;
    *depmn = -3.0f;
    *begin = 1.5f;
    *ennd = 9.75f;
    *time9 = 7.0f;
    *fini = 8.0f;
    *fhdr64 = 64.0f;
    *fhdr70 = 70.0f;
    *nzdttm = 1996;
    Nzdttm[6] = 123;
    *npts = 1000;
    *nhdr15 = 15;
    *iftype = *ixy;
    *ihdr20 = 20;
    *lpspol = 1;
    *lhdr5 = 1;
    setfield(kstnm, 9, "ABC");
    setfield(kinst, 9, "INSTR");
    putkevnm(kmhdr.khdr[0], "EVENT-NAME-16CHR");

    float block[MHDRBLOCK];
    hdrtoblock(block);
    KEBheader h;
    std::memcpy(&h, block, sizeof h);
    EXPECT_EQ(h.delta, 0.25f);
    EXPECT_EQ(h.depmin, -3.0f);
    EXPECT_EQ(h.b, 1.5f);
    EXPECT_EQ(h.e, 9.75f);
    EXPECT_EQ(h.t9, 7.0f);
    EXPECT_EQ(h.f, 8.0f);
    EXPECT_EQ(h.unused6, 64.0f);
    EXPECT_EQ(h.unused12, 70.0f);
    EXPECT_EQ(h.nzyear, 1996);
    EXPECT_EQ(h.nzmsec, 123);
    EXPECT_EQ(h.npts, 1000);
    EXPECT_EQ(h.unused15, 15);
    EXPECT_EQ(h.iftype, 4);
    EXPECT_EQ(h.unused26, 20);
    EXPECT_EQ(h.lpspol, 1);
    EXPECT_EQ(h.unused27, 1);
    EXPECT_EQ(h.nvhdr, 6);
    EXPECT_STREQ(h.kstnm, "ABC     ");
    EXPECT_STREQ(h.kinst, "INSTR   ");
    EXPECT_EQ(std::string(h.kevnm, 17), std::string("EVENT-NAME-16CHR\0", 17));

    // And back: a block read into the current header shows through the aliases.
    h.scale = 2.0f;
    h.nevid = 77;
    std::memcpy(block, &h, sizeof h);
    hdrfromblock(block);
    EXPECT_EQ(*scale, 2.0f);
    EXPECT_EQ(*nevid, 77);
    EXPECT_EQ(Fhdr[4], 2.0f);
    EXPECT_EQ(Nhdr[9], 77);
    EXPECT_EQ(Nhdr[10], 1000);
}

TEST_F(Header, ValueAliasesHoldTheirCodes) {
    struct { int* alias; int code; } cases[] = {
        {itime, 1}, {irlim, 2}, {iamph, 3}, {ixy, 4}, {iunkn, 5}, {ib, 9}, {io, 11},
        {it9, 22}, {ixyz, 51}, {imb, 52}, {icaltech, 66}, {io_, 84}, {iu, 88}, {iodor, 97},
    };
    for (const auto& c : cases) EXPECT_EQ(*c.alias, c.code);
    EXPECT_EQ(Niv[830], 830);
}

TEST_F(Header, FreshHeader) {
    *delta = 5.0f;
    *npts = 3;
    *lhdr5 = 1;
    newhdr();
    for (int i = 1; i <= MFHDR; ++i) EXPECT_EQ(Fhdr[i], -12345.0f) << i;
    for (int i = 1; i <= MNHDR; ++i) EXPECT_EQ(Nhdr[i], i == 7 ? 6 : -12345) << i;
    for (int i = 1; i <= MIHDR; ++i) EXPECT_EQ(Ihdr[i], i == 1 ? *itime : -12345) << i;
    EXPECT_EQ((std::vector<int>{Lhdr[1], Lhdr[2], Lhdr[3], Lhdr[4], Lhdr[5]}),
              (std::vector<int>{1, 0, 1, 1, 0}));
    for (int s = 0; s < MKHDR; ++s) EXPECT_STREQ(kmhdr.khdr[s], "-12345  ") << s;
    // The event name holds the undefined text twice with slot 2's NUL
    // between, and reads as the undefined text.
    EXPECT_EQ(std::string(kevnm, 18), std::string("-12345  \0-12345  \0", 18));
    EXPECT_EQ(getkevnm(kmhdr.khdr[0]), "-12345  ");
    EXPECT_TRUE(undeftext(getkevnm(kmhdr.khdr[0])));
}

// E of day- and week-long traces is their last sample's time worked out in
// double precision and rounded once (the values from exact arithmetic); a
// spectrum's E is its Nyquist frequency, sample NPTS/2.
TEST_F(Header, EndOfLongTracesRoundedOnce) {
    struct Case {
        float delta;
        int npts;
        float b;
        int iftype;
        float end;
    } cases[] = {
        {1.0f / 200, 17280000, 0.0f, *itime, 86399.9921875f},
        {1.0f / 250, 21600000, 0.0f, *itime, 86400.0f},
        {1.0f / 200, 17280000, -86400.0f, *itime, -0x1.c63e14p-8f},
        {1.0f / 40, 24192000, 0.0f, *itime, 604800.0f},
        {1.0f / 100, 8640000, 1000000.375f, *itime, 1086400.375f},
        {0.5f, 34560001, 0.0f, *irlim, 8640000.0f},
    };
    for (const Case& c : cases) {
        newhdr();
        *delta = c.delta;
        *npts = c.npts;
        *b = c.b;
        *iftype = c.iftype;
        EXPECT_EQ(evenend(), c.end) << c.npts << " samples of " << c.delta << " from " << c.b;
    }
}

TEST_F(Header, FreshHeaderSetsUpTablesWhenNothingElseHas) {
    // A user program that calls newhdr first: no undefined values, no names.
    cmhdr.fundef = 0.0f;
    std::memset(&kmlhf, 0, sizeof kmlhf);
    newhdr();
    EXPECT_EQ(cmhdr.fundef, -12345.0f);
    float v = 0;
    int nerr = -1;
    const float one = 1.0f;
    setfhv("DELTA", &one, &nerr, 5);
    EXPECT_EQ(nerr, 0);
    getfhv("delta", &v, &nerr, 5);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(ivname(*iftype), "ITIME");
}

TEST_F(Header, EventNameTravelsWhole) {
    newhdr();
    char* text = kmhdr.khdr[0];
    // Every route that sets the name stores all 16 characters contiguously
    // in bytes 9 .. 24 with a NUL after them, where the file forms take it.
    const std::string name = "ABCDEFGHIJKLMNOP";
    struct {
        const char* route;
        std::function<void(const std::string&)> set;
    } routes[] = {
        {"putkevnm", [text](const std::string& s) { putkevnm(text, s); }},
        {"sethdrtext", [text](const std::string& s) { sethdrtext(text, 2, s); }},
    };
    for (const auto& r : routes) {
        newhdr();
        r.set(name + "QRS");  // longer than the field: cut to 16
        EXPECT_EQ(std::string(text + 9, 17), name + std::string(1, '\0')) << r.route;
        EXPECT_EQ(getkevnm(text), name) << r.route;
        EXPECT_EQ(hdrtext(text, 2), name) << r.route;
        EXPECT_EQ(hdrtext(text, 3), "JKLMNOP") << r.route;
        EXPECT_STREQ(kstnm, "-12345  ") << r.route << ": the neighbours are untouched";
        EXPECT_STREQ(khole, "-12345  ") << r.route;

        // A shorter name replaces the whole name, not its first half only.
        r.set("SHORT");
        EXPECT_EQ(getkevnm(text), "SHORT           ") << r.route;
    }

    // The second part alone (KEVNMC) is characters 10 to 16.
    putkevnm(text, "ABCDEFGHIJKLMNOP");
    sethdrtext(text, 3, "xyz");
    EXPECT_EQ(getkevnm(text), "ABCDEFGHIxyz    ");
    newhdr();
    sethdrtext(text, 3, "TAIL");
    EXPECT_EQ(getkevnm(text), "-12345   TAIL   ");
}

TEST_F(Header, TextFieldsKeepEightCharacters) {
    newhdr();
    char* text = kmhdr.khdr[0];
    sethdrtext(text, 1, "STATIONXYZ");
    EXPECT_STREQ(kstnm, "STATIONX");
    sethdrtext(text, 24, "AB");
    EXPECT_STREQ(kinst, "AB      ");
    EXPECT_EQ(hdrtext(text, 24), "AB      ");
    EXPECT_EQ(hdrtext(text, 25), "");
    struct { const char* text; bool undef; } cases[] = {
        {"-12345  ", true}, {"-12345", true}, {"-1234", true}, {"", true},
        {"-12345X ", false}, {"0", false}, {"12345   ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(undeftext(c.text), c.undef) << c.text;
}

}  // namespace
}  // namespace keb
