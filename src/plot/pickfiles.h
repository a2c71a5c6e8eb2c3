// The two pick files of event analysis.
//
// HYPO pick file: phase cards in fixed columns, ended by a terminator line
// (17 blanks and "10"). OHPF opens it (backing up over the terminator that
// ended it, so the next card replaces it), WHPF writes an instruction line,
// CHPF writes the terminator and closes it; so does the end of the program.
//
// Alphanumeric pick file: one line per pick, each followed by an empty
// line. OAPF opens it for appending, CAPF closes it.
//
// The card and line fields are those of `cmeam`/`kmeam` (picks.h).
#pragma once
#include <string>

namespace keb {

constexpr int MHPFCARD = 81;  // a card buffer: the 75-column card and more

void xohpf(int* nerr);  // OHPF [name]
void chpf(int* nerr);   // CHPF; also at the end of the program
void xwhpf(int* nerr);  // WHPF [IC n [m]]
void xoapf(int* nerr);  // OAPF [STANDARD | NAME] [name]
void capf(int* nerr);   // CAPF; also at the end of the program

// Formats the phase card from the card fields into `card` (len bytes; the
// card is cut to len - 1 characters). Without a P arrival the card is
// len - 1 blanks.
void whpf1(char* card, int len);

// Sets the card's date and time fields (year, day of year, month, day,
// hour, minute, P seconds) from the current header's reference date and
// time plus `seconds` (a pick time relative to the reference).
void setcardtime(double seconds);

// Appends a card and a newline to the HYPO pick file when it is open.
void writecard(const char* card);

// Writes one pick line and an empty line from the line fields and the
// current file (its header and its name in the name list). Only while the
// file is open; does nothing otherwise.
void wapf();

// The peak-to-peak pick line of MARKPTP: at `time` the earlier extreme of
// value `amp`, `dt` later the other extreme of value `amp2`. Does nothing
// while the alphanumeric pick file is closed.
void ptppickline(float time, float amp, float dt, float amp2);

// The pick files' names, for REPORT HPF and APF.
std::string hpfname();
std::string apfname();

}  // namespace keb
