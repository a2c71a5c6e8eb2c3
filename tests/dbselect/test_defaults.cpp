// The selection's settings: defaults, the configuration file, the login
// string and the checked table names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dbselect/dbdefaults.h"
#include "dbselect/dbselect.h"
#include "workset/dblerrors.h"

namespace keb {
namespace {

// Exercises the selection's process-wide settings, fed by setters, by configuration text and by a
// file named in the environment, then read back through the getters. Because the settings outlive
// a test, the fixture puts them back to their defaults and clears the aliases both before and
// after it. Tests that load text go through apply(), which writes a file with a chosen mode into a
// temporary directory and returns what the load printed. Loads do not reset anything first, so
// values build up within one test.
class Defaults : public testing::Test {
protected:
    void SetUp() override {
        // This must come before dbSetQueryDefaults, which reads the file the variable names; a
        // value left in the caller's environment would otherwise change the expected defaults.
        unsetenv("DBSELECT_CONFIG_FILE");
        dbClearAliases();
        dbSetQueryDefaults();
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kebdbdef.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        unsetenv("DBSELECT_CONFIG_FILE");
        dbClearAliases();
        dbSetQueryDefaults();
        std::filesystem::remove_all(dir_);
    }
    // Applies a configuration file of the given text and mode; what it printed.
    std::string apply(const std::string& text, mode_t mode = 0600) {
        std::string path = dir_ + "/config";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded below.
        std::ofstream(path) << text;
        // Setting the mode explicitly keeps the umask, or the mode left by an earlier apply() in
        // the same test, from deciding whether the password is accepted.
        chmod(path.c_str(), mode);
        testing::internal::CaptureStdout();
        dbUpdateDefaultsFromFile(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
    std::string dir_;
};

TEST_F(Defaults, WithoutConfigurationNoPassword) {
    // The expected login is looked up from the effective user id, so the test holds under whatever
    // account runs it.
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(dbGetQueryMaxRows(), 100);
    EXPECT_STREQ(dbGetQueryLogin(), pw->pw_name);
    EXPECT_STREQ(dbGetQueryPasswd(), "");
    // The slash stays even when the password is empty.
    EXPECT_EQ(std::string(dbGetQueryLoginString()), std::string(pw->pw_name) + "/");
    EXPECT_STREQ(dbGetCaseSensitivity(), "ON");
    EXPECT_STREQ(dbGetSearchlinkTableName(), "SEARCH_LINK3");
    EXPECT_EQ(dbGetShowSQL(), 0);
}

TEST_F(Defaults, ConfigurationLines) {
    EXPECT_EQ(apply("MaxRowsInQuery = 50;\n"
                    "OracleLoginName = seis\n"
                    "MAXROWSINQUERY\t= 7\n"
                    "PHASELIST = P, S, Pn\n"
                    "ORACLEPASSWORD = ab=cd\n"
                    "CaseSensitivity = off ! comment\n"
                    "AuthList =\n"
                    "WfdiscTable = css.wfdisc\n"
                    "CropFromPath = /old/data\n"
                    "nonsense line\n"),
              "");
    // The text gives the row limit twice, as 50 and then, with a tab before the equals sign, as 7;
    // the result is 50.
    EXPECT_EQ(dbGetQueryMaxRows(), 50);
    EXPECT_STREQ(dbGetQueryLogin(), "seis");
    // The value ends at a second equals sign, so "ab=cd" yields "ab".
    EXPECT_STREQ(dbGetQueryPasswd(), "ab");
    EXPECT_STREQ(dbGetQueryLoginString(), "seis/ab");
    // The blanks after the commas are dropped, while the case of the phase names is kept.
    EXPECT_STREQ(dbGetQueryPhaselist(), "P,S,Pn");
    EXPECT_STREQ(dbGetQueryAuthlist(), "");
    EXPECT_STREQ(dbGetCaseSensitivity(), "OFF");
    EXPECT_STREQ(dbGetWfdiscTableName(), "css.wfdisc");
    EXPECT_STREQ(dbGetCropFromPath(), "/old/data");
    // A file written with CR LF line ends reads the same.
    EXPECT_EQ(apply("OracleLoginName = seis2\r\nCaseSensitivity = on\r\nALIAS sla SRCLAT\r\n"), "");
    EXPECT_STREQ(dbGetQueryLogin(), "seis2");
    EXPECT_STREQ(dbGetCaseSensitivity(), "ON");
    // The alias was written as "sla" and is found as "SLA".
    EXPECT_EQ(CheckForAlias("SLA"), "SRCLAT");
}

TEST_F(Defaults, WarningsOfTheConfiguration) {
    std::string path = dir_ + "/config";
    struct Case {
        std::string text;
        mode_t mode;
        std::string out;
    };
    // Group read permission alone (0640) is enough to have the password ignored. The three table
    // names fail for a quote, for a second dot and for a length of 31. The alias case shows that
    // "src" and "SRC" count as the same name.
    const Case cases[] = {
        {"CaseSensitivity = maybe\n", 0600, "WARNING: Bad value for CaseSensitivity in config file.\n"},
        {"OraclePassword = secret\n", 0644,
         "WARNING: Password in " + path + " ignored: the file is readable by others.\n"},
        {"OraclePassword = secret\n", 0640,
         "WARNING: Password in " + path + " ignored: the file is readable by others.\n"},
        {"WfdiscTable = wf'x\nSiteTable = a.b.c\nOriginTable = " + std::string(31, 'O') + "\n", 0600,
         "WARNING: Table name (wf'x) refused: not a valid table name.\n"
         "WARNING: Table name (a.b.c) refused: not a valid table name.\n"
         "WARNING: Table name (" + std::string(31, 'O') + ") refused: not a valid table name.\n"},
        {"ALIAS src SRCLAT\nalias SRC mbmag\n", 0600, "Alias (SRC) is already in use.\n"},
    };
    for (const Case& c : cases) {
        // Nothing is reset between cases, so the checks below also show that no earlier refused
        // value was stored.
        EXPECT_EQ(apply(c.text, c.mode), c.out) << c.text;
        EXPECT_STREQ(dbGetQueryPasswd(), "");
        EXPECT_STREQ(dbGetCaseSensitivity(), "ON");
        EXPECT_STREQ(dbGetWfdiscTableName(), "WFDISC");
        EXPECT_STREQ(dbGetSiteTableName(), "SITE");
    }
}

// A list or path too long for its setting leaves the setting as it was and
// says so, from the configuration file as from an option.
TEST_F(Defaults, OverlongValuesAreRefusedAloud) {
    // Values other than the defaults are set first, so that "unchanged" can be told apart from
    // "reset".
    apply("PhaseList = P, S\nAuthList = ana\nPrependToPath = /data\n");
    // The slash and 79 letters make 80 characters, one more than the limit.
    EXPECT_EQ(apply("PrependToPath = /" + std::string(79, 'd') + "\n"),
              "WARNING: PREPENDTOPATH value refused: longer than 79 characters; PREPENDTOPATH unchanged.\n");
    EXPECT_STREQ(dbGetPrependToPath(), "/data");
    testing::internal::CaptureStdout();
    // "P," and 198 letters make 200 characters, one over the limit of 199.
    dbSetQueryPhaselist(("P," + std::string(198, 'S')).c_str());  // as PHASELIST gives it
    dbSetQueryAuthlist(std::string(200, 'a').c_str());
    dbSetQueryAuthlist(std::string(199, 'b').c_str());  // fits
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: PHASELIST value refused: longer than 199 characters; PHASELIST unchanged.\n"
              "WARNING: AUTHLIST value refused: longer than 199 characters; AUTHLIST unchanged.\n");
    EXPECT_STREQ(dbGetQueryPhaselist(), "P,S");
    EXPECT_EQ(dbGetQueryAuthlist(), std::string(199, 'b'));
}

TEST_F(Defaults, DefaultsReadTheFileNamedByTheEnvironment) {
    std::string path = dir_ + "/env-config";
    std::ofstream(path) << "MAXROWSINQUERY = 0\n";
    setenv("DBSELECT_CONFIG_FILE", path.c_str(), 1);
    // With 20 in place beforehand, the 0 expected below has to come from the file.
    dbSetQueryMaxRows(20);
    dbSetQueryDefaults();
    EXPECT_EQ(dbGetQueryMaxRows(), 0);
    // A negative limit is not stored; the getter still gives 0.
    dbSetQueryMaxRows(-5);
    EXPECT_EQ(dbGetQueryMaxRows(), 0);
}

TEST_F(Defaults, LoginString) {
    struct Case {
        const char* text;
        const char* login;
        const char* passwd;
    };
    // The split is at the first slash, so "u/p/q" gives login "u" and password "p/q". A text
    // without a slash, or with nothing on one side of it, changes neither part.
    const Case cases[] = {
        {"ab", "kept", "old"},        {"/pw", "kept", "old"},    {"user/", "kept", "old"},
        {"nouser", "kept", "old"},    {"u/p/q", "u", "p/q"},     {"seis/s3cret", "seis", "s3cret"},
    };
    for (const Case& c : cases) {
        // Known values go in before each case, so a refused string shows up as "kept" and "old".
        dbSetQueryLoginString("kept/old");
        dbSetQueryLoginString(c.text);
        EXPECT_STREQ(dbGetQueryLogin(), c.login) << c.text;
        EXPECT_STREQ(dbGetQueryPasswd(), c.passwd) << c.text;
    }
    // 49 characters go in whole; 50 are refused, never cut.
    std::string login49(49, 'L'), passwd49(49, 'P');
    dbSetQueryLoginString((login49 + "/" + passwd49).c_str());
    EXPECT_EQ(dbGetQueryLogin(), login49);
    EXPECT_EQ(dbGetQueryPasswd(), passwd49);
    dbSetQueryLoginString((std::string(50, 'x') + "/p").c_str());
    EXPECT_EQ(dbGetQueryLogin(), login49);
}

TEST_F(Defaults, SchemaNamePrefix) {
    dbSetQueryDBname("x");
    EXPECT_STREQ(dbGetWfdiscTableName(), "x.WFDISC");
    EXPECT_STREQ(dbGetSearchlinkTableName(), "x.SEARCH_LINK3");
    // A second schema name replaces the first: the result is y.WFDISC, not y.x.WFDISC. The
    // instrument and sensor tables take no prefix.
    dbSetQueryDBname("y");
    EXPECT_STREQ(dbGetWfdiscTableName(), "y.WFDISC");
    EXPECT_STREQ(dbGetSitechanTableName(), "y.SITECHAN");
    EXPECT_STREQ(dbGetInstrumentTableName(), "INSTRUMENT");
    EXPECT_STREQ(dbGetSensorTableName(), "SENSOR");

    // An ill-formed schema name: a warning outside a selection, a fatal
    // error inside one; the names stay.
    testing::internal::CaptureStdout();
    dbSetQueryDBname("a;drop");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Table name (a;drop.WFDISC) refused: not a valid table name.\n");
    bool fatal = false;
    {
        // While this object lives, the refusal that printed a warning above throws DblFatalError
        // instead. The braces limit it to this one call, and the message is read before it goes
        // out of scope.
        DblRecoveryPoint recovery;
        try {
            dbSetQueryDBname("bad name");
        } catch (const DblFatalError&) {
            fatal = true;
        }
        EXPECT_STREQ(dblGetErrorMessage(),
                     "Summary of current errors:\nERROR: refused table name (bad name.WFDISC)\nIn: dbSetQueryDBname\n");
    }
    EXPECT_TRUE(fatal);
    EXPECT_STREQ(dbGetWfdiscTableName(), "y.WFDISC");
}

TEST_F(Defaults, ShowDefaultsMasksThePassword) {
    dbSetQueryLoginString("seis/topsecret");
    // AddAlias takes plain char pointers, hence arrays; the listing below shows the name in upper
    // case.
    char a[] = "src", o[] = "SRCLAT";
    AddAlias(a, o);
    testing::internal::CaptureStdout();
    ShowOracleDefaults();
    std::string out = testing::internal::GetCapturedStdout();
    // The mask is eight asterisks for a password of nine letters, so the output does not give away
    // its length.
    EXPECT_EQ(out, "Max rows to return:    100\n"
                   "Database login name:   seis\n"
                   "Database password:     ********\n"
                   "Restrict phases to:    \n"
                   "Restrict authors to:   \n"
                   "Crop this from path:   \n"
                   "Prepend this to path:  \n"
                   "Case sensitivity is:   ON\n\n"
                   "(SRC)               is an alias for     (SRCLAT)\n\n");
}

}  // namespace
}  // namespace keb
