/*
 * Turns a selection line into per-option value arrays that the rest of the program reads by option
 * index. dbSelect cuts the writable text into words in place; a word that names an option,
 * directly or through an alias, switches the current option, and other words are stored as that
 * option's values. Flags, counts and values live in globals that are emptied at the start of each
 * dbSelect call, while the aliases stay until dbClearAliases. A command file replaces the line
 * that names it and is parsed by the same function, recursively. Times and ranges are checked
 * last, once all words are in.
 */
#include "dbselect/dbselect.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbtime.h"
#include "workset/tabledump.h"
#include "runtime/textfile.h"

namespace keb {

// Entry i is the name of the DbOption with value i, so both lists must change together. A name has
// room for 19 characters and its ending null.
const char options[kNumOptions][20] = {
    "HELP",      "DBNAME",   "CONNECT",      "SRCLAT",   "SRCLON",    "SRCDEP",    "SRCBOX",    "SRCDIST",
    "SRCTYPE",   "SRCDELTA", "MBMAG",        "MLMAG",    "MSMAG",     "STARTTIME", "ENDTIME",   "STANAME",
    "MAXROWS",   "COMPONENT", "STALAT",      "STALON",   "STABOX",    "INSTDEPTH", "SHOWDEFAULTS",
    "AUTHLIST",  "EVENTID",  "SRCCIRCLE",    "QUADRANT", "PHASELIST", "SHOWSQL",   "CMDFILE",   "WFID"};
// The most values each option takes, in the same order; -1 sets no limit. The count runs over the
// whole selection, so SRCLAT 30 SRCLAT 40 uses up both of its values.
const int MaxParamNum[kNumOptions] = {2, 1, 1, 2, 2, 2, -1, 2, -1, 2, 2, 2, 2, 6, 6, -1,
                                      1, -1, 2, 2, -1, 2, 0, -1, -1, 3, 2, -1, 1, 1, -1};

// Set as soon as the option's name is read, so an option can be selected while its numParams is
// still 0.
int optionSelected[kNumOptions];
// One count serves all arrays of an option: for a number it is the length of both floatParams and
// doubleParams, for WFID of wfidParams as well.
int numParams[kNumOptions];
float* floatParams[kNumOptions];
double* doubleParams[kNumOptions];
// Each string is a heap copy owned by this array, so it does not depend on the text it was parsed
// from.
char** charParams[kNumOptions];
std::int64_t* wfidParams;

namespace {

// A command file that names itself would otherwise recurse without end. Ten levels may be open;
// the eleventh is refused before its file is read.
constexpr int kMaxCommandFileDepth = 10;
int g_cmdfile_depth = 0;

// Pairs of alias and option name, both in upper case. Parsing a new selection leaves them alone.
std::vector<std::pair<std::string, std::string>> g_aliases;

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 may have.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A tokeniser over the writable selection text, splitting it in place.
struct Tokens {
    // The next character to look at, or null once the text is used up; from then on next keeps
    // returning null.
    char* pos;
    // Skips leading delimiters, then ends the word by writing a null over the delimiter after it.
    // Runs of delimiters therefore give no empty words, and the returned pointer stays good as
    // long as the text does. The delimiters may differ from call to call.
    char* next(const char* delims) {
        if (pos == nullptr) return nullptr;
        pos += std::strspn(pos, delims);
        if (*pos == '\0') {
            pos = nullptr;
            return nullptr;
        }
        char* start = pos;
        pos += std::strcspn(pos, delims);
        if (*pos != '\0') *pos++ = '\0';
        else pos = nullptr;
        return start;
    }
};

constexpr const char* kFirstDelims = " \t,;";
// Tabs and semicolons part only the first word from the rest; between later words they are
// ordinary characters.
constexpr const char* kLaterDelims = " ,";
constexpr const char* kHelpDelims = " \t,";

// Case does not matter for names. A match also marks the option as selected, so this is more than
// a lookup: calling it on a word changes the parse results.
bool token_in_option_list(const char* token, int* index) {
    std::string name = CheckForAlias(upper(token));
    for (int i = 0; i < kNumOptions; ++i) {
        if (name == options[i]) {
            *index = i;
            optionSelected[i] = 1;
            return true;
        }
    }
    return false;
}

// Grows the array by one and stores the value at index count; a null array starts a new one. The
// caller raises the count afterwards, once every array sharing it has been extended. realloc moves
// raw bytes, so T must be a plain type.
template <typename T> void append(T*& array, int count, T value) {
    auto* grown = static_cast<T*>(std::realloc(array, sizeof(T) * static_cast<std::size_t>(count + 1)));
    if (grown == nullptr) std::abort();
    array = grown;
    array[count] = value;
}

// Called before a value is stored. When the limit is reached the count equals it, which is why
// numParams can be printed as the number allowed: a third SRCLAT value reports 2.
void too_many_check(const char* token, int option) {
    if (MaxParamNum[option] == -1 || numParams[option] < MaxParamNum[option]) return;
    char buf[600];
    std::snprintf(buf, sizeof buf, "Error getting values for option: %s.\n", options[option]);
    dbPrintToDevice(buf);
    std::snprintf(buf, sizeof buf, "   Only %d values may be specified.\n", numParams[option]);
    dbPrintToDevice(buf);
    std::snprintf(buf, sizeof buf, "   Offending token is: %.500s.\n", token);
    dbPrintToDevice(buf);
    dbRaiseFatal("Too many tokens for option.\n", "", "");
}

// A misspelled option name after a number option ends up here, since it is read as one more value;
// hence the hint in the text.
void invalid_number(const char* token, int option) {
    char buf[600];
    std::snprintf(buf, sizeof buf, "Error getting values for option: %s.\n", options[option]);
    dbPrintToDevice(buf);
    std::snprintf(buf, sizeof buf, "   The token (%.500s) is not a valid number. \n", token);
    dbPrintToDevice(buf);
    dbPrintToDevice("   You may have misspelled an option name.\n\n");
    dbRaiseFatal("Invalid token for option.\n", "", "");
}

// Both arrays are extended at the same index before the count moves, so floatParams[option][i] and
// doubleParams[option][i] are the same value in two precisions.
void add_number(int option, double value) {
    append(floatParams[option], numParams[option], static_cast<float>(value));
    append(doubleParams[option], numParams[option], value);
    ++numParams[option];
}

void add_text(int option, const char* text) {
    char* copy = strdup(text);
    if (copy == nullptr) std::abort();
    append(charParams[option], numParams[option], copy);
    ++numParams[option];
}

// A token written as a decimal number: a sign, digits with perhaps a
// point, perhaps an exponent.
bool decimal_number(const char* p) {
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) digits = true;
    if (*p == '.')
        for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p) digits = true;
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    return *p == '\0';
}

// MAXROWS counts rows: a whole number from 1 to the largest int, refused
// by its number otherwise (a fraction is not cut, a count too large for
// the limit not taken as the largest).
void parse_max_rows(const char* token) {
    const double v = std::strtod(token, nullptr);
    // The largest int is exact in a double, so the upper bound is sharp. "1e3" is accepted as 1000
    // and "2.5" is refused. Read the limit from doubleParams: as a float, 2147483647 becomes
    // 2147483648.
    if (v >= 1.0 && v <= 2147483647.0 && v == std::floor(v)) {
        add_number(optMAXROWS, v);
        return;
    }
    const std::string detail = std::string("MAXROWS ") + token + " (a whole number from 1 to 2147483647)";
    dbRaiseNumbered(kDbOutOfRange, detail, "ERROR: " + detail + " is out of range.\nIn: dbSelect");
}

void parse_to_real(const char* token, int option) {
    too_many_check(token, option);
    // Comes before the letter test below, which would refuse the exponent in "1e3". A MAXROWS
    // token that is not a decimal number goes on to that test.
    if (option == optMAXROWS && decimal_number(token)) {
        parse_max_rows(token);
        return;
    }
    // Any letter refuses the token, so exponents, "inf" and "nan" are not taken for the other
    // number options.
    for (const char* p = token; *p != '\0'; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p))) invalid_number(token, option);
    if (option == optWFID) {
        // Waveform ids are exact integers of 64 bits.
        const char* p = token;
        if (*p == '+' || *p == '-') ++p;
        bool digits = *p != '\0';
        for (; *p != '\0'; ++p)
            if (!std::isdigit(static_cast<unsigned char>(*p))) digits = false;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good id.
        errno = 0;
        long long v = digits ? std::strtoll(token, nullptr, 10) : 0;
        if (!digits || errno == ERANGE) invalid_number(token, option);
        // Must come before add_number, which raises the count used here as the index. The exact id
        // is kept apart because a double cannot hold every 64-bit integer: 9007199254740993 would
        // become 9007199254740992.
        append(wfidParams, numParams[option], static_cast<std::int64_t>(v));
        add_number(option, static_cast<double>(v));
        return;
    }
    add_number(option, std::strtod(token, nullptr));
}

void parse_to_string(const char* token, int option) {
    too_many_check(token, option);
    add_text(option, token);
    if (std::strcmp(dbGetCaseSensitivity(), "OFF") == 0) {
        // add_text has already raised the count, so the new string is at count - 1. The stored
        // copy is changed, not the token.
        char* stored = charParams[option][numParams[option] - 1];
        for (char* p = stored; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
}

void add_vals_from_file(const char* token, int option, int kind) {
    const char* eq = std::strchr(token, '=');
    // At least four characters must stand before the equals sign, as in "file=sta.txt"; which
    // characters they are is not compared.
    if (eq - token < 4) dbRaiseFatal("ERROR: Expected string like 'file=filename', but got %s \n", token, "In: dbErrorString");
    const char* name = eq + 1;
    FILE* f = fopenlines(name);
    if (f == nullptr) dbRaiseFatal("ERROR: Could not open file ( %s ) \n", name, "In: dbErrorString");
    // Kind 0 reads latitude and longitude pairs, which keeps latitudes at even indexes and
    // longitudes at odd ones, as check_ranges expects for the box options. Reading ends at the
    // first pair that is not two numbers.
    if (kind == 0) {
        double lat = 0.0;
        double lon = 0.0;
        while (std::fscanf(f, "%lf %lf", &lat, &lon) == 2) {
            add_number(option, lat);
            add_number(option, lon);
        }
    } else {
        // Holds 80 characters and the null, so a longer line is stored as several values of up to
        // 80 characters.
        char line[81];
        bool line_open = false;  // the last read stopped inside a line
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::size_t n = std::strlen(line);
            bool ended = n > 0 && line[n - 1] == '\n';
            if (ended) line[--n] = '\0';
            // A CR LF line end is a line end too: a CR kept in the value
            // would match no station and no event.
            if (ended && n > 0 && line[n - 1] == '\r') line[--n] = '\0';
            // A line of exactly 80 characters fills the buffer before its line end is read. The
            // next read then brings only the line end, which must not be added as an empty value.
            if (!(n == 0 && ended && line_open)) add_text(option, line);
            line_open = !ended;
        }
    }
    std::fclose(f);
}

// The command file's text with line ends turned into blanks; raises the
// file's errors.
char* load_commands_from_file(const char* name) {
    FILE* f = fopenlines(name);
    if (f == nullptr) dbRaiseFatal("ERROR: could not open file (%s)\n", name, "In: LoadCommandsFromFile");
    std::string text;
    int c;
    // CR of a CR LF line end included.
    while ((c = std::fgetc(f)) != EOF && c != '\0') text += static_cast<char>(c == '\n' || c == '\r' ? ' ' : c);
    std::fclose(f);
    if (text.empty()) dbRaiseFatal("ERROR: empty command file (%s)\n", name, "In: LoadCommandsFromFile");
    char* copy = strdup(text.c_str());
    if (copy == nullptr) std::abort();
    return copy;
}

void show_help(Tokens& tokens) {
    char* topic = tokens.next(kHelpDelims);
    char* argument = topic != nullptr ? tokens.next(kHelpDelims) : nullptr;
    DispDBselectHelp(topic, argument);
}

// Reads values of the option until the text ends (false) or a token names
// another option (true, its index in next).
bool set_option_params(Tokens& tokens, int option, int* next) {
    while (char* token = tokens.next(kLaterDelims)) {
        int index = 0;
        if (token_in_option_list(token, &index)) {
            *next = index;
            return true;
        }
        switch (option) {
        case optSRCLAT: case optSRCLON: case optSRCDEP: case optSRCDIST: case optSRCDELTA: case optMBMAG:
        case optMLMAG: case optMSMAG: case optMAXROWS: case optSTALAT: case optSTALON: case optINSTDEPTH:
        case optSRCCIRCLE: case optQUADRANT: case optWFID:
            parse_to_real(token, option);
            break;
        case optSRCBOX: case optSTABOX:
            // An equals sign marks a value file. File values and typed ones can be mixed and are
            // appended in the order given.
            if (std::strchr(token, '=') != nullptr) add_vals_from_file(token, option, 0);
            else parse_to_real(token, option);
            break;
        case optSTANAME: case optEVENTID:
            if (std::strchr(token, '=') != nullptr) add_vals_from_file(token, option, 1);
            else parse_to_string(token, option);
            break;
        case optPHASELIST: {
            // Phase names keep their case; the setting in force before
            // comes back afterwards.
            std::string before = dbGetCaseSensitivity();
            dbSetCaseSensitivity("ON");
            try {
                parse_to_string(token, option);
            } catch (...) {
                dbSetCaseSensitivity(before.c_str());
                throw;
            }
            dbSetCaseSensitivity(before.c_str());
            break;
        }
        case optSHOWDEFAULTS:
        case optHELP:
            break;
        // Options without a case of their own, such as the times, keep their values as text.
        // CMDFILE gets here when it is not the first word: its name is then stored and no file is
        // opened.
        default:
            parse_to_string(token, option);
            break;
        }
    }
    return false;
}

// The values each number option allows: latitudes within the poles,
// longitudes from -180 to 360 (a range or polygon may go on past 180),
// azimuths 0 to 360, distances from 0 (degrees up to 180); MAXROWS is
// checked as it is read. A value outside is refused before anything
// connects.
struct Range {
    int option;
    int first;  // the first value checked and the step between those checked
    int step;
    double lo, hi;
    const char* text;
};
// Options that mix kinds of value have a row for each kind: in SRCCIRCLE 35 -120 5, the row
// starting at 0 checks 35 and the one starting at 1 checks -120. The step of 3 passes over the
// third value.
constexpr Range kRanges[] = {
    {optSRCLAT, 0, 1, -90.0f, 90.0f, "-90 to 90"},       {optSTALAT, 0, 1, -90.0f, 90.0f, "-90 to 90"},
    {optSRCLON, 0, 1, -180.0f, 360.0f, "-180 to 360"},   {optSTALON, 0, 1, -180.0f, 360.0f, "-180 to 360"},
    {optSRCBOX, 0, 2, -90.0f, 90.0f, "-90 to 90"},       {optSRCBOX, 1, 2, -180.0f, 360.0f, "-180 to 360"},
    {optSTABOX, 0, 2, -90.0f, 90.0f, "-90 to 90"},       {optSTABOX, 1, 2, -180.0f, 360.0f, "-180 to 360"},
    {optSRCCIRCLE, 0, 3, -90.0f, 90.0f, "-90 to 90"},    {optSRCCIRCLE, 1, 3, -180.0f, 360.0f, "-180 to 360"},
    {optQUADRANT, 0, 1, 0.0f, 360.0f, "0 to 360"},       {optSRCDIST, 0, 1, 0.0f, 3.0e38f, "0 or more"},
    {optSRCDELTA, 0, 1, 0.0f, 180.0f, "0 to 180"},
};

void check_ranges() {
    for (const Range& r : kRanges) {
        if (!optionSelected[r.option]) continue;
        for (int i = r.first; i < numParams[r.option]; i += r.step) {
            const double v = doubleParams[r.option][i];
            // Written as a test for what is allowed, so a NaN, which fails every comparison, is
            // refused too.
            if (v >= r.lo && v <= r.hi) continue;
            char value[40];
            std::snprintf(value, sizeof value, "%.10g", v);
            const std::string detail = std::string(options[r.option]) + " " + value + " (" + r.text + ")";
            dbRaiseNumbered(kDbOutOfRange, detail, "ERROR: " + detail + " is out of range.\nIn: dbSelect");
            return;
        }
    }
}

}  // namespace

// Resets flags and counts but frees nothing. dbFreeTokenList finds the stored strings by these
// counts, so call that one instead while values are held.
void InitializeOptionList() {
    for (int i = 0; i < kNumOptions; ++i) optionSelected[i] = numParams[i] = 0;
}

// Strings are freed before the count is zeroed, since the count tells how many there are. Null
// pointers let append start afresh and make a second call harmless.
void dbFreeTokenList() {
    for (int i = 0; i < kNumOptions; ++i) {
        if (charParams[i] != nullptr) {
            for (int k = 0; k < numParams[i]; ++k) std::free(charParams[i][k]);
            std::free(charParams[i]);
            charParams[i] = nullptr;
        }
        std::free(floatParams[i]);
        floatParams[i] = nullptr;
        std::free(doubleParams[i]);
        doubleParams[i] = nullptr;
        optionSelected[i] = numParams[i] = 0;
    }
    std::free(wfidParams);
    wfidParams = nullptr;
}

int dbSelect(char* text) {
    // Results of the selection before end here, even when the new text is null or blank. Pointers
    // taken from the arrays must not be used after this.
    dbFreeTokenList();
    if (text == nullptr) return 0;
    Tokens tokens{text};
    char* first = tokens.next(kFirstDelims);
    if (first == nullptr) return 0;
    int option = 0;
    if (!token_in_option_list(first, &option)) dbRaiseFatal("ERROR: illegal token (%s)\n", first, "In: dbSelect");
    // Only a first word of CMDFILE runs a command file, and the words after the file name are not
    // read.
    if (option == optCMDFILE) {
        char* name = tokens.next(kHelpDelims);
        if (name == nullptr) dbRaiseFatal("ERROR: must specify file name for option %s.\n", first, "In: dbSelect");
        if (g_cmdfile_depth >= kMaxCommandFileDepth)
            dbRaiseFatal("ERROR: command files nested too deeply (%s)\n", name, "In: LoadCommandsFromFile");
        char* commands = load_commands_from_file(name);
        dbFreeTokenList();
        ++g_cmdfile_depth;
        int result = 0;
        // The depth is lowered and the buffer freed on both ways out. Without the catch, each
        // failed command file would leave the depth one higher, until later selections were
        // refused as nested too deeply.
        try {
            result = dbSelect(commands);
        } catch (...) {
            --g_cmdfile_depth;
            std::free(commands);
            throw;
        }
        --g_cmdfile_depth;
        // The parse results outlive this buffer because every value was copied or converted when
        // it was stored.
        std::free(commands);
        return result;
    }
    if (option == optHELP) {
        show_help(tokens);
        return 0;
    }
    if (option == optSHOWDEFAULTS) {
        ShowOracleDefaults();
        return 0;
    }
    int next = 0;
    while (set_option_params(tokens, option, &next)) {
        // HELP anywhere in the line ends the parse with 0, so no selection runs even though values
        // before it were stored.
        if (next == optHELP) {
            show_help(tokens);
            return 0;
        }
        option = next;
    }
    // A time left out would select the waveforms of every time: a time
    // that is not one, or none at all after its option, ends the selection
    // before anything connects.
    for (int timed : {optSTARTTIME, optENDTIME})
        if (optionSelected[timed]) dbTimeValue(timed, "In: dbSelect");
    check_ranges();
    return 1;
}

// With values 1970 and 2 the text is "1970 2", read as year and month, and the result is 2678400
// seconds, the start of February 1970. With no values the text is empty and is refused.
double dbTimeValue(int option, const char* step) {
    // The values as typed, one blank where the line had blanks or commas
    // between them: "2020 / 01 / 02" stays one separator between numbers.
    std::string text;
    for (int i = 0; i < numParams[option]; ++i) {
        if (i > 0) text += ' ';
        text += charParams[option][i];
    }
    double t = 0.0;
    if (dbParseTime(text, &t)) return t;
    const std::string message =
        std::string("ERROR: ") + options[option] + " value (" + text + ") is not a date and time. \n" + step;
    dbRaiseNumbered(kDbBadTime, std::string(options[option]) + " " + text, message);
    return t;
}

// Upper-cases both arguments in the caller's own buffers, so they must be writable. A refused
// alias is reported by a message and the list stays as it was.
void AddAlias(char* aliasName, char* optionName) {
    if (aliasName == nullptr || optionName == nullptr) return;
    for (char* p = aliasName; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    for (char* p = optionName; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    auto is_option = [](const char* name) {
        for (const auto& o : options)
            if (std::strcmp(o, name) == 0) return true;
        return false;
    };
    char buf[600];
    // Aliases are looked up before option names, so an alias spelled like an option would hide
    // that option.
    if (is_option(aliasName)) {
        std::snprintf(buf, sizeof buf, "Alias (%.100s) is the name of a built-in option and cannot be used.\n",
                      aliasName);
        dbPrintToDevice(buf);
        return;
    }
    // The target must be a real option and not another alias, which is why CheckForAlias needs
    // just one lookup.
    if (!is_option(optionName)) {
        std::snprintf(buf, sizeof buf, "(%.100s) cannot be aliased to (%.100s) because (%.100s) is not a valid option.\n",
                      aliasName, optionName, optionName);
        dbPrintToDevice(buf);
        return;
    }
    for (const auto& a : g_aliases) {
        if (a.first == aliasName) {
            std::snprintf(buf, sizeof buf, "Alias (%.100s) is already in use.\n", aliasName);
            dbPrintToDevice(buf);
            return;
        }
    }
    g_aliases.emplace_back(aliasName, optionName);
}

// Compares exactly against upper-case names, so callers pass text already in upper case.
std::string CheckForAlias(const std::string& text) {
    for (const auto& a : g_aliases)
        if (a.first == text) return a.second;
    return text;
}

void dbClearAliases() { g_aliases.clear(); }

void DisplayAliasList() {
    for (const auto& a : g_aliases) {
        std::string line = "(" + a.first + ")";
        // Pads names shorter than 18 characters so that the second column lines up: a name of 3
        // gets 15 blanks.
        if (a.first.size() < 18) line.append(18 - a.first.size(), ' ');
        line += "is an alias for     (" + a.second + ")\n";
        dbPrintToDevice(line.c_str());
    }
    dbPrintToDevice("\n");
}

void ShowOracleDefaults() {
    // A row limit of 0 is taken to mean that the defaults have not been set yet, so they are
    // filled in before being shown.
    if (dbGetQueryMaxRows() == 0) dbSetQueryDefaults();
    auto line = [](const char* label, const std::string& value) {
        std::string s = std::string(label) + value + "\n";
        dbPrintToDevice(s.c_str());
    };
    line("Max rows to return:    ", std::to_string(dbGetQueryMaxRows()));
    line("Database login name:   ", dbGetQueryLogin());
    // The password itself is never shown.
    line("Database password:     ", "********");
    line("Restrict phases to:    ", dbGetQueryPhaselist());
    line("Restrict authors to:   ", dbGetQueryAuthlist());
    line("Crop this from path:   ", dbGetCropFromPath());
    line("Prepend this to path:  ", dbGetPrependToPath());
    line("Case sensitivity is:   ", std::string(dbGetCaseSensitivity()) + "\n");
    DisplayAliasList();
}


// Copies the line through unchanged except for the masked parts. In "READDB CONNECT me/abc STANAME
// X" the word me/abc starts at 15, so characters 0 to 17 are copied, the mask is added, and
// copying resumes at 21.
std::string dbMaskConnectPassword(const std::string& line) {
    auto is_delim = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    std::size_t i = 0;
    auto word = [&](std::size_t* start) {
        while (i < line.size() && is_delim(line[i])) ++i;
        *start = i;
        while (i < line.size() && !is_delim(line[i])) ++i;
        return line.substr(*start, i - *start);
    };
    std::size_t at = 0;
    std::string command = upper(word(&at));
    // The command word must come first; any other command line is returned as it is.
    if (command != "READDB" && command != "RDB") return line;
    // The password becomes a mask of fixed length, so that not even its
    // length shows.
    std::string out;
    std::size_t copied = 0;
    bool after_connect = false;
    while (i < line.size()) {
        std::string w = word(&at);
        if (w.empty()) break;
        std::size_t slash = w.find('/');
        // Everything from the first slash to the end of the word is masked, so further slashes in
        // it do not show either.
        if (after_connect && slash != std::string::npos) {
            out += line.substr(copied, at + slash + 1 - copied);
            out += "********";
            copied = at + w.size();
        }
        // Holds for the next word only, so a slash elsewhere, as in a date, is left readable.
        // Aliases of CONNECT count as well.
        after_connect = CheckForAlias(upper(w)) == "CONNECT";
    }
    out += line.substr(copied);
    return out;
}

}  // namespace keb
