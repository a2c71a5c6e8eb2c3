// The HELP option of the selection language: the general help and the help
// of one option.
#include <cctype>
#include <string>

#include "dbselect/dbdefaults.h"
#include "dbselect/dbhelpdb.h"
#include "dbselect/dbselect.h"
#include "workset/tabledump.h"

namespace keb {

namespace {

// Printed by the help functions themselves after their text. DisplaySpecificHelp adds it after a
// text from kTexts, so an entry that ended with its own would show two.
const char* const kSeparator = "---------------------------------------------------------------\n";

// The single way out for the text held here, through the same device function that prints the
// settings warnings. The dbOracle functions are called between calls of this one and return
// nothing to print, so the order of the calls is the order on the screen.
void out(const char* text) { dbPrintToDevice(text); }

// One help text and the options that share it. An entry with one or two topics leaves the
// remaining pointers null, which find_text has to skip; a text shared by four options would need a
// larger array. Topics must be written in upper case and under the option's real name, since the
// lookup compares exactly, after folding and alias replacement. Options whose help lists database
// contents have no entry here but a branch in DisplaySpecificHelp.
struct Text {
    const char* topics[3];
    const char* text;
};

// The help texts of the options whose help needs nothing from the
// database; each closes with the separator line.
const Text kTexts[] = {
    {{"CONNECT"},
     "To read from the database ReadDB needs a login name and, where the server asks for one,\n"
     "a password. They form the connect string login/password, e.g. seismo/secret.\n"
     "By default ReadDB connects with your own login name and no password: the server\n"
     "then accepts you by peer authentication or by your password file (~/.pgpass).\n"
     "Otherwise give the connect string with CONNECT or in the configuration file.\n"
     "A password you type is never shown again: listings print it masked.\n"},
    {{"SRCLAT", "SRCLON", "SRCDEP"},
     "The SRCLAT, SRCLON and SRCDEP options restrict the waveforms to those of events\n"
     "whose origins lie within the given ranges. They may be used singly or together,\n"
     "each followed by a minimum and a maximum value. Latitudes lie from -90 to 90,\n"
     "longitudes from -180 to 360. A longitude range runs east from its first value\n"
     "to its second: SRCLON 355 20 selects from 5 degrees west to 20 degrees east, not\n"
     "the complementary range, and a range across 180 degrees is written with the\n"
     "smaller value second, SRCLON 170 -170 (or SRCLON 170 190), from 170 degrees\n"
     "east to 170 degrees west.\n"},
    {{"SRCBOX"},
     "The SRCBOX option restricts the waveforms to those of events whose origins lie\n"
     "inside a polygon. Give the vertices as latitude longitude pairs, listed\n"
     "counter-clockwise, the last vertex equal to the first. The vertices may follow\n"
     "the option, or lie in a file with one vertex per line, named as file=filename.\n"
     "Each edge runs the shorter way round the globe, so that a polygon across 180\n"
     "degrees is written with its longitudes as they are or continued past 180:\n"
     "SRCBOX -30 170 -30 -170 30 -170 30 170 -30 170 (or -30 170 -30 190 30 190\n"
     "30 170 -30 170) is the box from 170 degrees east to 170 degrees west. An edge\n"
     "more than 180 degrees of longitude long needs a vertex between its ends, but\n"
     "an edge along one latitude from -180 to 180 (or back) runs once round the\n"
     "globe: 82 -180 82 180 90 180 90 -180 82 -180 is the cap north of 82 degrees.\n"
     "An outline that encloses no area is refused (3001); so is a ring of vertices\n"
     "on one latitude round a pole, which is a line: draw the cap with vertices at\n"
     "the pole, as above.\n"},
    {{"STABOX"},
     "The STABOX option restricts the waveforms to those of stations that lie inside\n"
     "a polygon. Give the vertices as latitude longitude pairs, listed\n"
     "counter-clockwise, the last vertex equal to the first. The vertices may follow\n"
     "the option, or lie in a file with one vertex per line, named as file=filename.\n"
     "Each edge runs the shorter way round the globe, so that a polygon across 180\n"
     "degrees is written with its longitudes as they are or continued past 180:\n"
     "STABOX -30 170 -30 -170 30 -170 30 170 -30 170 (or -30 170 -30 190 30 190\n"
     "30 170 -30 170) is the box from 170 degrees east to 170 degrees west. An edge\n"
     "more than 180 degrees of longitude long needs a vertex between its ends, but\n"
     "an edge along one latitude from -180 to 180 (or back) runs once round the\n"
     "globe: 82 -180 82 180 90 180 90 -180 82 -180 is the cap north of 82 degrees.\n"
     "An outline that encloses no area is refused (3001); so is a ring of vertices\n"
     "on one latitude round a pole, which is a line: draw the cap with vertices at\n"
     "the pole, as above.\n"},
    {{"SRCDIST", "SRCDELTA"},
     "The SRCDIST (km) and SRCDELT (degrees) options restrict the waveforms to those\n"
     "of events within a range of distance from one station, chosen with STANAME.\n"
     "One value is the maximum distance; two values bound the range, both included.\n"
     "Distances are great-circle distances on a sphere of radius 6371 km, measured\n"
     "from the place of the station on the waveform's day. Without exactly one\n"
     "station the selection is refused.\n"},
    {{"MBMAG", "MLMAG", "MSMAG"},
     "The MBMAG, MLMAG and MSMAG options each take a minimum and a maximum magnitude.\n"
     "A source without a magnitude of that type is excluded.\n"},
    {{"MAXROWS"},
     "Every query returns at most a maximum number of rows, because loading more\n"
     "waveforms than physical memory holds degrades performance badly. Set the\n"
     "maximum in the configuration file, or with MAXROWS followed by a single\n"
     "whole number from 1 to 2147483647. A MAXROWS stays in force for every later\n"
     "selection of the session until another MAXROWS changes it. The rows kept are\n"
     "the first in order of waveform id among all that the selection finds; memory\n"
     "takes at most 1000 data files, so that a larger MAXROWS keeps at most that\n"
     "many (with READDB MORE, fewer by the files kept). A warning tells how many\n"
     "rows were kept of how many found.\n"},
    {{"STALAT", "STALON", "INSTDEPTH"},
     "The STALAT, STALON and INSTDEPTH options restrict the waveforms to those of\n"
     "stations within the given ranges. They may be used singly or together, each\n"
     "followed by a minimum and a maximum value. Latitudes lie from -90 to 90,\n"
     "longitudes from -180 to 360. A longitude range runs east from its first value\n"
     "to its second: STALON 355 20 selects from 5 degrees west to 20 degrees east, not\n"
     "the complementary range, and a range across 180 degrees is written with the\n"
     "smaller value second, STALON 170 -170 (or STALON 170 190), from 170 degrees\n"
     "east to 170 degrees west.\n"},
    {{"SHOWDEFAULTS"},
     "ReadDB keeps a list of defaults that SHOWDEFAULTS shows, for instance:\n"
     "     Max rows to return:    500\n"
     "     Database login name:   seismo\n"
     "     Database password:     ********\n"
     "All of them can be given on the command line or, more easily, in a\n"
     "configuration file of keyword = value lines, one per line; lines starting\n"
     "text after #, ! or ; is a comment. For example:\n"
     "     # my ReadDB settings\n"
     "     MaxRowsInQuery = 500\n"
     "     OracleLoginName = seismo\n"
     "     PhaseList = P, S, Pn\n"
     "     AuthList = analyst1, analyst2\n"
     "Make the file known through the environment variable DBSELECT_CONFIG_FILE set\n"
     "to its full path, e.g. /home/seismo/dbselect.cfg.\n"},
    {{"EVENTID"},
     "The EVENTID option restricts the waveforms to those of a set of events, given\n"
     "as a blank- or comma-separated list of evids, or as the name of a file with\n"
     "one evid per line, named as file=filename.\n"},
    {{"SRCCIRCLE"},
     "The SRCCIRCLE option selects the waveforms of events within a distance of a\n"
     "point: give its latitude, its longitude and the radius in km. The distance is\n"
     "the great-circle distance on a sphere of radius 6371 km, as for SRCDIST.\n"},
    {{"QUADRANT"},
     "The QUADRANT option selects the waveforms of events within a range of\n"
     "back-azimuth from one station, chosen with STANAME: give the minimum and the\n"
     "maximum back-azimuth in degrees, from 0 to 360; a range across north is\n"
     "written with the larger value first (QUADRANT 350 10). Without exactly one\n"
     "station the selection is refused.\n"},
    {{"CMDFILE"},
     "A selection can be kept in a file, on one line or spread over several, and run\n"
     "with CMDFILE followed by the file name. All other options on the command line\n"
     "are then ignored.\n"},
    {{"SHOWSQL"},
     "The SHOWSQL option shows the SQL that the options produce. Without a value it\n"
     "toggles the display; with ON or OFF it sets it.\n"},
    {{"DBNAME"},
     "The CSS 3.0 tables may lie in a schema that your login does not own. Give the\n"
     "schema name with DBNAME on the command line or in the configuration file, e.g.\n"
     "DBNAME css30. The name is not kept by itself but put in front of each table\n"
     "name: css30.wfdisc, css30.wftag, css30.origin and so on.\n"},
};

// Answers HELP HELP. The list of options is not printed here: it comes from general_help, which
// runs when no topic is given.
void HelpOnHelp() {
    out("\n");
    out("Display the available dbselect options.\n");
    out(kSeparator);
}

// Kept apart from kTexts because it brings its own closing line of dashes, so its branch in
// DisplaySpecificHelp adds no separator. The examples follow from the rules in the text and must
// be worked again if those change: in 1997 45 6 the 45 is above 12 and so a day of year, 31 days
// of January plus 14, hence 14 February; in 1997 12 22 13.45 the fraction is 0.45 x 60 = 27
// minutes.
void HelpOnTime() {
    out("\n");
    // Adjacent string literals are joined into one text, so the screen's line breaks are the \n
    // marks and not the ends of the source lines. When words are moved, the marks have to move
    // with them.
    out("The STARTTIME and ENDTIME options are used to select waveforms by\ntime. If a StartTime is specified then "
        "only waveforms with begin\ntimes >= the specified time will be selected. If the EndTime is \nspecified then "
        "only waveforms with endtimes <= the specified\ntime will be used. \n\nSo a waveform is selected only when it lies "
        "wholly inside the\nwindow: a window inside a longer waveform (60 s of a 300 s trace)\nselects nothing, and "
        "READDB ends with error 1301. Give a window that\nholds the whole waveforms and cut them after reading (CUT "
        "before\nREADDB, or CUTIM).\n\nThere are two basic formats for "
        "specifying time, one using \nmonth/day format, and the other using day-of-year format.\n\n      "
        "YYYY/MM/DD/HH:MM:SS.SSS\n      YYYY/DDD/HH:MM:SS.SSS\n\nlegal separators between tokens are '/ - : ' as "
        "well as the space\nand tab characters, one between each two numbers.\n\nSubsets of the formats are also "
        "supported. For instance YYYY DDD HH will be\ninterpreted as YYYY/DDD/HH:00:00.000. A day of year is given "
        "with 3\ndigits, or with fewer when it is above 12, the time has no more\nthan 5 numbers and no slash "
        "follows the year; else the second\nnumber is the month. So 1997 12 22 13 is 22 December 1997 13:00:00,\n"
        "1997 012 22 13 is 12 January 1997 22:13:00, 1997 45 6 is\n14 February 1997 06:00:00, and 2020/13/01 "
        "is refused. The\nlast number may have a fraction of its unit (not of a year or month): "
        "1997 12 22 13.45 is\n22 December 1997 13:27:00. Days are counted on the Gregorian\ncalendar, also before "
        "1582. A text that is not a date and time\n(a sign, a separator at either end, a month of 13) is refused.\n"
        "-----------------------------------------------------------------\n");
}

// Prints the overview of options in array order. A section heading starts with its own \n to set
// it off from the section above. A line added here does not by itself make HELP with that name
// work: the name also needs a topic in kTexts or a branch in DisplaySpecificHelp, otherwise the
// user gets the "No help available" message.
void general_help() {
    static const char* const lines[] = {
        "Usage: dbselect option value [option value option value ...]\n",
        "Each option is followed by one or more values separated by spaces or commas.\n",
        "For help on specific options type HELP optionName, e.g. HELP HELP\n\n",
        "Available options are:\n",
        "GENERAL:\n",
        "   HELP            This screen\n",
        "   MAXROWS         MaxNumberofRows\n",
        "   SHOWSQL         Show generated SQL for all queries\n",
        "   CMDFILE         filename of file containing select commands\n",
        "\nDATABASE:\n",
        "   DBNAME          Name of schema to access\n",
        "   CONNECT         userID/password\n",
        "   SHOWDEFAULTS    Show the current defaults of the database\n",
        "\nSOURCE RESTRICTIONS:\n",
        "   SRCLAT          minLat maxLat\n",
        "   SRCLON          minLon maxLon\n",
        "   SRCDEP          minDepth maxDepth\n",
        "   SRCBOX          file=filename or lat lon lat lon lat lon ...\n",
        "   SRCTYPE         one or more of qb eq me ex o l r t\n",
        "   SRCCIRCLE       latCenter, lonCenter, radius (km)\n",
        "   MBMAG           minMag maxMag\n",
        "   MLMAG           minMag maxMag\n",
        "   MSMAG           minMag maxMag\n",
        "   EVENTID         file=filename or ID ID ID ...\n",
        "\nSTATION RESTRICTIONS:\n",
        "   STANAME         file=filename or name name name ...\n",
        "   COMPONENT       VHE VHN VHZ etc.\n",
        "   STALAT          minLat maxLat\n",
        "   STALON          minLon maxLon\n",
        "   STABOX          file=filename or lat lon lat lon lat lon ...\n",
        "   INSTDEPTH       minDepth maxDepth\n",
        "   STARTTIME       YYYY/DDD/HH:MM:SS.SSS or YYYY/MM/DD/HH:MM:SS.SSS\n",
        "   ENDTIME         YYYY/DDD/HH:MM:SS.SSS or YYYY/MM/DD/HH:MM:SS.SSS\n",
        "\nSOURCE-STATION RESTRICTIONS: (must have 1 station)\n",
        "   SRCDIST         minDist maxDist (in km), minDist defaults to 0\n",
        "   SRCDELTA        minDelt maxDelt (in degrees), minDelt defaults to 0\n",
        "   QUADRANT        minAzimuth maxAzimuth\n",
        "\nOTHER RESTRICTIONS:\n",
        "   PHASELIST       Phase1 Phase2 ...\n",
        "   AUTHLIST        auth1 auth2 ...\n",
        "   WFID            wfid1 wfid2 ...\n",
    };
    for (const char* line : lines) out(line);
}

// Walks the table in order and returns the first entry with an equal topic: SRCDELTA is found as
// the second topic of the entry it shares with SRCDIST. The comparison is by content, because name
// is a std::string, and the null test must come first, since comparing a string with a null
// pointer is undefined. The result points into the constant table and must not be freed.
const Text* find_text(const std::string& name) {
    for (const Text& t : kTexts)
        for (const char* topic : t.topics)
            if (topic != nullptr && name == topic) return &t;
    // Null is an ordinary answer: it lets DisplaySpecificHelp go on to the options that need the
    // database, and at last to the message for an unknown name.
    return nullptr;
}

// The introduction is fixed text, while the list of types comes from the database helper, called
// between the line of dashes and the separator. The heading is therefore already out when the
// helper runs, whatever the helper then finds.
void HelpOnSourceType() {
    out("\n");
    out("The SRCTYPE option restricts the waveforms to those of sources of certain\n"
        "types. Give one or more source specifiers, separated by blanks or commas,\n"
        "e.g. SRCTYPE eq qb. The currently defined\nsource specifiers are:\n");
    out("--------------------------\n");
    dbOracleHelpOnSrctype();
    out(kSeparator);
}

// Works in two ways. With a station name it passes that name on for a description of the one
// station and returns without heading or separator; with null it prints the general text and the
// list of what is available. The null test has to come before the copy, because a std::string
// cannot be built from a null pointer.
void HelpOnStations(const char* station) {
    if (station != nullptr) {
        // A copy, so that folding to upper case leaves the caller's text as it was.
        std::string name = station;
        // The name is folded only when the CaseSensitivity setting is exactly "OFF": abc is then
        // looked up as ABC, and otherwise as typed. The getter returns a char pointer, so it is
        // wrapped in a std::string to compare the contents and not the addresses.
        if (std::string(dbGetCaseSensitivity()) == "OFF")
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        dbOracleHelpOnOneStation(name.c_str());
        return;
    }
    out("\n");
    out("The STANAME and COMPONENT options restrict the waveforms by station and by\n"
        "channel; they may be used singly or together. Give the stations as a blank-\n"
        "or comma-separated list, or in a file with one name per line, named as\n"
        "file=filename. Give the channels on the command line only.\n"
        "HELP STANAME followed by a station name describes that station.\n"
        "Stations and components currently available are:\n");
    // Reached only without a station name; the introduction above ends by announcing this list, so
    // nothing should be printed between the two.
    dbOracleHelpOnStations();
    out(kSeparator);
}

// Unlike the source type help, the list stands between two separators, one before and one after
// the database helper's call. The text names both ways of setting the list, the option and the
// configuration line, which end in the same setting when dbSetQueryAuthlist is used.
void HelpOnAuthors() {
    out("\n");
    out("By default ReadDB reads all picks of each waveform. The AUTHLIST option (or\n"
        "the AuthList line of the configuration file) restricts them to the picks of\n"
        "the given authors.\nAuthors currently registered in the database are:\n");
    out(kSeparator);
    dbOracleHelpOnAuthors();
    out(kSeparator);
}

// Built like HelpOnAuthors, with the phase helper in the middle; a change to the layout of one
// should be made in the other too, so that the two screens stay alike.
void HelpOnPhases() {
    out("\n");
    out("By default ReadDB reads all picks of each waveform. The PHASELIST option (or\n"
        "the PhaseList line of the configuration file) restricts them to the picks of\n"
        "the given phases.\nPhases currently registered in the database are:\n");
    out(kSeparator);
    dbOracleHelpOnPhases();
    out(kSeparator);
}

// Finds the help for one topic. The name is first brought into the form the comparisons expect,
// then tried against the fixed branches, the table of texts and the options that ask the database.
// The argument matters only for STANAME and COMPONENT and is ignored for other topics; it may be
// null, but the topic may not, which DispDBselectHelp sees to.
void DisplaySpecificHelp(const char* topic, const char* argument) {
    std::string name = topic;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Comes after the folding and before the first comparison, so that an alias, such as one from
    // an ALIAS line of the configuration file, gets the help of the option it stands for. The
    // comparisons below are exact, so the name returned here has to be in upper case to match.
    name = CheckForAlias(name);
    if (name == "HELP") {
        HelpOnHelp();
    } else if (name == "STARTTIME" || name == "ENDTIME") {
        HelpOnTime();
    } else if (const Text* t = find_text(name)) {
        // The pointer is declared in the condition, so this branch runs only when an entry was
        // found and it can be used without a further test. The empty line and the separator are
        // added here for all table texts alike.
        out("\n");
        out(t->text);
        out(kSeparator);
    } else if (name == "SRCTYPE") {
        HelpOnSourceType();
    } else if (name == "STANAME" || name == "COMPONENT") {
        // A null argument passes through unchanged and selects the list of stations instead of a
        // single one.
        HelpOnStations(argument);
    } else if (name == "AUTHLIST") {
        HelpOnAuthors();
    } else if (name == "PHASELIST") {
        HelpOnPhases();
    } else {
        // Shows the name after folding and alias replacement, which may differ from what was
        // typed. The joined string is a temporary that lives until the end of the whole statement,
        // so the pointer from c_str stays valid during the call; storing that pointer for later
        // use would not work.
        out(("No help available for (" + name + "). Did you mistype the option name?\n").c_str());
    }
}

}  // namespace

// The way in from other code. A null topic gives the general screen, and the argument is then not
// looked at; with a topic, the argument is handed on as it is.
void DispDBselectHelp(const char* topic, const char* argument) {
    if (topic == nullptr)
        general_help();
    else
        DisplaySpecificHelp(topic, argument);
}

}  // namespace keb
