// Output names from header fields (WRITE KSTCMP) and the float formats
// CONVERT accepts.
#include <string>
#include <vector>

#include "datafile/alphafile.h"
#include "datafile/outnames.h"
#include "datafile/read_engine.h"
#include "datafiles_fixture.h"
#include "runtime/fixedtext.h"

namespace keb {
namespace {

// Covers the making of output file names and the check of float formats. Names travel as one
// blank-separated text field that makeuniq rewrites in place, so uniq packs a vector into such a
// field, with spare room for suffixes, and unpacks it with listitems. The gennames cases put a
// file in memory first, because its header supplies the name. Both functions report through nerr,
// where 0 means success.
std::vector<std::string> uniq(const std::vector<std::string>& in, int* nerr) {
    std::string text;
    for (const auto& s : in) text += " " + s;
    std::vector<char> list(200, ' ');
    setfield(list.data(), static_cast<int>(list.size()), text);
    makeuniq(list.data(), static_cast<int>(list.size()), static_cast<int>(in.size()), nerr);
    return listitems(list.data(), static_cast<int>(list.size()));
}

// The first of several equal names stays as it is and later ones get 01, 02 and so on in list
// order. AB.Z is also the tail of XAB.Z, so a substring search would wrongly count it as a repeat.
TEST(MakeUniq, RepeatsGetSuffixesAndWholeNamesAreCompared) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"CDV.Z", "CDV.Z", "CDV.Z"}, {"CDV.Z", "CDV.Z01", "CDV.Z02"}},
        {{"XAB.Z", "AB.Z"}, {"XAB.Z", "AB.Z"}},
        {{"AB.Z", "XAB.Z", "AB.Z"}, {"AB.Z", "XAB.Z", "AB.Z01"}},
        {{"A", "B", "A", "B"}, {"A", "B", "A01", "B01"}},
        // A suffix that makes a new repeat is resolved in a later pass.
        {{"A", "A", "A01"}, {"A", "A01", "A0101"}},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        EXPECT_EQ(uniq(c.in, &nerr), c.out);
        EXPECT_EQ(nerr, 0);
    }
}

// Ninety-nine equal names use the suffixes 01 to 98 and pass; one more copy would need 99 and is
// refused with 901.
TEST(MakeUniq, NinetyNineRepeatsAreTooMany) {
    int nerr = 0;
    std::vector<std::string> names(99, "Q");
    std::string text;
    for (const auto& s : names) text += " " + s;
    std::vector<char> list(1000, ' ');
    setfield(list.data(), 1000, text);
    testing::internal::CaptureStdout();
    makeuniq(list.data(), 1000, 99, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(nerr, 0);
    names.push_back("Q");
    text += " Q";
    // The list must be filled again, since the call above already made its names distinct.
    setfield(list.data(), 1000, text);
    testing::internal::CaptureStdout();
    makeuniq(list.data(), 1000, 100, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "too many output files-makeuniq\n");
    EXPECT_EQ(nerr, 901);
}

class GenNames : public DataFiles {};

// A slash or tab becomes an underscore, so a/b gives a_b.BHZ. A name that would start with a dot
// is refused, not altered.
TEST_F(GenNames, HeaderTextNeverChoosesADirectory) {
    struct Case {
        const char* station;
        const char* component;
        const char* name;  // nullptr: refused with 1395
    } cases[] = {
        {"CDV", "Z", "CDV.Z"},
        {"a/b", "BHZ", "a_b.BHZ"},
        {"x\tY", "E", "x_Y.E"},
        {"../x", "Z", nullptr},
        {".hid", "N", nullptr},
    };
    for (const Case& c : cases) {
        iniam(&cmmem);
        inidfm();
        names_.clear();
        addfile("f", 1, 3, [&] {
            sethdrtext(kmhdr.khdr[0], 1, c.station);
            sethdrtext(kmhdr.khdr[0], 21, c.component);
        });
        std::vector<char> list(300, ' ');
        int nerr = -1;
        gennames("KSTCMP ", 7, list.data(), 300, 1, &nerr);
        if (c.name) {
            EXPECT_EQ(nerr, 0) << c.station;
            EXPECT_EQ(listitems(list.data(), 300), std::vector<std::string>{c.name});
        } else {
            EXPECT_EQ(nerr, 1395) << c.station;
        }
        clrmsg();
    }
}

// Flags, precision, a width of two digits and plain text around the conversion are fine. A star
// would take a second argument, and %s, %d and %n expect one that is not a double.
TEST(FloatFormat, OnlyOneFloatConversionIsTaken) {
    for (const char* ok : {"%15.7g", "%#15.7g", "%-12.4e", "%f", "x=%10.3E;", "%+08.2G"})
        EXPECT_TRUE(floatformatok(ok)) << ok;
    for (const char* bad : {"", "%", "%s", "%d", "%n", "%15.7g%s", "%g %g", "%*g", "%123g", "%lg", "15.7g"})
        EXPECT_FALSE(floatformatok(bad)) << bad;
}

}  // namespace
}  // namespace keb
