// The options that both statement builders restrict in the same way: the
// condition each writes on the plain tables and on the search-link table,
// and the step and builder its errors name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbselect/dbbuildparts.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dbselect.h"
#include "workset/dblerrors.h"

namespace keb {
namespace {

// Checks the SQL text that one table of options yields for two kinds of statement, one on the
// plain tables and one on the search-link table. A test parses a selection with select(), which
// leaves its tokens in shared state, and then calls condition() once per path to turn one option
// into text. Fatal errors are caught and returned as text too, so conditions and error listings
// are compared in the same way. Parsing has to come first, and the tokens are freed only at the
// end of the test.
class BuildParts : public testing::Test {
protected:
    // Table names and aliases are shared state and could otherwise carry over from an earlier test
    // into the expected text.
    void SetUp() override {
        dbSetQueryDefaults();
        dbClearAliases();
    }
    void TearDown() override {
        dbFreeTokenList();
        dbClearAliases();
    }

    // Parses the selection; false (with the failure recorded) when it is not one to run.
    static bool select(const std::string& text) {
        // The parser takes a writable, null-terminated buffer, so the constant text is copied. The
        // copy is gone when this function returns, so later calls to condition() rest on what
        // dbSelect has kept, not on this buffer.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        DblRecoveryPoint recovery;
        try {
            return dbSelect(buf.data()) == 1;
        } catch (const DblFatalError&) {
            ADD_FAILURE() << text << ": " << dblGetErrorMessage();
            return false;
        }
    }

    // The condition of option `option` on one path, or the error listing
    // when it raises one.
    static std::string condition(int option, bool searchlink) {
        const buildparts::ColumnOption* entry = buildparts::columnOption(option);
        // An option without an entry gives a text that matches no expected condition, so the
        // comparison fails readably instead of following a null pointer.
        if (entry == nullptr) return "(no entry)";
        const char* builder = searchlink ? "dbBuildSearchlink" : "dbBuildSQLstring";
        DblRecoveryPoint recovery;
        try {
            // One entry holds a description for each path. The builder name must agree with the
            // one chosen, as it reappears in the last line of an error.
            return buildparts::columnCondition(*entry, searchlink ? entry->searchlink : entry->plain, builder);
        } catch (const DblFatalError&) {
            // The message is checked for null because a std::string cannot be built from a null
            // pointer.
            const std::string listing = dblGetErrorMessage() != nullptr ? dblGetErrorMessage() : "";
            // Drops the first line of the listing. Without a line break find gives npos, and npos
            // + 1 wraps to 0, so the whole text is kept.
            return listing.substr(listing.find('\n') + 1);
        }
    }
};

TEST_F(BuildParts, ConditionsOnBothPaths) {
    struct Case {
        const char* selection;
        int option;
        const char* plain;
        const char* searchlink;
    };
    // Strings are compared exactly, padding included. Reversed latitude, depth and magnitude
    // limits are swapped, so 700 100 becomes 100 to 700. Longitudes are brought into -180 to 180
    // first and keep their order: 190 170 becomes -170 to 170, while 170 190 becomes 170 to -170,
    // crosses 180 and needs an OR. The full circle gives no condition. Boxes grow by 0.001 degree
    // on each side, so latitudes 1 to 5 give 0.9990 to 5.0010. Source types are put in upper case,
    // channels stay as typed, and a quote in a name is doubled.
    const Case cases[] = {
        {"SRCLAT -10 10", optSRCLAT, "O.LAT BETWEEN  -10.0000 AND   10.0000 ",
         "SL.OLAT BETWEEN  -10.0000 AND   10.0000 "},
        {"SRCLON 190 170", optSRCLON, "O.LON BETWEEN -170.0000 AND  170.0000 ",
         "SL.OLON BETWEEN -170.0000 AND  170.0000 "},
        {"SRCDEP 700 100", optSRCDEP, "O.DEPTH BETWEEN  100.0000 AND  700.0000 ",
         "SL.DEPTH BETWEEN  100.0000 AND  700.0000 "},
        // Polygons' boxes reach a little beyond their vertices.
        {"SRCBOX 1 2 5 6 3 5", optSRCBOX,
         "O.LAT >=    0.9990 AND O.LAT <=    5.0010  AND O.LON >=    1.9990  AND O.LON <=    6.0010 ",
         "SL.OLAT >=    0.9990 AND SL.OLAT <=    5.0010  AND SL.OLON >=    1.9990  AND SL.OLON <=    6.0010 "},
        // Across 180 as drawn, its east edge written either way.
        {"SRCBOX -30 170 -30 -170 30 -170 30 170", optSRCBOX,
         "O.LAT >=  -30.0010 AND O.LAT <=   30.0010  AND (O.LON >=  169.9990 OR O.LON <= -169.9990) ",
         "SL.OLAT >=  -30.0010 AND SL.OLAT <=   30.0010  AND (SL.OLON >=  169.9990 OR SL.OLON <= -169.9990) "},
        {"SRCBOX -30 170 -30 190 30 190 30 170", optSRCBOX,
         "O.LAT >=  -30.0010 AND O.LAT <=   30.0010  AND (O.LON >=  169.9990 OR O.LON <= -169.9990) ",
         "SL.OLAT >=  -30.0010 AND SL.OLAT <=   30.0010  AND (SL.OLON >=  169.9990 OR SL.OLON <= -169.9990) "},
        {"SRCLON 170 -170", optSRCLON, "(O.LON >=  170.0000 OR O.LON <= -170.0000) ",
         "(SL.OLON >=  170.0000 OR SL.OLON <= -170.0000) "},
        {"SRCLON 170 190", optSRCLON, "(O.LON >=  170.0000 OR O.LON <= -170.0000) ",
         "(SL.OLON >=  170.0000 OR SL.OLON <= -170.0000) "},
        {"SRCLON -180 180", optSRCLON, "", ""},
        {"SRCTYPE qb Eq", optSRCTYPE, "UPPER( O.ETYPE ) IN ('QB','EQ')", "UPPER( SL.ETYPE ) IN ('QB','EQ')"},
        {"MBMAG 5.5 7", optMBMAG, "O.MB BETWEEN    5.5000 AND    7.0000 ", "SL.MB BETWEEN    5.5000 AND    7.0000 "},
        {"MLMAG 3 4", optMLMAG, "O.ML BETWEEN    3.0000 AND    4.0000 ", "SL.ML BETWEEN    3.0000 AND    4.0000 "},
        {"MSMAG 6 5", optMSMAG, "O.MS BETWEEN    5.0000 AND    6.0000 ", "SL.MS BETWEEN    5.0000 AND    6.0000 "},
        {"STARTTIME 1999 12 31", optSTARTTIME, " W.TIME >= 946598400.000000 ", " W.TIME >= 946598400.000000 "},
        {"ENDTIME 1999 12 31 1", optENDTIME, " W.ENDTIME <= 946602000.000000 ", " W.ENDTIME <= 946602000.000000 "},
        // Seconds as typed, not their nearest single-precision number.
        {"ENDTIME 2000 001 23:59:59.995", optENDTIME, " W.ENDTIME <= 946771199.995000 ",
         " W.ENDTIME <= 946771199.995000 "},
        {"STANAME ABC O'X", optSTANAME, "W.STA IN ('ABC','O''X')", "SL.STA IN ('ABC','O''X')"},
        {"COMPONENT BHN shz", optCOMPONENT, "W.CHAN IN ('BHN','shz')", "SL.CHAN IN ('BHN','shz')"},
        {"STALAT 0 80", optSTALAT, "S.LAT BETWEEN    0.0000 AND   80.0000 ", "SL.SLAT BETWEEN    0.0000 AND   80.0000 "},
        {"STALON 200 10", optSTALON, "S.LON BETWEEN -160.0000 AND   10.0000 ",
         "SL.SLON BETWEEN -160.0000 AND   10.0000 "},
        {"STABOX -50 90 -30 90 -30 110", optSTABOX,
         "S.LAT >=  -50.0010 AND S.LAT <=  -29.9990  AND S.LON >=   89.9990  AND S.LON <=  110.0010 ",
         "SL.SLAT >=  -50.0010 AND SL.SLAT <=  -29.9990  AND SL.SLON >=   89.9990  AND SL.SLON <=  110.0010 "},
        {"STALON 175 -175", optSTALON, "(S.LON >=  175.0000 OR S.LON <= -175.0000) ",
         "(SL.SLON >=  175.0000 OR SL.SLON <= -175.0000) "},
        {"INSTDEPTH 1 0.1", optINSTDEPTH, "SC.EDEPTH BETWEEN    0.1000 AND    1.0000 ",
         "SC.EDEPTH BETWEEN    0.1000 AND    1.0000 "},
        {"WFID 3 5 77", optWFID, "W.WFID IN (3, 5, 77)", "SL.WFID IN (3, 5, 77)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        // Stops the test at a selection that does not parse, since the conditions below would have
        // no tokens of their own to work on.
        ASSERT_TRUE(select(c.selection));
        // Both paths are built from the same parse, so building a condition must leave the tokens
        // as they were.
        EXPECT_EQ(condition(c.option, false), c.plain);
        EXPECT_EQ(condition(c.option, true), c.searchlink);
    }
}

TEST_F(BuildParts, ErrorsNameTheStepOfTheirPath) {
    struct Case {
        const char* selection;
        int option;
        const char* plain;
        const char* searchlink;
    };
    // These selections parse without complaint; the error comes only when the condition is built.
    // Two pairs are one short of a polygon. The step carries the suffix SL on the search-link
    // path, except for COMPONENT, where both paths name AddCompList and only the builder differs.
    // The SRCLAT message also changes its column, from LAT to SL.OLAT.
    const Case cases[] = {
        {"SRCLAT 10", optSRCLAT,
         "ERROR: SRCLAT option selected. Both minLAT and maxLAT must be specified. \n"
         "In: BuildMinMaxRestrict in dbBuildSQLstring\n",
         "ERROR: SRCLAT option selected. Both minSL.OLAT and maxSL.OLAT must be specified. \n"
         "In: BuildMinMaxRestrictSL in dbBuildSearchlink\n"},
        {"STABOX 1 2 3 4", optSTABOX,
         "ERROR: polygon option selected. Need at least 3 Lat - Lon pairs. \nIn: GetBoxExtrema in dbBuildSQLstring\n",
         "ERROR: polygon option selected. Need at least 3 Lat - Lon pairs. \n"
         "In: GetBoxExtremaSL in dbBuildSearchlink\n"},
        {"SRCTYPE", optSRCTYPE,
         "ERROR: SRCTYPE option requires at least one source type. \nIn: AddEtypeList in dbBuildSQLstring\n",
         "ERROR: SRCTYPE option requires at least one source type. \nIn: AddEtypeListSL in dbBuildSearchlink\n"},
        {"COMPONENT", optCOMPONENT,
         "ERROR: COMPONENT option requires at least one component name. \nIn: AddCompList in dbBuildSQLstring\n",
         "ERROR: COMPONENT option requires at least one component name. \nIn: AddCompList in dbBuildSearchlink\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        ASSERT_TRUE(select(c.selection));
        EXPECT_EQ(condition(c.option, false), c.plain);
        EXPECT_EQ(condition(c.option, true), c.searchlink);
    }
}

TEST_F(BuildParts, OptionsThePathsRestrictDifferentlyHaveNoEntry) {
    // A null entry tells the caller that the shared table does not cover the option. Adding one of
    // these to the table would make this test fail.
    for (int option : {optDBNAME, optSRCDIST, optSRCDELTA, optEVENTID, optSRCCIRCLE, optQUADRANT, optMAXROWS})
        EXPECT_EQ(buildparts::columnOption(option), nullptr) << option;
}

}  // namespace
}  // namespace keb
