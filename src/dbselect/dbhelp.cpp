// The HELP option of the selection language: the general help and the help
// of one option.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "dbselect/dbselect.h"
#include "workset/tabledump.h"

namespace keb {

namespace {

const char* const kSeparator = "---------------------------------------------------------------\n";

void out(const char* text) { dbPrintToDevice(text); }

void HelpOnHelp() {
    out("\n");
    out("Display the available dbselect options.\n");
    out(kSeparator);
}

void HelpOnTime() {
    out("\n");
    out("The STARTTIME and ENDTIME options are used to select waveforms by\ntime. If a StartTime is specified then "
        "only waveforms with begin\ntimes >= the specified time will be selected. If the EndTime is \nspecified then "
        "only waveforms with endtimes <= the specified\ntime will be used. \n\nThere are two basic formats for "
        "specifying time, one using \nmonth/day format, and the other using day-of-year format.\n\n      "
        "YYYY/MM/DD/HH:MM:SS.SSS\n      YYYY/DDD/HH:MM:SS.SSS\n\nlegal separators between tokens are '/ - : ' as "
        "well as the space\nand tab characters.\n\nSubsets of the formats are also supported as long as they are "
        "not\nambiguous. For instance YYYY DDD HH will be interpreted as\nYYYY/DDD/HH:00:00.000. Note that if day-of "
        "year format is used and\nif the day-of year is given with only 2 digits, the string will be\nambiguous "
        "unless the remainder of the string is complete to the\nsecond and the second has a non-zero number of "
        "milliseconds. I.E.\n1997 12 22 13 will be ambiguous, but 1997 12 22 13.45 will not be.\n"
        "-----------------------------------------------------------------\n");
}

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
        "   SHOWDEFAULTS    Show current Oracle defaults\n",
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

void DisplaySpecificHelp(const char* topic, const char*) {
    std::string name = topic;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name = CheckForAlias(name);
    if (name == "HELP") {
        HelpOnHelp();
    } else if (name == "STARTTIME" || name == "ENDTIME") {
        HelpOnTime();
    } else if (name != "WFID" && std::find(std::begin(options), std::end(options), name) != std::end(options)) {
        // The texts of the other options are still to come.
    } else {
        out(("No help available for (" + name + "). Did you mistype the option name?\n").c_str());
    }
}

}  // namespace

void DispDBselectHelp(const char* topic, const char* argument) {
    if (topic == nullptr)
        general_help();
    else
        DisplaySpecificHelp(topic, argument);
}

}  // namespace keb
