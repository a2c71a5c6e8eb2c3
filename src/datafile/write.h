// WRITE and WRITEHDR: the data files in memory back to disk.
#pragma once

namespace keb {

// WRITE (form 0): writes every file in memory under the names of the write
// list, in the write format last chosen. The format, the list, OVER and the
// write directory stay for later WRITE commands.
void xw(int form, int* nerr);

// WRITEHDR: rewrites only the headers of the files the data came from.
void xwh(int* nerr);

// Checks that the write list names one file for each file in memory (error
// 1311 when it is empty, 1312 when the counts differ), then aligns the files
// for writing. Shared by WRITE and WRITETABLE.
void checkwritelist(int* nerr);

// Reads APPEND text, PREPEND text, DELETE text or CHANGE text text when it
// is the next option and answers true: the write list becomes the names in
// memory with the text added after or before them, its first occurrence
// taken out, or replaced by the second text. Error 920 when a name comes
// out empty, with a blank, or too long for the list, which then stays as
// it was. Shared by WRITE and WRITETABLE.
bool lcderivednames(int* nerr);

}  // namespace keb
