// The entries of the PostgreSQL client library (libpq.so.5) that the SQL
// runtime calls, loaded when the program first connects to a database.
#pragma once

#include <libpq-fe.h>

#include "runtime/syslib.h"

namespace keb {

#define KEB_PQ_ENTRIES(E) E(PQclear) E(PQcmdTuples) E(PQconnectdbParams) E(PQconnectionNeedsPassword) \
    E(PQerrorMessage) E(PQexec) E(PQexecParams) E(PQexecPrepared) E(PQfinish) E(PQgetisnull) E(PQgetlength) \
    E(PQgetvalue) E(PQhost) E(PQnfields) E(PQntuples) E(PQport) E(PQprepare) E(PQresultErrorField) \
    E(PQresultErrorMessage) E(PQresultStatus) E(PQstatus) E(PQtransactionStatus)

struct PqEntries {
    KEB_PQ_ENTRIES(KEB_SYSLIB_MEMBER)
    bool bind(void* handle, std::string* why) { return true KEB_PQ_ENTRIES(KEB_SYSLIB_BIND); }
};

// The library, loaded on first use.
extern SystemLibrary<PqEntries> pqlibrary;

}  // namespace keb
