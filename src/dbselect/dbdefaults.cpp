/*
 * Holds the query settings of the run in one file-local object, g, and hands out plain pointers
 * into it. dbSetQueryDefaults puts built-in values in force and then lets the file named by
 * DBSELECT_CONFIG_FILE override them; the single setters can change them afterwards. Texts go into
 * fixed-size fields that keep the old value when a new one does not fit, and table names must also
 * pass dbValidTableName. The connect string is derived from login and password, so a change to
 * either needs a rebuild. A getter's pointer shows whatever a later setter writes there; a caller
 * that needs the old text must copy it.
 */
#include "dbselect/dbdefaults.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbselect/dbselect.h"
#include "workset/dblerrors.h"
#include "workset/tabledump.h"
#include "runtime/heldsettings.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// One text setting in a field of fixed size (usable length size-1).
template <std::size_t N> struct Field {
    char text[N] = {};
    // Returns false and keeps the old text when the value is null or too long: Field<50> takes 49
    // characters and refuses 50. An empty string is accepted, which is how dbSetQueryDefaults
    // clears a setting.
    bool set(const char* value) {
        if (value == nullptr || std::strlen(value) >= N) return false;
        std::snprintf(text, N, "%s", value);
        return true;
    }
};

struct Settings {
    int MaxRowsInQuery = 0;
    int ShowSQL = 0;
    Field<50> logname;
    Field<50> passwd;
    // Login and password hold at most 49 characters each, so with the slash the joined text has at
    // most 99 and fits the 101 usable here. Widening either of them means widening this field too.
    Field<102> ConnectString;
    Field<200> Phaselist;
    Field<200> Authlist;
    Field<80> CropFromPath;
    Field<80> PrependToPath;
    Field<80> CaseSensitivity;
    // Indexed by Table. A valid name has at most 30 + 1 + 30 = 61 characters, so it fits the 79
    // usable.
    Field<80> tables[11];
};

// Table settings in the order of the eleven setters.
enum Table { Wfdisc, Wftag, Origin, Event, Arrival, Assoc, Site, Sitechan, Searchlink, Instrument, Sensor };
// An index means the same table here, in kTableKeys, in the enum and in Settings::tables; a new
// table must go in at the same position in each.
const char* const kTableDefaults[11] = {"WFDISC", "WFTAG", "ORIGIN", "EVENT",
                                        "ARRIVAL", "ASSOC", "SITE", "SITECHAN", "SEARCH_LINK3",
                                        "INSTRUMENT", "SENSOR"};
// Upper case because the configuration reader folds the key before comparing: wfdiscTable in the
// file matches WFDISCTABLE.
const char* const kTableKeys[11] = {"WFDISCTABLE", "WFTAGTABLE",   "ORIGINTABLE",     "EVENTTABLE",
                                    "ARRIVALTABLE", "ASSOCTABLE",  "SITETABLE",       "SITECHANTABLE",
                                    "SEARCHLINKTABLE", "INSTRUMENTTABLE", "SENSORTABLE"};

Settings make_initial() {
    Settings s;
    for (int i = 0; i < 11; ++i) s.tables[i].set(kTableDefaults[i]);
    s.CaseSensitivity.set("ON");
    return s;
}

// Must stay above querysettings, which refers to it: objects of one source file are initialized in
// order of definition.
Settings g = make_initial();
// The query settings, set by the database lines of the workset, which do
// not pass through the dispatch that holds settings.
const NotSettings querysettings{{settingsof(g)}};

// With login seismo and no password the result is "seismo/"; the slash stays.
void rebuild_connect_string() {
    std::string cs = std::string(g.logname.text) + "/" + g.passwd.text;
    g.ConnectString.set(cs.c_str());
}

// A value too long for its setting is refused whole, with a warning: the
// setting in force stays what it was, and the user is told so.
void set_general(char* field, std::size_t size, const char* text, const char* name = nullptr) {
    // Null or empty means no change, so a setting cannot be cleared this way.
    if (text == nullptr || *text == '\0') return;
    // The size counts the terminating zero: a field of 200 accepts 199 characters, the number the
    // warning gives. Without a name the refusal is silent.
    if (std::strlen(text) >= size) {
        if (name != nullptr) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "WARNING: %s value refused: longer than %d characters; %s unchanged.\n",
                          name, static_cast<int>(size - 1), name);
            dbPrintToDevice(buf);
        }
        return;
    }
    std::snprintf(field, size, "%s", text);
}

bool valid_part(const std::string& p) {
    if (p.empty() || p.size() > 30) return false;
    // The casts are needed because the character tests are undefined for negative values, which a
    // plain char above 127 can have.
    if (!(std::isalpha(static_cast<unsigned char>(p[0])) || p[0] == '_')) return false;
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#')) return false;
    return true;
}

// While recovery is armed the refusal is raised as an error, otherwise it is a printed warning.
// The %.80s caps the name so that either message fits the buffer whatever the input length.
void refuse_table_name(const char* name) {
    char buf[160];
    if (dblRecoveryArmed()) {
        std::snprintf(buf, sizeof buf, "ERROR: refused table name (%.80s)\nIn: dbSetQueryDBname", name);
        dblSetError(1, buf);
        return;
    }
    std::snprintf(buf, sizeof buf, "WARNING: Table name (%.80s) refused: not a valid table name.\n", name);
    dbPrintToDevice(buf);
}

void set_table(Table t, const char* text) {
    if (text == nullptr || *text == '\0') return;
    if (!dbValidTableName(text)) {
        refuse_table_name(text);
        return;
    }
    g.tables[t].set(text);
}

int set_one_dbname(Table t, const char* dbname) {
    const char* setting = g.tables[t].text;
    const char* dot = std::strchr(setting, '.');
    std::string base = dot != nullptr ? std::string(dot + 1) : std::string(setting);
    if (base.empty()) return -1;
    std::string name = std::string(dbname) + "." + base;
    if (!dbValidTableName(name.c_str())) {
        refuse_table_name(name.c_str());
        return -2;
    }
    g.tables[t].set(name.c_str());
    return 1;
}

// The account entry of the effective user comes first, the USER variable is the fallback, and an
// empty string the last resort.
std::string account_name() {
    struct passwd* pw = getpwuid(geteuid());
    if (pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A password may come only from a file that is the user's own and that no
// one else can read.
bool private_file(const char* path) {
    // stat follows symbolic links, so owner and mode are those of the link's target. A failing
    // stat counts as not private.
    struct stat st;
    if (stat(path, &st) != 0) return false;
    return st.st_uid == geteuid() && (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
}

}  // namespace

// Splits at the first dot, so a.b.c gives the parts a and b.c, and the second is refused for its
// dot. An empty part, as in ".WFDISC", is refused too.
int dbValidTableName(const char* name) {
    if (name == nullptr) return 0;
    std::string s = name;
    std::size_t dot = s.find('.');
    if (dot == std::string::npos) return valid_part(s) ? 1 : 0;
    return valid_part(s.substr(0, dot)) && valid_part(s.substr(dot + 1)) ? 1 : 0;
}

void DeBlank(char* text) {
    if (text == nullptr) return;
    char* out = text;
    for (char* p = text; *p != '\0'; ++p)
        if (*p != ' ') *out++ = *p;
    *out = '\0';
}

void dbSetQueryDefaults() {
    g.MaxRowsInQuery = 100;
    g.ShowSQL = 0;
    // No built-in password: an empty one leaves the choice to libpq (peer
    // authentication, the user's password file).
    std::string login = account_name();
    // A name that does not fit would leave the previous login in place, so it is emptied
    // explicitly.
    if (!g.logname.set(login.c_str())) g.logname.set("");
    g.passwd.set("");
    g.Phaselist.set("");
    g.Authlist.set("");
    rebuild_connect_string();
    g.CropFromPath.set("");
    g.PrependToPath.set("");
    g.CaseSensitivity.set("ON");
    for (int i = 0; i < 11; ++i) g.tables[i].set(kTableDefaults[i]);
    // Read last, so that the file's values win over the built-in ones.
    const char* file = std::getenv("DBSELECT_CONFIG_FILE");
    if (file != nullptr) dbUpdateDefaultsFromFile(file);
}

// Applies the lines in order, so a later line for the same key wins. A line is either key = value
// or, without an equals sign, ALIAS followed by two words; unknown keys are passed over silently.
void dbUpdateDefaultsFromFile(const char* path) {
    if (path == nullptr) return;
    FILE* f = fopenlines(path);
    if (f == nullptr) return;
    bool password_warned = false;
    char line[99];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // Comments are cut before the equals sign is looked for, so "# a = b" sets nothing. There
        // is no escape: a value cannot contain any of the three characters.
        line[std::strcspn(line, "!")] = '\0';
        line[std::strcspn(line, "#")] = '\0';
        line[std::strcspn(line, ";")] = '\0';
        char* eq = std::strchr(line, '=');
        if (eq == nullptr) {
            char* save = nullptr;
            char* word = strtok_r(line, " \t\r\n", &save);
            if (word == nullptr || upper(word) != "ALIAS") continue;
            char* alias = strtok_r(nullptr, " \t\r\n", &save);
            char* option = strtok_r(nullptr, " \t\r\n", &save);
            AddAlias(alias, option);
            continue;
        }
        line[std::strcspn(line, "\r\n")] = '\0';  // a CR LF line end as well
        DeBlank(line);
        // DeBlank has moved the text to the left, so the earlier pointer no longer marks the
        // equals sign.
        eq = std::strchr(line, '=');
        std::string key = upper(std::string(line, static_cast<std::size_t>(eq - line)));
        std::string value = eq + 1;
        std::size_t second = value.find('=');
        // Text from a second equals sign on is dropped: A=B=C gives the value B.
        if (second != std::string::npos) value.erase(second);
        if (value.empty()) continue;
        if (key == "MAXROWSINQUERY") {
            char* end = nullptr;
            long v = std::strtol(value.c_str(), &end, 10);
            // When the value does not start with a number, end stays at its start and the row
            // limit is left alone.
            if (end != value.c_str()) g.MaxRowsInQuery = static_cast<int>(v);
        } else if (key == "ORACLELOGINNAME") {
            g.logname.set(value.c_str());
        } else if (key == "ORACLEPASSWORD") {
            if (private_file(path)) {
                g.passwd.set(value.c_str());
            } else if (!password_warned) {
                password_warned = true;
                char buf[600];
                std::snprintf(buf, sizeof buf, "WARNING: Password in %s ignored: the file is readable by others.\n",
                              path);
                dbPrintToDevice(buf);
            }
        } else if (key == "PHASELIST") {
            dbSetQueryPhaselist(value.c_str());
        } else if (key == "AUTHLIST") {
            dbSetQueryAuthlist(value.c_str());
        } else if (key == "CROPFROMPATH") {
            dbSetCropFromPath(value.c_str());
        } else if (key == "PREPENDTOPATH") {
            dbSetPrependToPath(value.c_str());
        } else if (key == "CASESENSITIVITY") {
            std::string v = upper(value);
            if (v == "ON" || v == "OFF") g.CaseSensitivity.set(v.c_str());
            else dbPrintToDevice("WARNING: Bad value for CaseSensitivity in config file.\n");
        } else {
            for (int i = 0; i < 11; ++i)
                if (key == kTableKeys[i]) set_table(static_cast<Table>(i), value.c_str());
        }
        // Done after each setting line because login and password stand on separate lines, in
        // either order.
        rebuild_connect_string();
    }
    std::fclose(f);
}

int dbGetQueryMaxRows() { return g.MaxRowsInQuery; }
void dbSetQueryMaxRows(int rows) {
    if (rows > 0) g.MaxRowsInQuery = rows;
}
int dbGetShowSQL() { return g.ShowSQL; }
void dbSetShowSQL(const char* text) {
    g.ShowSQL = text != nullptr && (std::strcmp(text, "ON") == 0 || std::strcmp(text, "on") == 0) ? 1 : 0;
}

const char* dbGetQueryLogin() { return g.logname.text; }
const char* dbGetQueryPasswd() { return g.passwd.text; }
const char* dbGetQueryLoginString() { return g.ConnectString.text; }

void dbSetQueryLoginString(const char* text) {
    // Three characters is the shortest possible login/password, such as a/b.
    if (text == nullptr || std::strlen(text) < 3) return;
    // The first slash splits, so a password may contain slashes but a login may not: a/b/c is
    // login a with password b/c. The lengths are checked before anything is stored, so login,
    // password and connect string change together or not at all.
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr || slash == text || slash[1] == '\0') return;
    std::string login(text, static_cast<std::size_t>(slash - text));
    std::string passwd = slash + 1;
    // Values too long for their settings are refused whole.
    if (login.size() >= sizeof g.logname.text || passwd.size() >= sizeof g.passwd.text ||
        std::strlen(text) >= sizeof g.ConnectString.text)
        return;
    g.logname.set(login.c_str());
    g.passwd.set(passwd.c_str());
    g.ConnectString.set(text);
}

const char* dbGetQueryPhaselist() { return g.Phaselist.text; }
void dbSetQueryPhaselist(const char* text) {
    set_general(g.Phaselist.text, sizeof g.Phaselist.text, text, "PHASELIST");
}
const char* dbGetQueryAuthlist() { return g.Authlist.text; }
void dbSetQueryAuthlist(const char* text) {
    set_general(g.Authlist.text, sizeof g.Authlist.text, text, "AUTHLIST");
}
const char* dbGetCropFromPath() { return g.CropFromPath.text; }
void dbSetCropFromPath(const char* text) {
    set_general(g.CropFromPath.text, sizeof g.CropFromPath.text, text, "CROPFROMPATH");
}
const char* dbGetPrependToPath() { return g.PrependToPath.text; }
void dbSetPrependToPath(const char* text) {
    set_general(g.PrependToPath.text, sizeof g.PrependToPath.text, text, "PREPENDTOPATH");
}
const char* dbGetCaseSensitivity() { return g.CaseSensitivity.text; }
void dbSetCaseSensitivity(const char* text) {
    set_general(g.CaseSensitivity.text, sizeof g.CaseSensitivity.text, text);
}

// Generates getter, setter and DBname setter for a table. Wfdisc is written out by hand below
// because its DBname setter also prints a message.
#define KEB_TABLE_ACCESS(Name, T)                                            \
    const char* dbGet##Name##TableName() { return g.tables[T].text; }       \
    void dbSet##Name##TableName(const char* text) { set_table(T, text); } \
    int dbSet##Name##DBname(const char* dbname) { return set_one_dbname(T, dbname); }
KEB_TABLE_ACCESS(Wftag, Wftag)
KEB_TABLE_ACCESS(Origin, Origin)
KEB_TABLE_ACCESS(Event, Event)
KEB_TABLE_ACCESS(Arrival, Arrival)
KEB_TABLE_ACCESS(Assoc, Assoc)
KEB_TABLE_ACCESS(Site, Site)
KEB_TABLE_ACCESS(Sitechan, Sitechan)
KEB_TABLE_ACCESS(Searchlink, Searchlink)
KEB_TABLE_ACCESS(Instrument, Instrument)
KEB_TABLE_ACCESS(Sensor, Sensor)
#undef KEB_TABLE_ACCESS

const char* dbGetWfdiscTableName() { return g.tables[Wfdisc].text; }
void dbSetWfdiscTableName(const char* text) { set_table(Wfdisc, text); }
int dbSetWfdiscDBname(const char* dbname) {
    int r = set_one_dbname(Wfdisc, dbname);
    if (r == -1) std::printf("Error:  wfdiscTable not set, not prepending DBname.\n");
    return r;
}

void dbSetQueryDBname(const char* dbname) {
    if (dbname == nullptr || *dbname == '\0') return;
    // Wfdisc serves as the test of the name: if it fails, the other tables stay untouched.
    // Instrument and Sensor are not in the list and keep their names.
    if (dbSetWfdiscDBname(dbname) < 0) return;
    for (Table t : {Wftag, Origin, Event, Arrival, Assoc, Site, Sitechan, Searchlink})
        set_one_dbname(t, dbname);
}

void dbListTableNames() {
    std::printf("  wfdiscTable:     %s\n", dbGetWfdiscTableName());
    std::printf("  wftagTable:      %s\n", dbGetWftagTableName());
    std::printf("  originTable:     %s\n", dbGetOriginTableName());
    std::printf("  eventTable:      %s\n", dbGetEventTableName());
    std::printf("  arrivalTable:    %s\n", dbGetArrivalTableName());
    std::printf("  assocTable:      %s\n", dbGetAssocTableName());
    std::printf("  siteTable:       %s\n", dbGetSiteTableName());
    std::printf("  sitechanTable:   %s\n", dbGetSitechanTableName());
    std::printf("  searchlinkTable: %s\n", dbGetSearchlinkTableName());
}

}  // namespace keb
