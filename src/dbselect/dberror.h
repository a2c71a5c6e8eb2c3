// The shared text in which the database queries compose a fatal error
// before raising it in the workset library's error list, and the numbered
// refusal that a selection ends with.
#pragma once

#include <string>

namespace keb {

inline constexpr int kDbErrorStringSize = 500;
extern char dbErrorString[kDbErrorStringSize];

// The numbers of the selection's messages (kebaux/messages).
inline constexpr int kDbRefused = 3001;        // an option or value error, the library's text after it
inline constexpr int kDbOutOfRange = 3002;     // a value outside its option's range
inline constexpr int kDbOneStation = 3003;     // SRCDIST, SRCDELTA or QUADRANT without one station
inline constexpr int kDbMissingTable = 3004;   // a table the selection needs is not in the database
inline constexpr int kDbConnectionLost = 3005; // the server went away during the selection
inline constexpr int kDbReadFailed = 3006;     // a statement of the selection failed
inline constexpr int kDbMaxRowsCut = 3007;     // rows left out at MAXROWS (a warning)
inline constexpr int kDbMemoryCut = 3008;      // rows left out at memory's limit (a warning)
inline constexpr int kDbNoConnection = 3009;   // no connection could be made
inline constexpr int kDbBadTime = 3010;        // STARTTIME or ENDTIME not a date and time
inline constexpr int kDbTableAbsent = 3011;    // an optional table is missing: its rows are not read (a warning)
inline constexpr int kDbSiteRows = 3012;       // a station with two site rows valid on a waveform's day (a warning)
inline constexpr int kDbHeldWaveforms = 3013;  // waveforms already in memory, not read again (a warning)

// Composes the message (its one "%s" filled with arg, shortened so that the
// whole fits) followed by the suffix, and raises it with the fatal flag.
void dbRaiseFatal(const char* format, const char* arg, const char* suffix);

// Raises the fatal error `text` as dbRaiseFatal does, and keeps the
// message number the selection is to be refused with and the text that
// follows the message (its value, its option).
void dbRaiseNumbered(int number, const std::string& detail, const std::string& text);

// The number and detail of the last numbered refusal (0 and "" when the
// last fatal error had none); dbClearRefusal forgets them.
int dbRefusalNumber();
const std::string& dbRefusalDetail();
void dbClearRefusal();

// A warning of the selection (3007, 3008, 3011, 3012, 3013) with the values that follow
// its text, kept until the selection ends: dbEndWarnings prints each with
// its number when the selection was made, and forgets them when it was
// refused, which keeps no rows to warn about.
void dbWarning(int number, const std::string& values);
void dbEndWarnings(bool print);

}  // namespace keb
