/*
 * Runs embedded SQL over one shared libpq connection and reports outcomes through the global
 * sqlca. A statement is translated to PostgreSQL's dialect, its variables are counted against the
 * bound values, and it then runs under its own savepoint. The surrounding transaction stays open
 * until sqlCommit or sqlRollback, so a failed statement is undone alone and the earlier work
 * survives. sqlConnect has to succeed first, as it loads the client library and sets the
 * connection that the other calls test for.
 */
#include "dbselect/sqlrt.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbselect/pqlib.h"
#include "dbselect/sqldialect.h"

namespace keb {

// Later calls overwrite this status, so a caller has to read it before it issues another statement
// or a rollback.
Sqlca sqlca;

namespace {

// The client library's entries, loaded by the first connect; every call
// on a connection goes through them.
const PqEntries* pq = nullptr;
// Set only after a successful connect, so a non-null g_conn also means that pq is loaded. Test it
// before going through pq.
PGconn* g_conn = nullptr;

// The first failure since sqlForgetFailures, a missing table or index (what
// clean-up drops expect) aside.
Sqlca g_first_failure;

// A message too long for sqlerrmc is cut to fit, and rows keeps its earlier value.
void set_status(int code, const std::string& message) {
    sqlca.sqlcode = code;
    std::snprintf(sqlca.sqlerrmc, sizeof sqlca.sqlerrmc, "%s", message.c_str());
    if (code < 0 && code != SQL_NO_TABLE && code != SQL_NO_INDEX && g_first_failure.sqlcode == 0)
        g_first_failure = sqlca;
}

// Clears the current status but not the recorded first failure.
void ok(long rows = 0) {
    sqlca.sqlcode = 0;
    sqlca.sqlerrmc[0] = '\0';
    sqlca.rows = rows;
}

// Null gives an empty string. Only the first line is kept, as a server's message may go on with
// detail and position lines.
std::string first_line(const char* text) {
    std::string s = text != nullptr ? text : "";
    std::size_t nl = s.find('\n');
    if (nl != std::string::npos) s.erase(nl);
    // libpq's "ERROR:  " and "FATAL:  " prefixes say nothing to the reader.
    for (const char* prefix : {"ERROR:  ", "FATAL:  "})
        if (s.rfind(prefix, 0) == 0) s.erase(0, std::strlen(prefix));
    return s;
}

// The status of a failed statement from its SQLSTATE.
void set_error(const PGresult* res, const std::string& sql) {
    // Without a result there is no SQLSTATE, so st stays empty and the text comes from the
    // connection instead.
    const char* state = res != nullptr ? pq->PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* msg = res != nullptr ? pq->PQresultErrorMessage(res) : pq->PQerrorMessage(g_conn);
    std::string st = state != nullptr ? state : "";
    if (st == "42P01") {
        set_status(SQL_NO_TABLE, "table or view does not exist");
    } else if (st == "42704" && sql.find("INDEX") != std::string::npos) {
        // 42704 is PostgreSQL's code for an undefined object of several kinds, so the statement
        // must also contain INDEX in capitals to be reported this way.
        set_status(SQL_NO_INDEX, "index does not exist");
    } else if (pq->PQstatus(g_conn) == CONNECTION_BAD) {
        set_status(SQL_NOT_CONNECTED, "not connected to the database");
    } else {
        set_status(SQL_OTHER, first_line(msg));
    }
}

// PQstatus tells what libpq last learned and does not ask the server. A link that has died since
// then shows only when a statement fails.
bool connected() {
    if (g_conn == nullptr) {
        set_status(SQL_NOT_CONNECTED, "not connected to the database");
        return false;
    }
    if (pq->PQstatus(g_conn) != CONNECTION_OK) {
        set_status(SQL_NOT_CONNECTED, "not connected to the database");
        return false;
    }
    return true;
}

// A command without result rows that the runtime itself sends.
bool plain(const char* command) {
    PGresult* res = pq->PQexec(g_conn, command);
    // PQexec can return null. PQresultStatus reads null as a fatal error and PQclear ignores it,
    // so no separate test is needed.
    bool good = pq->PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!good) set_error(res, command);
    pq->PQclear(res);
    return good;
}

// Opens the transaction when none is open, then the statement's savepoint.
bool begin_statement() {
    // PostgreSQL accepts a savepoint only inside a transaction block, hence the BEGIN first.
    if (pq->PQtransactionStatus(g_conn) == PQTRANS_IDLE && !plain("BEGIN")) return false;
    return plain("SAVEPOINT keb_statement");
}

// After an error PostgreSQL refuses further statements until a rollback, and rolling back to the
// savepoint lifts that without losing earlier work. The savepoint itself remains, and the next one
// of the same name hides it. sqlca is left alone, so the statement's own status survives.
void end_statement(bool good) {
    PGresult* res =
        pq->PQexec(g_conn, good ? "RELEASE SAVEPOINT keb_statement" : "ROLLBACK TO SAVEPOINT keb_statement");
    pq->PQclear(res);
}

// The bound values as texts for libpq; integers and doubles in full
// precision.
struct Params {
    // values points into the strings held by texts, so the pointers are taken only once texts is
    // complete. The object must outlive the libpq call that uses them, and a copy would still
    // point at the original's strings.
    std::vector<std::string> texts;
    std::vector<const char*> values;
    explicit Params(const std::vector<SqlBind>& binds) {
        texts.reserve(binds.size());
        for (const SqlBind& b : binds) {
            switch (b.kind) {
            case SqlBind::Int32:
            case SqlBind::Int64: texts.push_back(std::to_string(b.i)); break;
            case SqlBind::Double: {
                char buf[40];
                // Seventeen significant digits bring back the same double: 0.1 is sent as
                // 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", b.d);
                texts.push_back(buf);
                break;
            }
            case SqlBind::Text: texts.push_back(b.s); break;
            }
        }
        for (const std::string& t : texts) values.push_back(t.c_str());
    }
};

// Runs one translated statement under its savepoint; the result (or null
// after an error, with sqlca set).
PGresult* run(const std::string& text, const std::vector<SqlBind>& binds) {
    if (!connected()) return nullptr;
    SqlDialectText d = sqlDialect(text);
    // Tested before the savepoint, so a wrong number of values sends nothing to the server.
    if (d.params != static_cast<int>(binds.size())) {
        set_status(SQL_OTHER, "not all variables bound");
        return nullptr;
    }
    if (!begin_statement()) return nullptr;
    Params p(binds);
    PGresult* res = pq->PQexecParams(g_conn, d.sql.c_str(), static_cast<int>(p.values.size()), nullptr,
                                     p.values.empty() ? nullptr : p.values.data(), nullptr, nullptr, 0);
    ExecStatusType st = pq->PQresultStatus(res);
    bool good = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!good) {
        // Must come before end_statement, whose own command would replace the connection's error
        // text.
        set_error(res, d.sql);
        pq->PQclear(res);
        res = nullptr;
    }
    // On a lost connection there is no savepoint left to end. On success sqlca is not yet set;
    // that is left to the caller.
    if (pq->PQstatus(g_conn) == CONNECTION_OK) end_statement(good);
    return res;
}

// The place libpq tried, for the no-server message.
std::string place_tried(PGconn* conn) {
    const char* host = conn != nullptr ? pq->PQhost(conn) : nullptr;
    const char* port = conn != nullptr ? pq->PQport(conn) : nullptr;
    std::string h = host != nullptr && *host != '\0' ? host : "/var/run/postgresql";
    std::string p = port != nullptr && *port != '\0' ? port : "5432";
    // A host starting with a slash is a socket directory: the defaults give
    // /var/run/postgresql/.s.PGSQL.5432, while a host called db gives db:5432.
    if (h[0] == '/') return h + "/.s.PGSQL." + p;
    return h + ":" + p;
}

}  // namespace

void sqlConnect(const std::string& login, const std::string& passwd) {
    // A live connection is kept as it is, whatever login and password are passed.
    if (g_conn != nullptr && pq->PQstatus(g_conn) == CONNECTION_OK) {
        ok();
        return;
    }
    if (g_conn != nullptr) {
        // Frees the dead connection before a new one is tried. If that fails too, g_conn stays
        // null.
        pq->PQfinish(g_conn);
        g_conn = nullptr;
    }
    if (pq == nullptr) pq = pqlibrary.get();
    if (pq == nullptr) {
        // The status text holds 70 characters: the library's name; the
        // loader's whole reason goes to standard error beside it.
        set_status(SQL_NO_SERVER,
                   "database client library " + std::string(pqlibrary.soname()) + " could not be loaded");
        std::fprintf(stderr, "%s: %s\n", sqlca.sqlerrmc, pqlibrary.why().c_str());
        return;
    }
    // Keys and values pair up by index and both lists end with a null. An empty login or password
    // is left out, so that libpq falls back on its own defaults.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    if (!login.empty()) {
        keys.push_back("user");
        values.push_back(login.c_str());
    }
    if (!passwd.empty()) {
        keys.push_back("password");
        values.push_back(passwd.c_str());
    }
    keys.push_back("connect_timeout");
    values.push_back("10");
    keys.push_back("fallback_application_name");
    values.push_back("keb");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = pq->PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn != nullptr && pq->PQstatus(conn) == CONNECTION_OK) {
        g_conn = conn;
        ok();
        return;
    }
    std::string msg = conn != nullptr ? pq->PQerrorMessage(conn) : "out of memory";
    // A database the server does not hold is told as the server tells it:
    // the login was not what failed.
    if (const size_t at = msg.find("database \""); at != std::string::npos) {
        // For a line reading FATAL: database "x" does not exist, this keeps the part from the word
        // database on.
        const size_t end = msg.find('\n', at);
        const std::string line = msg.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("does not exist") != std::string::npos) {
            set_status(SQL_OTHER, line);
            pq->PQfinish(conn);
            return;
        }
    }
    // A missing database has already returned above, so "does not exist" here covers cases such as
    // an unknown role.
    bool refused = (conn != nullptr && pq->PQconnectionNeedsPassword(conn)) ||
                   msg.find("authentication failed") != std::string::npos ||
                   msg.find("does not exist") != std::string::npos ||
                   msg.find("no pg_hba.conf entry") != std::string::npos ||
                   msg.find("no password supplied") != std::string::npos;
    // A server that answered and refused for a reason of its own (a
    // database that does not accept connections, too many clients, a
    // server starting or shutting down) is up: its own words are the
    // reason, not "no server".
    const size_t fatal = msg.find("FATAL:");
    if (refused) {
        set_status(SQL_LOGIN_REFUSED, "invalid username/password; logon denied");
    } else if (fatal != std::string::npos) {
        // Six is the length of "FATAL:". From "FATAL:  sorry, too many clients already" the status
        // keeps "sorry, too many clients already".
        size_t from = fatal + 6;
        while (from < msg.size() && msg[from] == ' ') ++from;
        const size_t end = msg.find('\n', from);
        set_status(SQL_OTHER, msg.substr(from, end == std::string::npos ? std::string::npos : end - from));
    } else {
        set_status(SQL_NO_SERVER, "no database server at " + place_tried(conn));
    }
    // Released last because place_tried still reads the host and port from it.
    pq->PQfinish(conn);
}

bool sqlConnected() { return g_conn != nullptr && pq->PQstatus(g_conn) == CONNECTION_OK; }

void sqlExecute(const std::string& text, const std::vector<SqlBind>& binds) {
    PGresult* res = run(text, binds);
    if (res == nullptr) return;
    const char* tuples = pq->PQcmdTuples(res);
    // PQcmdTuples is empty for commands that have no row count, such as CREATE TABLE, and rows is
    // then 0.
    ok(tuples != nullptr && *tuples != '\0' ? std::strtol(tuples, nullptr, 10) : 0);
    pq->PQclear(res);
}

// With the connection gone there is nothing to deallocate, since prepared statements end with
// their session. sqlca is not touched, so an earlier error can still be read.
SqlStatement::~SqlStatement() {
    if (!name_.empty() && sqlConnected()) {
        PGresult* res = pq->PQexec(g_conn, ("DEALLOCATE " + name_).c_str());
        pq->PQclear(res);
    }
}

void SqlStatement::prepare(const std::string& text) {
    static int serial = 0;
    if (!connected()) return;
    SqlDialectText d = sqlDialect(text);
    if (!begin_statement()) return;
    // The serial number is never reused within the process, so two statements alive together
    // cannot share a name.
    const std::string name = "keb_stmt_" + std::to_string(++serial);
    // No parameter types are passed, so the server infers them from the statement.
    PGresult* res = pq->PQprepare(g_conn, name.c_str(), d.sql.c_str(), 0, nullptr);
    const bool good = pq->PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!good) set_error(res, d.sql);
    pq->PQclear(res);
    if (pq->PQstatus(g_conn) == CONNECTION_OK) end_statement(good);
    if (!good) return;
    // Set only after success: an empty name makes execute refuse and the destructor do nothing.
    name_ = name;
    params_ = d.params;
    ok();
}

void SqlStatement::execute(const std::vector<SqlBind>& binds) {
    if (!connected()) return;
    if (name_.empty()) {
        set_status(SQL_OTHER, "statement not prepared");
        return;
    }
    if (params_ != static_cast<int>(binds.size())) {
        set_status(SQL_OTHER, "not all variables bound");
        return;
    }
    if (!begin_statement()) return;
    Params p(binds);
    PGresult* res = pq->PQexecPrepared(g_conn, name_.c_str(), static_cast<int>(p.values.size()),
                                       p.values.empty() ? nullptr : p.values.data(), nullptr, nullptr, 0);
    const bool good = pq->PQresultStatus(res) == PGRES_COMMAND_OK || pq->PQresultStatus(res) == PGRES_TUPLES_OK;
    if (!good) {
        // The statement's name is passed in place of its SQL, so this path cannot report
        // SQL_NO_INDEX.
        set_error(res, name_);
    } else {
        const char* tuples = pq->PQcmdTuples(res);
        ok(tuples != nullptr && *tuples != '\0' ? std::strtol(tuples, nullptr, 10) : 0);
    }
    pq->PQclear(res);
    if (pq->PQstatus(g_conn) == CONNECTION_OK) end_statement(good);
}

SqlCursor::~SqlCursor() { close(); }

// Only stores the text. Nothing is sent until open, so an error in the SQL shows up there.
void SqlCursor::prepare(const std::string& text) {
    close();
    text_ = text;
    if (!connected()) return;
    ok();
}

void SqlCursor::open(const std::vector<SqlBind>& binds) {
    close();
    PGresult* res = run(text_, binds);
    if (res == nullptr) return;
    if (pq->PQresultStatus(res) != PGRES_TUPLES_OK) {
        pq->PQclear(res);
        set_status(SQL_OTHER, "statement is not a query");
        return;
    }
    // The cursor owns the whole result in the program's memory. Fetches need no server, and the
    // rows stay readable after a commit or other statements.
    result_ = res;
    row_ = 0;
    ok();
}

void SqlCursor::fetch(const std::vector<SqlOut>& outs) {
    auto* res = static_cast<PGresult*>(result_);
    if (res == nullptr) {
        set_status(SQL_OTHER, "fetch out of sequence");
        return;
    }
    if (row_ >= pq->PQntuples(res)) {
        set_status(SQL_NO_MORE_ROWS, "no data found");
        return;
    }
    // Fewer outputs than columns are allowed, and the extra columns are ignored. With too many,
    // row_ does not move.
    if (static_cast<int>(outs.size()) > pq->PQnfields(res)) {
        set_status(SQL_OTHER, "more output variables than columns");
        return;
    }
    for (std::size_t k = 0; k < outs.size(); ++k) {
        const int col = static_cast<int>(k);
        // A null ends this row early: targets before it are already filled, later ones keep their
        // old values, and the next fetch reads the following row.
        if (pq->PQgetisnull(res, row_, col)) {
            ++row_;
            set_status(SQL_NULL_FETCHED, "fetched column value is NULL");
            return;
        }
        const char* v = pq->PQgetvalue(res, row_, col);
        const SqlOut& o = outs[k];
        switch (o.kind) {
        case SqlOut::Int32: *static_cast<std::int32_t*>(o.target) = static_cast<std::int32_t>(std::strtoll(v, nullptr, 10)); break;
        case SqlOut::Int64: *static_cast<std::int64_t*>(o.target) = std::strtoll(v, nullptr, 10); break;
        case SqlOut::Double: *static_cast<double*>(o.target) = std::strtod(v, nullptr); break;
        case SqlOut::Float: *static_cast<float*>(o.target) = std::strtof(v, nullptr); break;
        case SqlOut::Text: {
            int n = pq->PQgetlength(res, row_, col);
            if (o.size <= 0) break;
            // Leaves room for the terminator: a 10-byte value in a buffer of 8 is cut to 7 bytes,
            // and len receives 7.
            if (n > o.size - 1) n = o.size - 1;
            std::memcpy(o.target, v, static_cast<std::size_t>(n));
            static_cast<char*>(o.target)[n] = '\0';
            if (o.len != nullptr) *o.len = n;
            break;
        }
        }
    }
    ++row_;
    // rows holds the number of rows passed so far, including those left at a null.
    ok(row_);
}

// May be called repeatedly. The text is kept, so the cursor can be opened again without another
// prepare.
void SqlCursor::close() {
    if (result_ != nullptr) pq->PQclear(static_cast<PGresult*>(result_));
    result_ = nullptr;
    row_ = 0;
}

void sqlCommit() {
    if (!connected()) return;
    // With no transaction open nothing is sent and the commit counts as done.
    if (pq->PQtransactionStatus(g_conn) != PQTRANS_IDLE && !plain("COMMIT")) return;
    ok();
}

// Success clears sqlca, so a caller that reports an error has to copy or print its text before
// rolling back. The recorded first failure stays.
void sqlRollback() {
    if (!connected()) return;
    if (pq->PQtransactionStatus(g_conn) != PQTRANS_IDLE && !plain("ROLLBACK")) return;
    ok();
}

void sqlCommitRelease() {
    sqlCommit();
    // If the commit fails the connection is kept. This also stops the call when there was no
    // connection to finish.
    if (sqlca.sqlcode != 0) return;
    pq->PQfinish(g_conn);
    g_conn = nullptr;
}

// Until this is called, later failures do not replace the recorded one.
void sqlForgetFailures() { g_first_failure = Sqlca{}; }
const Sqlca& sqlFirstFailure() { return g_first_failure; }

void sqlRollbackRelease() {
    sqlRollback();
    if (sqlca.sqlcode != 0) return;
    pq->PQfinish(g_conn);
    g_conn = nullptr;
}

}  // namespace keb
