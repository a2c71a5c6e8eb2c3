// Output file names made from a header field, as WRITE KSTCMP and
// WRITETABLE KSTCMP name their files (station.component), made unique.
#pragma once

namespace keb {

// Builds one name per file 1 .. count into the character list `list`
// (listlen bytes, blanked first): the field (`name`, nlen characters) of
// each file formatted as text, its blank-separated words joined by ".".
// Header text never chooses a directory: "/" and control characters become
// "_", and a name beginning with "." is refused. Then makeuniq. Errors:
// 901 (an empty value), 1395 (a name beginning with "."), 920 (the list is
// full), those of makeuniq and getfil.
void gennames(const char* name, int nlen, char* list, int listlen, int count, int* nerr);

// Makes the `count` names of the character list unique: a name equal to
// an earlier one (whole names are compared) gets a two-digit suffix, 01
// for the first repeat, then 02 ...; passes repeat until nothing changes.
// Error 901 when suffix 99 would be needed ("too many output files-makeuniq"
// on standard output) or the list is full.
void makeuniq(char* list, int listlen, int count, int* nerr);

}  // namespace keb
