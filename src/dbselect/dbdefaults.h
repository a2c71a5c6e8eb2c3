// The database selection's settings for the whole run of the program: row
// limit, login and password, phase and author lists, sample-path settings,
// case sensitivity, SQL display and the names of the CSS tables; their
// defaults and the configuration file named by DBSELECT_CONFIG_FILE.
#pragma once

namespace keb {

void dbSetQueryDefaults();
void dbUpdateDefaultsFromFile(const char* path);

int dbGetQueryMaxRows();
void dbSetQueryMaxRows(int rows);
int dbGetShowSQL();
void dbSetShowSQL(const char* text);

// Login, password and connect string ("login/password"). The password is
// a secret: no caller prints it.
const char* dbGetQueryLogin();
const char* dbGetQueryPasswd();
const char* dbGetQueryLoginString();
void dbSetQueryLoginString(const char* text);

const char* dbGetQueryPhaselist();
void dbSetQueryPhaselist(const char* text);
const char* dbGetQueryAuthlist();
void dbSetQueryAuthlist(const char* text);
const char* dbGetCropFromPath();
void dbSetCropFromPath(const char* text);
const char* dbGetPrependToPath();
void dbSetPrependToPath(const char* text);
const char* dbGetCaseSensitivity();
void dbSetCaseSensitivity(const char* text);

// Table names: a name, or owner "." name; each part [A-Za-z_][A-Za-z0-9_$#]*
// of at most 30 characters. Other values are refused with a warning.
const char* dbGetWfdiscTableName();
const char* dbGetWftagTableName();
const char* dbGetOriginTableName();
const char* dbGetEventTableName();
const char* dbGetArrivalTableName();
const char* dbGetAssocTableName();
const char* dbGetSiteTableName();
const char* dbGetSitechanTableName();
const char* dbGetSearchlinkTableName();
const char* dbGetInstrumentTableName();
const char* dbGetSensorTableName();
void dbSetWfdiscTableName(const char* text);
void dbSetWftagTableName(const char* text);
void dbSetOriginTableName(const char* text);
void dbSetEventTableName(const char* text);
void dbSetArrivalTableName(const char* text);
void dbSetAssocTableName(const char* text);
void dbSetSiteTableName(const char* text);
void dbSetSitechanTableName(const char* text);
void dbSetSearchlinkTableName(const char* text);
void dbSetInstrumentTableName(const char* text);
void dbSetSensorTableName(const char* text);

// Puts a schema name in front of table names (DBNAME): 1 when done, -1
// when the table setting has no base name, -2 when the result is no valid
// table name (refused with a warning; a fatal error during a selection).
int dbSetWfdiscDBname(const char* dbname);
int dbSetWftagDBname(const char* dbname);
int dbSetOriginDBname(const char* dbname);
int dbSetEventDBname(const char* dbname);
int dbSetArrivalDBname(const char* dbname);
int dbSetAssocDBname(const char* dbname);
int dbSetSiteDBname(const char* dbname);
int dbSetSitechanDBname(const char* dbname);
int dbSetSearchlinkDBname(const char* dbname);
int dbSetInstrumentDBname(const char* dbname);
int dbSetSensorDBname(const char* dbname);
void dbSetQueryDBname(const char* dbname);

// 1 when the text is a table name of the accepted form.
int dbValidTableName(const char* name);

void dbListTableNames();
// Removes every blank from the text in place (tabs stay).
void DeBlank(char* text);

}  // namespace keb
