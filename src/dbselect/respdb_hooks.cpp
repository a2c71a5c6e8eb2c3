// TRANSFER's DBASE lookups over the embedded-SQL runtime: one cursor at a
// time, station, channel and time bound, never placed in the statement.
#include "dbselect/respdb_hooks.h"
#include <cstdint>
#include <memory>
#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/sqlrt.h"
#include "response/respdb.h"

namespace keb {

namespace {

// Null until open runs and again after close. One cursor is held at a time, so a second open
// discards the rows of the first.
std::unique_ptr<SqlCursor> g_cursor;

int alive() { return sqlConnected() ? dbDatabaseAlive() : 0; }

int connect(const char* login, const char* passwd) {
    sqlConnect(login, passwd);
    return sqlca.sqlcode;
}

// The binds follow the order in which the query first names its host variables: station, then
// channel, then time.
int open(const char* query, const char* sta, const char* chan, double t) {
    g_cursor = std::make_unique<SqlCursor>();
    g_cursor->prepare(query);
    if (sqlca.sqlcode < 0) return sqlca.sqlcode;
    g_cursor->open({SqlBind::text(sta), SqlBind::text(chan), SqlBind::real(t)});
    return sqlca.sqlcode;
}

// Without a cursor this answers as if the rows had run out, not with an error. After a failed open
// the cursor exists but holds no result, so the fetch gives SQL_OTHER.
int fetch(char* dir, int dirsize, char* dfile, int dfilesize, char* kind, int kindsize) {
    if (!g_cursor) return SQL_NO_MORE_ROWS;
    g_cursor->fetch({SqlOut::text(dir, dirsize), SqlOut::text(dfile, dfilesize), SqlOut::text(kind, kindsize)});
    return sqlca.sqlcode;
}

void close() {
    if (g_cursor) g_cursor->close();
    g_cursor.reset();
}

// Points into the shared sqlca, so the text changes with the next call that sets a status.
const char* errortext() { return sqlca.sqlerrmc; }

}  // namespace

void inirespdb() {
    respdbhooks.login = dbGetQueryLogin;
    respdbhooks.passwd = dbGetQueryPasswd;
    respdbhooks.instrumentTable = dbGetInstrumentTableName;
    respdbhooks.sensorTable = dbGetSensorTableName;
    respdbhooks.alive = alive;
    respdbhooks.connect = connect;
    respdbhooks.open = open;
    respdbhooks.fetch = fetch;
    respdbhooks.close = close;
    respdbhooks.commitRelease = sqlCommitRelease;
    respdbhooks.errortext = errortext;
}

}  // namespace keb
