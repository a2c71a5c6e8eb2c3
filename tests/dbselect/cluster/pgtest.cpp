/*
 * Gives the test process a PostgreSQL database of its own and points libpq at it through
 * environment variables. The settings are read once, at the first cluster() call, and both the
 * global test environment and adminExec use that copy. The environment clones the template before
 * the tests run; afterwards it lets go of the runtime's connection and drops the clone.
 * Administrative SQL travels over a short-lived connection separate from the runtime's.
 */
#include "dbselect/cluster/pgtest.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "dbselect/sqlrt.h"
#include "numbered.h"

namespace kebtest {

namespace {

// Splits at the first "=", so a value may contain more of them. A missing file or key gives empty
// strings, which SetUp detects by the host. The initializers follow the member order of Cluster.
Cluster read_cluster() {
    std::ifstream in(KEB_DBCLUSTER_ENV);
    std::map<std::string, std::string> v;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return Cluster{v["PGHOST"], v["PGPORT"], v["PGPASSFILE"], v["KEB_PG_ADMIN"], v["KEB_PG_USER"],
                   v["KEB_PG_TEMPLATE"], v["KEB_PG_DIR"]};
}

// Gives every test process its own database, a copy of the template, as
// libpq's defaults (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSFILE).
class ClusterDatabase : public ::testing::Environment {
public:
    void SetUp() override {
        const Cluster& c = cluster();
        ASSERT_FALSE(c.host.empty()) << "no database cluster: " << KEB_DBCLUSTER_ENV;
        name_ = numbered("t", getpid());
        std::string err = adminExec("CREATE DATABASE " + name_ + " TEMPLATE " + c.templ + " OWNER " + c.user);
        ASSERT_EQ(err, "");
        setenv("PGHOST", c.host.c_str(), 1);
        setenv("PGPORT", c.port.c_str(), 1);
        setenv("PGPASSFILE", c.passfile.c_str(), 1);
        setenv("PGDATABASE", name_.c_str(), 1);
        setenv("PGUSER", c.user.c_str(), 1);
        // libpq prefers PGPASSWORD to the password file, so an inherited one would win.
        unsetenv("PGPASSWORD");
    }
    void TearDown() override {
        // Ends the runtime's own session first; FORCE disconnects others that would block the
        // drop.
        keb::sqlRollbackRelease();
        if (!name_.empty()) adminExec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }

private:
    std::string name_;
};

// GoogleTest owns the object and deletes it. Registration happens during static initialization,
// before the tests start.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new ClusterDatabase);

}  // namespace

const Cluster& cluster() {
    static const Cluster c = read_cluster();
    return c;
}

std::string adminExec(const std::string& sql) {
    const Cluster& c = cluster();
    // Explicit parameters override the PG* variables, so this reaches "postgres" even after SetUp
    // has set PGDATABASE.
    const char* keys[] = {"host", "port", "dbname", "user", "passfile", nullptr};
    const char* values[] = {c.host.c_str(), c.port.c_str(), "postgres", c.admin.c_str(), c.passfile.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    std::string err;
    if (PQstatus(conn) != CONNECTION_OK) {
        err = PQerrorMessage(conn);
    } else {
        PGresult* res = PQexec(conn, sql.c_str());
        if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK)
            err = PQresultErrorMessage(res);
        PQclear(res);
    }
    // Needed after a failed connection too, since libpq still allocates the object.
    PQfinish(conn);
    return err;
}

}  // namespace kebtest
