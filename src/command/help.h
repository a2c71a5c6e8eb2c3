// HELP, PRINTHELP and NEWS: the help pages of commands and topics shown at
// the terminal or sent to the printer, and the news file of the auxiliary
// directory, which tells users what changed in the program.
#pragma once

namespace keb {

// HELP (lprint 0) and PRINTHELP (lprint 1): the page of each item typed,
// lower-cased, or the introductory page when none is typed.
void xhelp(int lprint, int* nerr);

// NEWS: shows the news file a screen at a time; never fails.
void xnews(int* nerr);

}  // namespace keb
