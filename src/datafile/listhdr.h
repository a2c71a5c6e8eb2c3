// LISTHDR: header fields of the data files in memory as "NAME = value"
// lines, one block per file, aligned on the equals sign, in one or two
// columns, paged at the terminal. The report lists, the file selection and
// the column count persist in cmlhf/kmlhf (datafile/hdrnames.h).
#pragma once

namespace keb {

// LISTHDR [DEFAULT|STD|PICKS|SPECIAL] [FILES ALL|n ...] [FIRST]
//         [INCLUSIVE [ON|OFF]] [COLUMNS 1|2] [field ...]
void xlh(int* nerr);

}  // namespace keb
