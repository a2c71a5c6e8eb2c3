// The DBASE lookup over a scripted database: which row a location code
// takes, the statement text (identifiers quoted, values only as host
// variables) and configured table names that must never reach the database.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "response/respdb.h"
#include "response/responses.h"

namespace keb {
namespace {

namespace fs = std::filesystem;

// Serves both directions of the scripted database: the table names and rows that the hooks hand
// out, and the counts, statement and host variables that they record. The hook lambdas capture
// nothing, so this one object is how a test steers them and sees what they were given.
struct Script {
    std::string instrument = "INSTRUMENT", sensor = "SENSOR";
    std::vector<std::string> dfiles;  // rows returned, in order
    std::string kind = "kebpzf";
    std::string dir;
    int connects = 0, opens = 0, next = 0;
    std::string query, sta, chan;
    double t = 0.0;
    bool open = false;
} S;

class DbaseLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh Script drops the rows, counts and open flag of the test before.
        S = Script{};
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("keb_dbase_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        S.dir = dir_.string();
        // The hooks outlive a single test, so the ones in place are kept here for TearDown to put
        // back.
        saved_ = respdbhooks;
        respdbhooks.login = [] { return "kebtest"; };
        respdbhooks.passwd = [] { return "pw"; };
        // The name is read from S at each call, so a test may change S.instrument or S.sensor
        // after SetUp and the next lookup sees it.
        respdbhooks.instrumentTable = [] { return S.instrument.c_str(); };
        respdbhooks.sensorTable = [] { return S.sensor.c_str(); };
        respdbhooks.alive = [] { return S.open ? 1 : 0; };
        respdbhooks.connect = [](const char*, const char*) {
            ++S.connects;
            S.open = true;
            return 0;
        };
        // Opening a query rewinds next to 0, so each lookup reads the rows from the start. The
        // arguments are copied into strings and can be checked after the lookup has returned.
        respdbhooks.open = [](const char* q, const char* sta, const char* chan, double t) {
            ++S.opens;
            S.query = q;
            S.sta = sta;
            S.chan = chan;
            S.t = t;
            S.next = 0;
            return 0;
        };
        // Gives one row per call, then 1403, Oracle's code for no more data. With one name in
        // dfiles the first call fills the three buffers and the second returns 1403.
        respdbhooks.fetch = [](char* dir, int dirsize, char* dfile, int dfilesize, char* kind, int kindsize) {
            if (S.next >= static_cast<int>(S.dfiles.size())) return 1403;
            std::snprintf(dir, static_cast<size_t>(dirsize), "%s", S.dir.c_str());
            std::snprintf(dfile, static_cast<size_t>(dfilesize), "%s", S.dfiles[S.next++].c_str());
            std::snprintf(kind, static_cast<size_t>(kindsize), "%s", S.kind.c_str());
            return 0;
        };
        respdbhooks.close = [] {};
        respdbhooks.commitRelease = [] { S.open = false; };
        respdbhooks.errortext = [] { return "error"; };
    }
    void TearDown() override {
        respdbhooks = saved_;
        fs::remove_all(dir_);
    }
    // Scripts the rows and also creates each file, because a row whose file does not exist counts
    // as not found.
    void files(const std::vector<std::string>& names) {
        S.dfiles = names;
        for (const auto& n : names) std::ofstream(dir_ / n) << "ZEROS 0\n";
    }
    // Joins the file name and kind with a blank, or gives an empty string for no match. The folder
    // is left out since it changes with the process, and the returned path is released here.
    std::string lookup(const char* locid) {
        char kind[7] = {};
        char* path = GetRESPfileNameFromDB("STA", "BHZ", locid, 917870400.5004, kind);
        if (path == nullptr) return "";
        std::string s = fs::path(path).filename().string() + " " + kind;
        std::free(path);
        return s;
    }
    fs::path dir_;
    RespDbHooks saved_;
};

TEST_F(DbaseLookup, LocationCodeChoosesAmongRows) {
    // The row without a code comes first and is what "*" and an empty code take. "20" finds
    // nothing although "pz" has no code in its name, and "0" must not match "00" by its beginning.
    files({"RESP.XX.STA..BHZ", "RESP.XX.STA.10.BHZ", "RESP.XX.STA.00.BHZ", "pz"});
    struct Case {
        const char* locid;
        const char* want;
    } cases[] = {{"00", "RESP.XX.STA.00.BHZ kebpzf"},
                 {"10", "RESP.XX.STA.10.BHZ kebpzf"},
                 {"*", "RESP.XX.STA..BHZ kebpzf"},
                 {"", "RESP.XX.STA..BHZ kebpzf"},
                 {"20", ""},
                 {"0", ""}};
    for (const auto& c : cases) EXPECT_EQ(lookup(c.locid), c.want) << c.locid;
    EXPECT_EQ(S.connects, 1);  // the connection stays open between lookups
    EXPECT_EQ(S.sta, "STA");
    EXPECT_EQ(S.chan, "BHZ");
    EXPECT_DOUBLE_EQ(S.t, 917870400.5);  // to the millisecond
}

TEST_F(DbaseLookup, StatementHoldsIdentifiersAndHostVariablesOnly) {
    files({"pz"});
    // An owner before the dot is quoted apart from the table, and both parts appear in lower case
    // in the statement.
    S.instrument = "css.INSTRUMENT";
    ASSERT_EQ(lookup("*"), "pz kebpzf");
    EXPECT_EQ(S.query,
              "SELECT I.DIR, I.DFILE, I.RSPTYPE FROM \"css\".\"instrument\" I, \"sensor\" S WHERE I.INID = S.INID "
              "AND S.STA = :sta AND S.CHAN = :chan AND S.TIME <= :t AND S.ENDTIME >= :t");
}

TEST_F(DbaseLookup, BadTableNamesNeverReachTheDatabase) {
    // Refused in turn: a second statement, a quote, a leading digit, three parts, an empty name, a
    // blank inside, and a name of 31 characters.
    files({"pz"});
    for (const char* bad : {"SENSOR;DROP TABLE X", "SENSOR\"", "1SENSOR", "a.b.c", "", "S ENSOR",
                            "A234567890123456789012345678901"}) {
        S.sensor = bad;
        char* q = GetFileNameSelectString("STA", "BHZ", 0.0);
        EXPECT_EQ(q, nullptr) << bad;
        std::free(q);
        EXPECT_EQ(lookup("*"), "") << bad;
    }
    // The names are checked before connecting, so not even a connection is made.
    EXPECT_EQ(S.connects, 0);
    EXPECT_EQ(S.opens, 0);
}

TEST_F(DbaseLookup, LongNamesAndMissingFilesFindNothing) {
    files({"pz"});
    char kind[7] = {};
    // The ten-character station is refused before a query is opened.
    EXPECT_EQ(GetRESPfileNameFromDB("STATIONXYZ", "BHZ", "*", 0.0, kind), nullptr);
    EXPECT_EQ(S.opens, 0);
    // Set directly rather than through files(), so the row is there but its file is not.
    S.dfiles = {"gone"};
    EXPECT_EQ(lookup("*"), "");
}

TEST_F(DbaseLookup, DisconnectOnlyWhenOpen) {
    testing::internal::CaptureStdout();
    // With no connection open, disconnecting prints nothing.
    DisconnectFromOracleTransfer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    files({"pz"});
    testing::internal::CaptureStdout();
    lookup("*");
    DisconnectFromOracleTransfer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connecting to database...\nDisconnected from the database.\n");
    EXPECT_FALSE(S.open);
}

}  // namespace
}  // namespace keb
