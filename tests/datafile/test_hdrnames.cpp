// Field names, enumerated values and their descriptions, fields as text,
// and the value of a field of any file in memory.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "datafile/hdrformat.h"
#include "datafiles_fixture.h"

namespace keb {
namespace {

using Names = DataFiles;

// The expected category is 1 for float, 2 integer, 3 enumerated, 4 logical, 5 text and 6 for
// values computed from other fields; the item counts from 1 within it, and both are 0 when nothing
// matches. Case and trailing blanks do not matter and a NUL ends the name, so "B\0XYZ" of length 5
// is B, item 6. A shortened name such as DEPMA is no match.
TEST_F(Names, FieldLookup) {
    struct { const char* name; int len; int cat, item, found; } cases[] = {
        {"depmax", 6, 1, 3, 1},   {"DEPMAX", 6, 1, 3, 1},    {"DEPMA", 5, 0, 0, 0},
        {"DEPMAX  ", 8, 1, 3, 1}, {"ADJTM", 5, 1, 64, 1},    {"FHDR70", 6, 1, 70, 1},
        {"nzyear", 6, 2, 1, 1},   {"NHDR15", 6, 2, 15, 1},   {"IFTYPE", 6, 3, 1, 1},
        {"IHDR4", 5, 3, 4, 1},    {"IHDR20", 6, 3, 20, 1},   {"LEVEN", 5, 4, 1, 1},
        {"LHDR5", 5, 4, 5, 1},    {"KSTNM", 5, 5, 1, 1},     {"KEVNM", 5, 5, 2, 1},
        {"KEVNMC", 6, 5, 3, 1},   {"KINST", 5, 5, 24, 1},    {"KZDATE", 6, 6, 1, 1},
        {"FILENAME", 8, 6, 4, 1}, {"T9MARKER", 8, 6, 19, 1}, {"KAHDR20", 7, 6, 20, 1},
        {"USER0   X", 9, 0, 0, 0},  // names are matched whole: longer ones match nothing
        {"DELTAX", 6, 0, 0, 0},   {"", 0, 0, 0, 0},          {"B\0XYZ", 5, 1, 6, 1},
    };
    for (const auto& c : cases) {
        int cat = -1, item = -1, found = -1;
        hdrfld(c.name, c.len, &cat, &item, &found);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(cat, c.cat) << c.name;
        EXPECT_EQ(item, c.item) << c.name;
    }
    // Nkhdr holds how many eight-character pieces a text item takes, and Itmfnm adds them up from
    // 8: item 2 is 8 + 1 = 9, and item 3 is 9 + 2 = 11 because KEVNM takes two. From there each
    // item adds one, which puts item 12 at 20.
    EXPECT_EQ((std::vector<int>{Nkhdr[1], Nkhdr[2], Nkhdr[3], Nkhdr[24]}),
              (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ((std::vector<int>{Itmfnm[1], Itmfnm[2], Itmfnm[3], Itmfnm[12], Itmfnm[13]}),
              (std::vector<int>{8, 9, 11, 20, 21}));
    EXPECT_EQ(cmlhf.itmkrf, 5);
}

// The region names follow the other values in one run of codes: code = region + 100, so I001 is
// 101 and I729 is 829. That is the last one; 0 and anything from 830 on that is tried here give
// empty text, not an error.
TEST_F(Names, EnumeratedValuesAndRegions) {
    struct { int code; const char* name; const char* desc; } cases[] = {
        {1, "ITIME", "TIME SERIES FILE"},
        {44, "IOTHER", "OTHER (DETAILS IN INFO SEC)"},
        {52, "IMB", "Bodywave Magnitude"},
        {84, "IO_", "O"},
        {97, "IODOR", "Odors"},
        {98, "UNUSED", "UNUSED"},
        {100, "UNUSED", "UNUSED"},
        {101, "I001", "CENTRAL ALASKA"},
        {102, "I002", "SOUTHERN ALASKA"},
        {107, "I007", "ANDREANOF ISLANDS, ALEUTIAN IS."},
        {145, "I045", "CALIF.-BAJA CALIF. BORDER REGION"},
        {442, "I342", "TURKMENISTAN-AFGHANISTAN BRD REG"},
        {487, "I387", "WESTERN MEDITERRANEAN SEA"},
        {488, "I388", "SARDINIA"},
        {496, "I396", "NORTHERN ALGERIA"},
        {829, "I729", "ANTARCTICA"},
        {830, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ivname(c.code), c.name) << c.code;
        EXPECT_EQ(ivdesc(c.code), c.desc) << c.code;
    }
    EXPECT_EQ(ivname(0), "");
    EXPECT_EQ(ivname(831), "");
    // The table counts from 0 and regions from 1, hence n + 1 in the messages. No description may
    // be longer than 32 characters or empty.
    for (int n = 0; n < MREGIONS; ++n) {
        std::string d = kferegions[n];
        EXPECT_LE(d.size(), 32u) << n + 1;
        EXPECT_FALSE(d.empty()) << n + 1;
    }
}

// Runs the converter with "-" as its output, so that it prints the table, and compares that byte
// for byte with the kept regions.cpp. An edit by hand to that file therefore fails here; change
// the list or the converter and generate it again. The list lies outside the source directory, so
// the test is skipped where it is absent.
TEST_F(Names, RegionTableIsTheConvertersOutput) {
    const std::string tsv = std::string(KEB_SOURCE_DIR) + "/../shared/data/flinn-engdahl-regions.tsv";
    if (!std::ifstream(tsv).good()) GTEST_SKIP() << "no region list at " << tsv;
    std::string cmd = "/usr/bin/python3 " + std::string(KEB_SOURCE_DIR) + "/tools/feregions.py " +
                      tsv + " -";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string generated;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) generated.append(buf, got);
    // The exit status is checked before the texts are compared, so a converter that failed is
    // reported as such and not as a difference in the table.
    ASSERT_EQ(pclose(p), 0);
    std::ifstream in(std::string(KEB_SOURCE_DIR) + "/src/datafile/regions.cpp");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(generated, kept.str()) << "run tools/feregions.py again";
}

// A current header with a few fields set, for the formatting tests.
void sample_header() {
    // Must come first: the fields not set below have to be undefined for the B, KHOLE and IDEP
    // cases, while IFTYPE and LEVEN keep the values newhdr gives them. Further down, ISTREG 101 +
    // 44 = 145 is region 45, and IQUAL 900 lies beyond the last named value, 829, so it is printed
    // as a number.
    newhdr();
    *delta = 0.01f;
    *npts = 1000;
    *nzyear = 1996;
    *nzjday = 65;
    *nzhour = 10;
    *nzmin = 20;
    *nzsec = 30;
    *nzmsec = 123;
    *istreg = 101 + 44;
    *ievtyp = 98;
    *iqual = 900;
    *lpspol = 0;
    *a = 12.5f;
    setfield(ka, 9, "P");
    *t3 = 4.0f;
    setfield(kstnm, 9, "ABC");
    putkevnm(kmhdr.khdr[0], "EVENT NAME 16CHR");
}

std::string formatted(const char* name, int form, int* nerr) {
    char out[61];
    // Filled with x so that any part of the buffer formhv fails to blank or end shows up in the
    // compared text.
    std::memset(out, 'x', sizeof out);
    formhv(name, static_cast<int>(std::strlen(name)), form, out, sizeof out, nerr);
    return fieldtext(out, sizeof out);
}

TEST_F(Names, FieldsAsText) {
    sample_header();
    // Form 1 gives "name = value", form 2 "name: value" and form 3 the value alone, with the name
    // spelt as the caller gave it. An undefined or unknown field still yields text, but with nerr
    // -1. Day 65 of 1996, a leap year, is 5 March, since January and February take 31 + 29 = 60
    // days. The text expected for KEVNMC starts at the tenth character of the event name, not the
    // ninth.
    struct { const char* name; int form; const char* text; int nerr; } cases[] = {
        {"DELTA", 1, "DELTA = 1.000000e-02", 0},
        {"delta", 2, "delta: 1.000000e-02", 0},
        {"DELTA", 3, "1.000000e-02", 0},
        {"NPTS", 1, "NPTS = 1000", 0},
        {"IFTYPE", 1, "IFTYPE = TIME SERIES FILE", 0},
        {"ISTREG", 3, "CALIF.-BAJA CALIF. BORDER REGION", 0},
        {"IEVTYP", 3, "UNUSED", 0},
        {"IQUAL", 3, "900", 0},
        {"LEVEN", 3, "TRUE", 0},
        {"LPSPOL", 3, "FALSE", 0},
        {"KSTNM", 1, "KSTNM = ABC", 0},
        {"KEVNM", 3, "EVENT NAME 16CHR", 0},
        {"KEVNMC", 3, "E 16CHR", 0},
        {"B", 1, "B = Undefined", -1},
        {"KHOLE", 3, "Undefined", -1},
        {"IDEP", 3, "Undefined", -1},
        {"NOSUCH", 1, "NOSUCH = Undefined", -1},
        {"KZDATE", 1, "KZDATE = MAR 05 (065), 1996", 0},
        {"KZTIME", 3, "10:20:30.123", 0},
        {"AMARKER", 3, "12.5 (P)", 0},
        {"T3MARKER", 3, "4", 0},
        {"OMARKER", 3, "Undefined", -1},
        {"KAHDR08", 3, "Undefined", -1},
    };
    for (const auto& c : cases) {
        int nerr = 99;
        EXPECT_EQ(formatted(c.name, c.form, &nerr), c.text) << c.name;
        EXPECT_EQ(nerr, c.nerr) << c.name;
    }
    // Text values carry their 8 (or 16) characters and one blank.
    char out[41];
    int nerr = 0;
    formhv("KSTNM", 5, 3, out, sizeof out, &nerr);
    EXPECT_EQ(std::string(out, 10), "ABC       ");

    // A form other than 1, 2, 3 leaves the output alone.
    std::strcpy(out, "keep");
    formhv("DELTA", 5, 4, out, sizeof out, &nerr);
    EXPECT_EQ(nerr, -2);
    EXPECT_STREQ(out, "keep");
}

TEST_F(Names, ShowAllOnlyWhileListingInclusively) {
    sample_header();
    int nerr = 0;
    cmhdr.linc = 1;  // INCLUSIVE alone does nothing outside LISTHDR
    EXPECT_EQ(formatted("B", 3, &nerr), "Undefined");
    // With both flags on, undefined fields are shown as they are stored and count as no error.
    // IDEP and OMARKER have no raw text to show and say UNDEFINED in capitals. A name that is no
    // field still fails with -1.
    cmhdr.llh = 1;
    struct { const char* name; const char* text; } cases[] = {
        {"B", "-1.234500e+04"}, {"NORID", "-12345"}, {"IDEP", "UNDEFINED"},
        {"KHOLE", "-12345"},    {"OMARKER", "UNDEFINED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatted(c.name, 3, &nerr), c.text) << c.name;
        EXPECT_EQ(nerr, 0) << c.name;
    }
    EXPECT_EQ(formatted("NOSUCH", 3, &nerr), "Undefined");
    EXPECT_EQ(nerr, -1);
    // The flags are global, so they are put back for whatever runs next.
    cmhdr.linc = 0;
    cmhdr.llh = 0;
}

// A defined KCMPNM is used as it stands; otherwise the name comes from the angles, with NORTH,
// EAST and VERT for the exact directions. Other angles are rounded, 44.6 and 30.2 to 45 and 30,
// then cut to three and two characters: 135 leaves 13. An inclination of 90 is left out, as in
// "200". Without an azimuth only the station remains, and without a station the whole is
// undefined.
TEST_F(Names, StationAndComponent) {
    struct {
        const char* station;
        const char* component;
        float cmpaz, cmpinc;
        const char* text;
        int defined;
    } cases[] = {
        {"ABC", "-12345", 0, 90, "ABC  NORTH", 1},
        {"ABC", "-12345", 0, 0, "ABC  VERT", 1},
        {"ABC", "-12345", 90, 90, "ABC  EAST", 1},
        {"ABC", "-12345", 44.6f, 30.2f, "ABC  45  30", 1},
        {"ABC", "-12345", 1234.6f, 135.0f, "ABC  123  13", 1},
        {"ABC", "-12345", 200, 90, "ABC  200", 1},
        {"ABC", "-12345", -12345, 90, "ABC", 1},
        {"ABC", "BHZ", 0, 90, "ABC  BHZ", 1},
        {"-12345", "BHZ", 0, 90, "UNDEFINED", 0},
    };
    for (const auto& c : cases) {
        newhdr();
        setfield(kstnm, 9, c.station);
        setfield(kcmpnm, 9, c.component);
        *cmpaz = c.cmpaz;
        *cmpinc = c.cmpinc;
        char out[41];
        int defined = lgahdr("KSTCMP", 6, out, sizeof out);
        EXPECT_EQ(fieldtext(out, sizeof out), c.text);
        EXPECT_EQ(defined, c.defined) << c.text;
    }
}

TEST_F(Names, MarkersAndFileName) {
    addfile("first.z");
    addfile("second.z");
    current(2);
    char out[41];
    EXPECT_EQ(lgahdr("FILENAME", 8, out, sizeof out), 1);
    EXPECT_EQ(fieldtext(out, sizeof out), "second.z");
    EXPECT_EQ(lgahdr("NAME", 4, out, sizeof out), 1);
    EXPECT_EQ(fieldtext(out, sizeof out), "second.z");
    // Only two files exist, so number 7 has no name. The answer is then blank, yet still reported
    // as defined.
    cmdfm.idflc = 7;
    EXPECT_EQ(lgahdr("FILENAME", 8, out, sizeof out), 1);
    EXPECT_EQ(std::string(out, 2), "  ");

    // The time has five significant digits, which turns 123456789 into 1.2346e+08. An undefined
    // label drops the brackets, while an undefined time makes the whole marker undefined whatever
    // its label.
    struct { double time; const char* label; const char* text; int defined; } marks[] = {
        {12.5, "P", "12.5 (P)", 1},
        {12.5, "-12345  ", "12.5", 1},
        {-0.001, "Pn      ", "-0.001 (Pn)", 1},
        {123456789.0, "S", "1.2346e+08 (S)", 1},
        {-12345.0, "P", "UNDEFINED", 0},
    };
    for (const auto& m : marks) {
        int defined = -1;
        formmarker(m.time, m.label, 8, out, sizeof out, &defined);
        EXPECT_EQ(fieldtext(out, sizeof out), m.text);
        EXPECT_EQ(defined, m.defined) << m.text;
    }
}

// Three files whose B is 1, 2, 3 and whose length is 10, 20, 30, so that a value returned tells
// which file it was read from.
class Gethv : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        addfile("alpha.z", 1, 10, [] {
            *b = 1.0f;
            setfield(kstnm, 9, "STA1");
        });
        addfile("beta.z", 1, 20, [] {
            *b = 2.0f;
            setfield(kstnm, 9, "STA2");
        });
        addfile("gamma.n", 2, 30, [] {
            *b = 3.0f;
            setfield(kstnm, 9, "STA3");
        });
    }

    static std::string value(const std::string& ref, int* nerr) {
        char out[41];
        gethv(ref.c_str(), static_cast<int>(ref.size()), out, sizeof out, nerr);
        return fieldtext(out, sizeof out);
    }
};

TEST_F(Gethv, FilesByNumberNameAndLastUsed) {
    // The order of the rows matters, because an empty file part means the file of the last
    // successful lookup. The last row gets file 1 from "1,FILENAME", past five failures. Those
    // have their own numbers: 1310 for a file number out of range, 1363 for a name that no file
    // has, 1364 for a missing comma.
    struct { const char* ref; const char* text; int nerr; int msgnum; } cases[] = {
        {",npts", "10", 0, 0},          // before any lookup: file 1
        {"2,kstnm", "STA2", 0, 0},
        {",NPTS", "20", 0, 0},           // the file of the previous lookup
        {"gamma.n,B", "3.000000e+00", 0, 0},
        {"gam,npts", "30", 0, 0},        // names agree over the shorter length
        {"beta.z.extra,B", "2.000000e+00", 0, 0},
        {" 1 , leven ", "TRUE", 0, 0},
        {"3,LEVEN", "FALSE", 0, 0},
        {"1,E", "UNDEFINED", 0, 0},       // undefined: not an error
        {"1,NOSUCH", "UNDEFINED", 0, 0},  // not a field: not an error either
        {"1,FILENAME", "alpha.z", 0, 0},
        {"4,B", "ERROR", 1310, 1310},
        {"0,B", "ERROR", 1310, 1310},
        {"-1,B", "ERROR", 1310, 1310},
        {"delta.z,B", "ERROR", 1363, 1363},
        {"B", "ERROR", 1364, 1364},
        {",B", "1.000000e+00", 0, 0},     // failures do not change the file remembered
    };
    for (const auto& c : cases) {
        // Without this the message number of a failed row would still be there for the next one.
        clrmsg();
        int nerr = -99;
        EXPECT_EQ(value(c.ref, &nerr), c.text) << c.ref;
        EXPECT_EQ(nerr, c.nerr) << c.ref;
        EXPECT_EQ(cmmsg.msgnum, c.msgnum) << c.ref;
    }
    int nerr = 0;
    // The last row of the table cleared the message and succeeded, so a lookup has to fail again
    // to leave one to examine.
    value("delta.z,B", &nerr);
    EXPECT_NE(message().find("delta.z"), std::string::npos) << message();
}

TEST_F(Gethv, NeverStoresTheCurrentHeader) {
    // File 1 is current and being changed by a command that has not stored
    // it yet: reading another file leaves both alone.
    current(1);
    *b = 99.0f;
    int nerr = 0;
    EXPECT_EQ(value("2,B", &nerr), "2.000000e+00");
    EXPECT_EQ(*b, 99.0f);
    EXPECT_EQ(cmdfm.idflc, 1);
    // The stored array counts from 0, so B, float item 6, is at index 5. It still holds 1, while
    // the 99 exists only in the current header.
    EXPECT_EQ(stored(1).fhdr[5], 1.0f);

    // The current header holds file 1's header while the current-file
    // number still names file 3 (as after memory was cleared and read
    // again): a lookup must not write that header over file 3.
    current(1);
    // Sets up the mismatch by hand. Were a lookup to store the current header under this number
    // before reading another file, file 3 would end up with B 1 and station STA1.
    cmdfm.idflc = 3;
    EXPECT_EQ(value("1,KSTNM", &nerr), "STA1");
    EXPECT_EQ(value("2,KSTNM", &nerr), "STA2");
    EXPECT_EQ(stored(3).fhdr[5], 3.0f);
    EXPECT_EQ(hdrtext(reinterpret_cast<const char*>(stored(3).khdr), 1), "STA3    ");
    EXPECT_EQ(value("3,KSTNM", &nerr), "STA3");

    // Once forgotten, no file is current.
    forgetcurfile();
    EXPECT_EQ(cmdfm.idflc, 0);
}

}  // namespace
}  // namespace keb
