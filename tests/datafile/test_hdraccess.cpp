// Header access by field name, every kind of field, as user programs and
// generic commands use it; errors are printed at once with the name.
#include <cstring>

#include "datafile/hdraccess.h"
#include "datafiles_fixture.h"

namespace keb {
namespace {

using Access = DataFiles;

TEST_F(Access, FloatAndIntegerFields) {
    newhdr();
    *delta = 0.5f;
    *user0 = 3.0f;
    *npts = 77;
    struct { const char* name; int len; float value; int nerr; } floats[] = {
        {"delta", 5, 0.5f, 0},
        {"DELTA", 5, 0.5f, 0},
        {"Delta   ", 8, 0.5f, 0},
        {"USER0   anything", 16, 3.0f, 0},  // cut to 8 characters
        {"delta\0junk", 10, 0.5f, 0},      // a NUL ends the name
        {"B", 1, -12345.0f, 1336},
        {"NPTS", 4, -12345.0f, 1337},       // an integer field is no float field
        {"NOSUCHFIELD", 11, -12345.0f, 1337},
    };
    for (const auto& c : floats) {
        float v = 0;
        int nerr = -1;
        testing::internal::CaptureStdout();
        getfhv(c.name, &v, &nerr, c.len);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(v, c.value) << c.name;
        EXPECT_EQ(nerr, c.nerr) << c.name;
        if (c.nerr) {
            EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
            EXPECT_NE(out.find(std::string(c.name, strnlen(c.name, c.len)).substr(0, 6)),
                      std::string::npos)
                << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }

    int n = 0, nerr = -1;
    getnhv("npts", &n, &nerr, 4);
    EXPECT_EQ(n, 77);
    EXPECT_EQ(nerr, 0);
    testing::internal::CaptureStdout();
    getnhv("norid", &n, &nerr, 5);
    EXPECT_EQ(nerr, 1336);
    getnhv("DELTA", &n, &nerr, 5);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337);
    EXPECT_EQ(n, -12345);

    const float two = 2.0f;
    const int seven = 7;
    setfhv("scale", &two, &nerr, 5);
    EXPECT_EQ(*scale, 2.0f);
    setnhv_("NEVID", &seven, &nerr, 5);
    EXPECT_EQ(*nevid, 7);

    // Unknown names change nothing.
    HdrRecord before;
    savehdr(&before);
    testing::internal::CaptureStdout();
    setfhv("NOSUCH", &two, &nerr, 6);
    EXPECT_EQ(nerr, 1337);
    setnhv("DELTA", &seven, &nerr, 5);
    EXPECT_EQ(nerr, 1337);
    setlhv("DELTA", &seven, &nerr, 5);
    EXPECT_EQ(nerr, 1337);
    setkhv("NOSUCH", "ABC", &nerr, 6, 3);
    EXPECT_EQ(nerr, 1337);
    testing::internal::GetCapturedStdout();
    HdrRecord after;
    savehdr(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(Access, EnumeratedFields) {
    newhdr();
    int nerr = -1;
    setihv("iftype", "ixy", &nerr, 6, 3);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(*iftype, *ixy);
    setihv_("IEVREG", "I729", &nerr, 6, 4);
    EXPECT_EQ(*ievreg, 829);
    setihv("IEVTYP", "IO_", &nerr, 6, 3);
    EXPECT_EQ(*ievtyp, 84);

    char value[9];
    getihv("IFTYPE", value, &nerr, 6, sizeof value);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(value, "IXY     ");

    testing::internal::CaptureStdout();
    setihv("IFTYPE", "NOVALUE", &nerr, 6, 7);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1365);
    EXPECT_EQ(*iftype, -12345);
    EXPECT_NE(out.find("NOVALUE"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    setihv("NOFIELD", "NOVALUE", &nerr, 7, 7);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337) << "the second check's number";
    EXPECT_NE(out.find("NOVALUE"), std::string::npos) << out;
    EXPECT_NE(out.find("NOFIELD"), std::string::npos) << out;

    // An empty value name matches no value (not the empty last position).
    testing::internal::CaptureStdout();
    setihv("IDEP", "   ", &nerr, 4, 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1365);

    testing::internal::CaptureStdout();
    getihv("IDEP", value, &nerr, 4, sizeof value);
    EXPECT_EQ(nerr, 1336);
    EXPECT_STREQ(value, "UNDEFINE");
    getihv("NOFIELD", value, &nerr, 7, sizeof value);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337);
    EXPECT_STREQ(value, "ILLEGAL ");

    *iqual = 5000;  // a code the value table does not cover
    getihv("IQUAL", value, &nerr, 5, sizeof value);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(value, "5000    ");
}

TEST_F(Access, LogicalAndTextFields) {
    newhdr();
    int v = -1, nerr = -1;
    getlhv("leven", &v, &nerr, 5);
    EXPECT_EQ(v, 1);
    const int off = 0;
    setlhv_("LEVEN", &off, &nerr, 5);
    EXPECT_EQ(*leven, 0);
    testing::internal::CaptureStdout();
    getlhv("LEVENX", &v, &nerr, 6);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337);
    EXPECT_EQ(v, 0);

    char value[17];
    setkhv("kstnm", "ABCDEFGHIJ", &nerr, 5, 10);
    EXPECT_EQ(nerr, 0);
    getkhv("KSTNM", value, &nerr, 5, sizeof value);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(value, "ABCDEFGH        ");

    setkhv("KEVNM", "AN EVENT OF 16CH", &nerr, 5, 16);
    getkhv("KEVNM", value, &nerr, 5, 17);
    EXPECT_STREQ(value, "AN EVENT OF 16CH");
    getkhv_("KEVNM", value, &nerr, 5, 9);
    EXPECT_STREQ(value, "AN EVENT");
    getkhv("KEVNMC", value, &nerr, 6, 9);
    EXPECT_STREQ(value, "OF 16CH ");

    testing::internal::CaptureStdout();
    getkhv("KHOLE", value, &nerr, 5, 9);
    EXPECT_EQ(nerr, 1336);
    EXPECT_STREQ(value, "-12345  ");
    getkhv("KNOTHING", value, &nerr, 8, 9);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337);
    EXPECT_STREQ(value, "-12345  ");
}

}  // namespace
}  // namespace keb
