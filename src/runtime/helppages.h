// Help pages: text files in the "help" directory of the auxiliary
// directory, found through its "contents" file (one line per item: the item
// word and the page file's name), shown at the terminal a screen at a time
// or sent to the print spooler.
#pragma once
#include <cstdio>

namespace keb {

// Modes of wrhelp; both show the whole page.
constexpr int HELPSHOW = 1;
constexpr int HELPSYNTAX = 2;

// Finds the item (its text up to the last non-blank; matched exactly, case
// included) in the contents file and opens its page read-only into *page;
// *page stays null when the contents do not list the item, which is no
// error. kpath receives the page's path (kpath_s bytes, at most 128
// characters). Errors of building a path or opening a file are returned.
void ophelp(const char* kitem, int kitem_s, FILE** page, char* kpath, int kpath_s, int* nerr);

// Shows the page of one item at the terminal (paged by the text page's
// line count, "More? " between screens), or with lprint set starts the
// print spooler lpr with the page's path as its only argument. An item
// without a page prints message 1104 with the item and is no error.
void wrhelp(const char* kitem, int kitem_s, int mode, int lprint, int* nerr);

}  // namespace keb
