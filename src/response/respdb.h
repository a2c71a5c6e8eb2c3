// The database behind TRANSFER's DBASE responses. Instrument correction
// sits below the database layer, so the database module fills these hooks
// at start-up; without them every DBASE lookup finds nothing.
#pragma once

namespace keb {

struct RespDbHooks {
    // The selection settings: login, password (handed to connect only,
    // never shown) and the configured instrument and sensor table names.
    const char* (*login)() = nullptr;
    const char* (*passwd)() = nullptr;
    const char* (*instrumentTable)() = nullptr;
    const char* (*sensorTable)() = nullptr;
    // 1 when an open connection answers the runtime's one-row query.
    int (*alive)() = nullptr;
    // The runtime's status of each step: 0 success, 1403 no more rows,
    // negative an error whose text errortext() gives.
    int (*connect)(const char* login, const char* passwd) = nullptr;
    // Prepares the query (host variables :sta, :chan, :t) and opens it with
    // station, channel and time bound.
    int (*open)(const char* query, const char* sta, const char* chan, double t) = nullptr;
    int (*fetch)(char* dir, int dirsize, char* dfile, int dfilesize, char* kind, int kindsize) = nullptr;
    void (*close)() = nullptr;
    void (*commitRelease)() = nullptr;
    const char* (*errortext)() = nullptr;
};
extern RespDbHooks respdbhooks;

// The response file named in the instrument table for the station and
// channel at epoch time t, with the location code (or "*"): a new text
// (released with free()) and its kind in kind[7]; null when none.
char* GetRESPfileNameFromDB(const char* station, const char* channel, const char* locid, double t, char* kind);
// The lookup query (a new text, released with free()); null when a
// configured table name is not a valid identifier.
char* GetFileNameSelectString(const char* station, const char* channel, double t);
int ConnectedToOracle();
int ConnectToOracleForResponseInfo();

}  // namespace keb
