// KEB's embedded-SQL runtime over PostgreSQL (libpq): one default
// connection per process, statements run one at a time, and a status area
// (sqlca) that describes the statement just run with the classic codes.
//
// Every statement runs inside the open transaction under its own savepoint,
// so a failed statement (a drop of a missing table, say) leaves the
// transaction usable; commit and rollback end the transaction, and the next
// statement opens a new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keb {

// Status codes the callers test by value.
inline constexpr int SQL_OK = 0;
inline constexpr int SQL_NO_MORE_ROWS = 1403;
inline constexpr int SQL_NO_TABLE = -942;
inline constexpr int SQL_NO_INDEX = -1418;
inline constexpr int SQL_NULL_FETCHED = -1405;
inline constexpr int SQL_LOGIN_REFUSED = -1017;
inline constexpr int SQL_NO_SERVER = -12541;
inline constexpr int SQL_NOT_CONNECTED = -3114;
inline constexpr int SQL_OTHER = -9999;

struct Sqlca {
    int sqlcode = 0;        // 0 success, 1403 no (more) rows, negative an error
    char sqlerrmc[71] = {};  // the message, at most 70 characters
    long rows = 0;          // rows processed by the last statement
};
extern Sqlca sqlca;

// A bound input value: 32-bit or 64-bit integer, double or text. Values are
// sent apart from the statement text, so no value can change a statement.
struct SqlBind {
    enum Kind { Int32, Int64, Double, Text } kind;
    std::int64_t i = 0;
    double d = 0.0;
    std::string s;
    static SqlBind int32(std::int32_t v) { return SqlBind{Int32, v, 0.0, {}}; }
    static SqlBind int64(std::int64_t v) { return SqlBind{Int64, v, 0.0, {}}; }
    static SqlBind real(double v) { return SqlBind{Double, 0, v, {}}; }
    static SqlBind text(std::string v) { return SqlBind{Text, 0, 0.0, std::move(v)}; }
};

// An output variable of a fetch. Text targets receive at most size-1
// characters and a terminator; len (when given) receives the length.
struct SqlOut {
    enum Kind { Int32, Int64, Double, Float, Text } kind;
    void* target;
    int size = 0;
    int* len = nullptr;
    static SqlOut int32(std::int32_t* p) { return SqlOut{Int32, p}; }
    static SqlOut int64(std::int64_t* p) { return SqlOut{Int64, p}; }
    static SqlOut real(double* p) { return SqlOut{Double, p}; }
    static SqlOut real4(float* p) { return SqlOut{Float, p}; }
    static SqlOut text(char* p, int size, int* len = nullptr) { return SqlOut{Text, p, size, len}; }
};

// Connects with the login and password as given (an empty login or
// password leaves it to libpq: the account name, peer authentication or
// the user's password file). Host, port and database come from libpq's
// environment (PGHOST, PGPORT, PGDATABASE). A connect while connected keeps
// the open connection and succeeds.
void sqlConnect(const std::string& login, const std::string& passwd);
bool sqlConnected();

// Runs a statement (in the embedded dialect, see sqldialect.h) with its
// bound values.
void sqlExecute(const std::string& text, const std::vector<SqlBind>& binds = {});

// A cursor: prepare a query, open it with its bound values, fetch one row
// per call (1403 after the last), close.
class SqlCursor {
public:
    SqlCursor() = default;
    ~SqlCursor();
    SqlCursor(const SqlCursor&) = delete;
    SqlCursor& operator=(const SqlCursor&) = delete;
    void prepare(const std::string& text);
    void open(const std::vector<SqlBind>& binds = {});
    void fetch(const std::vector<SqlOut>& outs);
    void close();

private:
    std::string text_;
    void* result_ = nullptr;  // PGresult
    int row_ = 0;
};

// A statement prepared once on the server and executed many times with
// different bound values (sqlca as for sqlExecute).
class SqlStatement {
public:
    SqlStatement() = default;
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    void prepare(const std::string& text);
    void execute(const std::vector<SqlBind>& binds = {});

private:
    std::string name_;
    int params_ = 0;
};

void sqlCommit();
void sqlRollback();
// Commit (or roll back) and close the connection; statements after it fail
// with -3114.
void sqlCommitRelease();
void sqlRollbackRelease();

// The status of the first statement that failed since sqlForgetFailures
// (a missing table or index, which clean-up drops expect, aside; sqlcode 0 when
// none did): the server's own reason for a run that failed, whatever the
// rollbacks and clean-up after it left in sqlca.
void sqlForgetFailures();
const Sqlca& sqlFirstFailure();

}  // namespace keb
