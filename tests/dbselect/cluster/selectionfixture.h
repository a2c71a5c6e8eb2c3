// The common ground of the READDB tests against the private cluster: a
// temporary folder whose configuration file names the cluster's user, the
// query defaults reset before each test and the worksets emptied after it,
// and helpers that change the test's database, run a selection and compare
// what it loaded with a hand-written query.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/sqlrt.h"
#include "dbselect/tvdbdata.h"
#include "runtime/messages.h"
#include "workset/dbltree.h"
#include "workset/worksets.h"

namespace kebtest {

class SelectionTest : public testing::Test {
protected:
    void SetUp() override {
        // The message texts, and standard output as their sink, as the
        // program has them.
        static const bool messages = [] {
            keb::inimsg();
            return true;
        }();
        (void)messages;
        char tmpl[] = "/tmp/kebdbsel.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string config = dir_ + "/config";
        std::ofstream(config) << "OracleLoginName = " << cluster().user << "\n";
        setenv("DBSELECT_CONFIG_FILE", config.c_str(), 1);
        keb::dbSetQueryDefaults();
    }
    void TearDown() override {
        keb::tvDeleteAllWorkSets();
        unsetenv("DBSELECT_CONFIG_FILE");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Runs the statements of `sql` (separated by ';') and commits them.
    static void exec(const std::string& sql) {
        keb::sqlConnect(cluster().user, "");
        std::size_t start = 0;
        while (start < sql.size()) {  // one statement at a time
            std::size_t end = sql.find(';', start);
            if (end == std::string::npos) end = sql.size();
            const std::string one = sql.substr(start, end - start);
            start = end + 1;
            if (one.find_first_not_of(" \n") == std::string::npos) continue;
            keb::sqlExecute(one);
            ASSERT_EQ(keb::sqlca.sqlcode, 0) << keb::sqlca.sqlerrmc << "\n" << one;
        }
        keb::sqlCommitRelease();
    }
    // Loads the selection into a new workset; what the run printed, with
    // its numbered error when it was refused. The
    // worksets of earlier runs go first: a run that finds nothing leaves
    // them as they were.
    std::string run(const std::string& selection, int headersOnly = 1) {
        keb::tvDeleteAllWorkSets();
        testing::internal::CaptureStdout();
        result_ = keb::tvLoadOracleData(1, selection.c_str(), keb::kCreateMode, keb::kOverWrite, keb::kNoData,
                                        headersOnly, 0);
        // A refusal leaves its numbered error as the current message, which
        // the command loop would print: its text and number end the output
        // here.
        if (result_ < 0 && keb::cmmsg.msgnum != 0) {
            keb::outmsg();
            keb::clrmsg();
        }
        return testing::internal::GetCapturedStdout();
    }
    // The wfids of the loaded waveform rows, in tree order.
    static std::vector<int> loaded() {
        std::vector<int> ids;
        for (auto* w = keb::dblFirst<keb::dbl_LIST_WFDISC>(keb::tvGetDefaultTree()); w != nullptr; w = w->next)
            ids.push_back(w->element->wfid);
        return ids;
    }
    // The wfids a hand-written query finds, in order.
    static std::vector<int> query(const std::string& sql) {
        keb::sqlConnect(cluster().user, "");
        keb::SqlCursor cursor;
        cursor.prepare(sql);
        cursor.open();
        EXPECT_EQ(keb::sqlca.sqlcode, 0) << keb::sqlca.sqlerrmc << "\n" << sql;
        std::vector<int> ids;
        for (;;) {
            std::int32_t id = 0;
            cursor.fetch({keb::SqlOut::int32(&id)});
            if (keb::sqlca.sqlcode != 0) break;
            ids.push_back(id);
        }
        cursor.close();
        keb::sqlCommitRelease();
        return ids;
    }
    // The number of loaded rows of one table.
    template <int Table>
    static int count() {
        int n = 0;
        for (auto* r = keb::dblFirst<Table>(keb::tvGetDefaultTree()); r != nullptr; r = r->next) ++n;
        return n;
    }
    std::string dir_;
    int result_ = -1;
};

// The same over the plain tables: the search-link view is dropped first.
class PlainTablesTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        if (HasFatalFailure()) return;
        exec("DROP VIEW search_link3");  // these selections join the plain tables
    }
};

}  // namespace kebtest
