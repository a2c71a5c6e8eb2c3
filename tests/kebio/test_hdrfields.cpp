// The user library's text, enumerated and logical fields by name, on the
// current header itself: what a user program cannot see from outside (the
// bytes of the event name's halves, the header unchanged after a failed
// call, codes without a name).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "kebio/kebio.h"
#include "runtime/messages.h"

namespace keb {
namespace {

class Fields : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        static bool messages = false;
        if (!messages) {
            inimsg();
            messages = true;
        }
        inihdr();
        inilhf();
        newhdr();
    }
    // The event name's 16 bytes and the byte after them.
    static std::string eventbytes() { return std::string(kevnm, KEVNMLEN + 1); }
};

TEST_F(Fields, EventNameByHalves) {
    int nerr = -1;
    // A fresh header: "-12345  ", the first slot's NUL, "-12345  ".
    ASSERT_EQ(eventbytes(), std::string("-12345  \0-12345  ", 17));
    struct {
        const char* value;
        std::string bytes;  // after the value is stored over a fresh header
        const char* got;    // getkhv into 17 bytes
    } cases[] = {
        {"ABCDE", std::string("ABCDE   \0-12345 \0", 17), "ABCDE           "},
        {"ABCDEFGH", std::string("ABCDEFGH\0-12345 \0", 17), "ABCDEFGH        "},
        {"ABCDEFGHI", std::string("ABCDEFGHI       \0", 17), "ABCDEFGHI       "},
        {"ABCDEFGHIJKLMNOPQRS", std::string("ABCDEFGHIJKLMNOP\0", 17), "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) {
        newhdr();
        setkhv("KEVNM", c.value, &nerr, 5, static_cast<int>(std::strlen(c.value)));
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(eventbytes(), c.bytes) << c.value;
        EXPECT_STREQ(kstnm, "-12345  ") << c.value << ": the neighbours are untouched";
        EXPECT_STREQ(khole, "-12345  ") << c.value;
        char got[17];
        getkhv("KEVNM", got, &nerr, 5, sizeof got);
        EXPECT_STREQ(got, c.got) << c.value;
    }
    // A NUL ends the value before its length: a short value.
    setkhv("KEVNM", "WXYZ\0QRSTUVWX", &nerr, 5, 13);
    EXPECT_EQ(eventbytes(), std::string("WXYZ    IJKLMNOP\0", 17));
    // KEVNMC is characters 10 to 16 of the event name.
    setkhv("KEVNM", "ABCDEFGHIJKLMNOP", &nerr, 5, 16);
    char tail[9];
    getkhv("KEVNMC", tail, &nerr, 6, sizeof tail);
    EXPECT_STREQ(tail, "JKLMNOP ");
    setkhv("KEVNMC", "xyz", &nerr, 6, 3);
    EXPECT_EQ(eventbytes(), std::string("ABCDEFGHIxyz    \0", 17));
}

TEST_F(Fields, FailedCallsChangeNothing) {
    int nerr = -1, one = 1;
    HdrRecord before;
    savehdr(&before);
    testing::internal::CaptureStdout();
    setkhv("NOSUCH", "ABC", &nerr, 6, 3);
    EXPECT_EQ(nerr, 1337);
    setkhv("DELTA", "ABC", &nerr, 5, 3);  // a float field is no text field
    EXPECT_EQ(nerr, 1337);
    setlhv("KSTNM", &one, &nerr, 5);
    EXPECT_EQ(nerr, 1337);
    setlhv_("LNONE", &one, &nerr, 5);
    EXPECT_EQ(nerr, 1337);
    std::string out = testing::internal::GetCapturedStdout();
    HdrRecord after;
    savehdr(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_NE(out.find("No such header field: NOSUCH"), std::string::npos) << out;
    EXPECT_NE(out.find("No such header field: LNONE"), std::string::npos) << out;
}

TEST_F(Fields, EnumeratedValueNames) {
    int nerr = -1;
    char value[12];
    struct {
        int code;
        const char* name;
    } cases[] = {
        {1, "ITIME      "}, {84, "IO_        "}, {98, "UNUSED     "}, {829, "I729       "},
        {830, "UNKNOWN    "}, {0, "UNKNOWN    "}, {-1, "UNKNOWN    "}, {5000, "UNKNOWN    "},
    };
    for (const auto& c : cases) {
        *iqual = c.code;
        getihv("IQUAL", value, &nerr, 5, sizeof value);
        EXPECT_EQ(nerr, 0) << c.code;
        EXPECT_STREQ(value, c.name) << c.code;
    }
    // The Fortran twin: a text of length L receives L - 1 characters.
    char small[6];
    getihv_("IFTYPE", small, &nerr, 6, sizeof small);
    EXPECT_STREQ(small, "ITIME");
    testing::internal::CaptureStdout();
    getihv("IDEP", value, &nerr, 4, sizeof value);
    EXPECT_EQ(nerr, 1336);
    EXPECT_STREQ(value, "UNDEFINED  ");
    getihv("IDEPX", value, &nerr, 5, sizeof value);
    EXPECT_EQ(nerr, 1337);
    EXPECT_STREQ(value, "ILLEGAL    ");
    testing::internal::GetCapturedStdout();
}

TEST_F(Fields, TextAndLogicalFields) {
    int nerr = -1, v = -1;
    char value[17];
    setkhv_("kstnm", "ABCDEFGHIJ", &nerr, 5, 10);
    EXPECT_EQ(nerr, 0);
    getkhv("KSTNM", value, &nerr, 5, sizeof value);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(value, "ABCDEFGH        ");
    getkhv_("KSTNM", value, &nerr, 5, 4);
    EXPECT_STREQ(value, "ABC");
    testing::internal::CaptureStdout();
    getkhv("KHOLE", value, &nerr, 5, 9);
    EXPECT_EQ(nerr, 1336);
    EXPECT_STREQ(value, "-12345  ");
    getkhv("KNOTHING", value, &nerr, 8, 9);
    EXPECT_EQ(nerr, 1337);
    EXPECT_STREQ(value, "-12345  ");
    testing::internal::GetCapturedStdout();

    getlhv_("leven", &v, &nerr, 5);
    EXPECT_EQ(v, 1);
    const int off = 0;
    setlhv("LEVEN", &off, &nerr, 5);
    EXPECT_EQ(*leven, 0);
    testing::internal::CaptureStdout();
    getlhv("LEVENX", &v, &nerr, 6);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1337);
    EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace keb
