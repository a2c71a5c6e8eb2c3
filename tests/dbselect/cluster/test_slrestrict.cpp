// The search-link library routines that the search-link run does not call:
// the depth limits taken from INSTDEPTH, the depth and azimuth restrictions
// of KEB_TMP_SEARCHLINK, and the station lookup under its own name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/cluster/selectionfixture.h"
#include "dbselect/dbbuildsl.h"
#include "dbselect/dbreaders.h"
#include "dbselect/dbselect.h"
#include "dbselect/dbtrims.h"
#include "dbselect/sqlrt.h"
#include "workset/dblerrors.h"

namespace keb {
namespace {

class SLRestrict : public kebtest::SelectionTest {
protected:
    // Parses the selection and sets the depth limits from it; the fatal
    // error listing (after its first line), or "" on success.
    static std::string edepth(const std::string& text) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        std::string errors;
        testing::internal::CaptureStdout();
        {
            DblRecoveryPoint recovery;
            try {
                dbSelect(buf.data());
                SetEdepthLimits(optINSTDEPTH);
            } catch (const DblFatalError&) {
                std::string listing = dblGetErrorMessage() != nullptr ? dblGetErrorMessage() : "";
                errors = listing.substr(listing.find('\n') + 1);
            }
        }
        testing::internal::GetCapturedStdout();
        return errors;
    }
    // Makes KEB_TMP_SEARCHLINK as a search-link run does (all rows of the
    // view) on one connection, runs the routine `times` times and gives its
    // last result and the wfids left.
    static std::pair<int, std::vector<int>> restrict(int (*routine)(), int times = 1) {
        sqlConnect(kebtest::cluster().user, "");
        sqlExecute("CREATE TABLE KEB_TMP_SEARCHLINK AS SELECT * FROM search_link3");
        EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
        int r = -1;
        testing::internal::CaptureStdout();
        for (int k = 0; k < times; ++k) r = routine();
        testing::internal::GetCapturedStdout();
        std::vector<int> ids;
        SqlCursor cursor;
        cursor.prepare("SELECT WFID FROM KEB_TMP_SEARCHLINK ORDER BY WFID");
        cursor.open();
        for (;;) {
            std::int32_t id = 0;
            cursor.fetch({SqlOut::int32(&id)});
            if (sqlca.sqlcode != 0) break;
            ids.push_back(id);
        }
        cursor.close();
        sqlExecute("DROP TABLE KEB_TMP_SEARCHLINK");
        sqlCommitRelease();
        return {r, ids};
    }
};

TEST_F(SLRestrict, DepthLimitsNeedTwoValuesAndOneStation) {
    EXPECT_EQ(edepth("INSTDEPTH 0.25 3.5 STANAME ABC"), "");
    EXPECT_FLOAT_EQ(dbGetMinDepSL(), 0.25f);
    EXPECT_FLOAT_EQ(dbGetMaxDepSL(), 3.5f);
    const struct {
        const char* text;
        const char* message;
    } errors[] = {
        {"INSTDEPTH 1 STANAME ABC", "ERROR: instdepth option requires 2 values. \nIn: SetEdepthLimits in dbBuildSearchlink"},
        {"INSTDEPTH 1 2", "ERROR: Instdepth option requires that 1 station be specified. \n"
                          "In: SetEdepthLimits in dbBuildSearchlink"},
        {"INSTDEPTH 1 2 STANAME ABC DEF", "ERROR: Instdepth option requires that 1 station be specified. \n"
                                          "In: SetEdepthLimits in dbBuildSearchlink"},
    };
    for (const auto& e : errors) EXPECT_NE(edepth(e.text).find(e.message), std::string::npos) << e.text;
    // The failed calls left the limits alone; the unset ones stay zero.
    EXPECT_FLOAT_EQ(dbGetMaxDepSL(), 3.5f);
    EXPECT_FLOAT_EQ(dbGetMinBazSL(), 0.0f);
    EXPECT_FLOAT_EQ(dbGetMaxBazSL(), 0.0f);
    EXPECT_FLOAT_EQ(dbMinDistSL(), 0.0f);
    EXPECT_FLOAT_EQ(dbMaxDistSL(), 0.0f);
    EXPECT_STREQ(dbDistanceTypesSL(), "");
}

TEST_F(SLRestrict, DepthRestrictionDropsRowsOutsideTheLimits) {
    exec("UPDATE sitechan SET edepth = 0.5 WHERE sta = 'ABC' AND chan = 'BHZ'");
    const std::vector<int> all = query("SELECT WFID FROM search_link3 ORDER BY WFID");
    const std::vector<int> deep =
        query("SELECT WFID FROM search_link3 WHERE sta = 'ABC' AND chan = 'BHZ' ORDER BY WFID");
    const std::vector<int> keep =
        query("SELECT WFID FROM search_link3 WHERE NOT (sta = 'ABC' AND chan = 'BHZ') ORDER BY WFID");
    ASSERT_FALSE(deep.empty());
    ASSERT_FALSE(keep.empty());
    ASSERT_EQ(edepth("INSTDEPTH 0 0.1 STANAME ABC"), "");
    char* sql = GetDepthRestrictSQLstring();
    EXPECT_NE(std::string(sql).find("(SC.EDEPTH < 0.000000 OR SC.EDEPTH > 0.100000)"), std::string::npos) << sql;
    std::free(sql);
    EXPECT_EQ(restrict(DropTmpTableRowsSL), std::make_pair(1, keep));
    // The scratch table is dropped each time: a second run succeeds too.
    EXPECT_EQ(restrict(DropTmpTableRowsSL, 2), std::make_pair(1, keep));
    // Limits at exactly 0.5 keep the rows at ABC BHZ.
    ASSERT_EQ(edepth("INSTDEPTH 0.5 0.5 STANAME ABC"), "");
    EXPECT_EQ(restrict(DropTmpTableRowsSL), std::make_pair(1, deep));
    // Limits around every depth keep all.
    ASSERT_EQ(edepth("INSTDEPTH -1 1 STANAME ABC"), "");
    EXPECT_EQ(restrict(DropTmpTableRowsSL), std::make_pair(1, all));
}

TEST_F(SLRestrict, AzimuthRestrictionUsesTheSearchLinkLimits) {
    // No step sets the azimuth limits: 0 to 0 keeps only a row due north.
    char* sql = GetQuadRestrictSQLstringSL();
    EXPECT_NE(std::string(sql).find("azimuth(slat, slon, olat, olon) DEGREES FROM\n         KEB_TMP_SEARCHLINK"),
              std::string::npos)
        << sql;
    EXPECT_NE(std::string(sql).find("WHERE DEGREES < 0.000000 OR DEGREES > 0.000000"), std::string::npos) << sql;
    std::free(sql);
    const std::vector<int> north =
        query("SELECT WFID FROM search_link3 WHERE azimuth(slat, slon, olat, olon) = 0 ORDER BY WFID");
    EXPECT_EQ(restrict(QuadrantDropTmpTableRowsSL), std::make_pair(1, north));
}

TEST_F(SLRestrict, StationCoordsUnderItsOwnName) {
    sqlConnect(kebtest::cluster().user, "");
    float lat = -99, lon = -99;
    EXPECT_EQ(ReadStationCoordsSL("ABC", &lat, &lon), 1);
    EXPECT_FLOAT_EQ(lat, 12.0f);
    EXPECT_FLOAT_EQ(lon, 21.0f);
    lat = lon = -99;
    for (const char* name : {"NOPE", "A'B", "ABC' OR '1'='1"}) {
        EXPECT_EQ(ReadStationCoordsSL(name, &lat, &lon), 0) << name;
        EXPECT_EQ(lat, -99.0f);
        EXPECT_EQ(lon, -99.0f);
    }
    sqlCommitRelease();
}

}  // namespace
}  // namespace keb
