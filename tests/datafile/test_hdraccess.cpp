// Header access by field name, float, integer and enumerated fields, as
// user programs and generic commands use it; errors are printed at once
// with the name. (Text, logical and enumerated-value-name access is the user
// library's: tests/kebio.)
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

    EXPECT_EQ(*idep, -12345);
}

}  // namespace
}  // namespace keb
