// The database side of one selection over the plain CSS tables: the
// connection, the table tests, the temporary tables on the server (private
// to the connection) and the run of the selection into a new tree.
#pragma once

#include <string>

#include "workset/css_rows.h"

namespace keb {

// Connects with the login in force (a connection already open stays);
// false, the failure told on standard error, when none could be made: a
// server that cannot be reached is named alone, a refused login with the
// user name it was tried with (never the password).
bool ConnectToOracleSilently();
// Puts the database name and the login of the selection's DBNAME and
// CONNECT in force (the builders do so too), so that the connection is made
// with them.
void dbApplyLoginOptions();
void ConnectToOracle();
void DisconnectFromOracle();

// 1 when the table or view (a name or owner.name, compared upper-cased) can
// be reached; 0 when missing or not a valid table name.
int OwnerHasThisTable(const char* name);
// OwnerHasThisTable; when the table is missing, prints `line` (a format
// with one %s) with its name.
bool HaveTable(const char* name, const char* line);
// The first table of those a selection needs that the database lacks, ""
// when it holds them all: wfdisc always, origin, event and wftag for a
// source restriction, site, sitechan, wftag (EVENTID) as asked.
std::string MissingTable(int originWanted, int siteWanted, int sitechanWanted, int wftagWanted);
// Refuses the selection (numbered, naming the table) when `name` is not "".
void RefuseMissingTable(const std::string& name, const char* step);
// True when the table is there; else a numbered warning naming it: its
// rows are not read.
bool OptionalTable(const char* name);
// The tables whose rows join the waveforms' (OptionalTable of each, in
// this order): one that is missing is named, and its rows are not read.
struct JoinedTables {
    bool wftag, event, origin, arrival, assoc, site, sitechan;
};
JoinedTables PresentJoinedTables();
// True when the last statement failed because the connection is gone.
bool dbConnectionLost();
// 1 when the database answers a one-row probe.
int dbDatabaseAlive();

// Runs the selection into `tree`: the number of waveform rows, or -1 when
// a statement failed (the temporary tables dropped).
int dbExecuteOracleQuery(const char* selectText, int headersOnly, DBlist tree);
int CreateTmpEvidList();
int CreateTmpWfdisc(const char* selectText);
// The events whose rows the selection took, as a subquery of their evids:
// with a source restriction the events that met it (the OEVID column of
// KEB_TMP_WFDISC), with EVENTID the events listed, else every event tagged
// to a selected waveform.
std::string SelectedEventIds();
int CreateTmpOrigin();
int CreateTmpAssoc();
void DropTmpTables();
int getEvidAvailable();

}  // namespace keb
