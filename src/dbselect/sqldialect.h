// The embedded statements' dialect turned into PostgreSQL's: host variables
// ":name" become "$n" (numbered by first appearance), "NUMBER ( * )" becomes
// BIGINT, the selection's work tables (KEB_TMP_... and TMP_..._DELETE_WFID)
// become temporary tables private to the session, and a trailing row limit
// "rownum <= N" becomes an ordering by the waveform id with LIMIT N.
#pragma once

#include <string>

namespace keb {

struct SqlDialectText {
    std::string sql;
    int params = 0;  // number of distinct host variables
    long limit = 0;  // N of a trailing row limit, 0 when there is none
};

SqlDialectText sqlDialect(const std::string& text);

}  // namespace keb
