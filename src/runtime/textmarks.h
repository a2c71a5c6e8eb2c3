// What each character of a command line is, beside its text: a mark that
// every step rewriting the line carries with the character (substitution
// of every kind, inline functions and their results, macro arguments, DO
// variables, the tokeniser, the command stack, the shell's form of a
// line). A text whose marks are not given is typed throughout.
#pragma once

namespace keb {

// The bits of a mark.
constexpr unsigned char MARKORDINARY = 1;  // neither a quote nor the end of a command or word to the scanners
constexpr unsigned char MARKVALUE = 2;     // data to the shell: quoted where it stands

// The marks.
constexpr unsigned char MARKTYPED = 0;                           // as typed: every meaning it has
constexpr unsigned char MARKLITERAL = MARKORDINARY;              // given by an escape: itself to the
                                                                 // tokeniser, typed to the shell
constexpr unsigned char MARKDATA = MARKORDINARY | MARKVALUE;     // put in by a substitution

}  // namespace keb
