// REPORT: prints the current values of settings that other modules keep.
// Each report item is a routine without arguments that appends lines to
// the current output message with the line writers below; items only read
// state. The item words are kmexm.krepwords; the selection, which persists,
// is cmexm.irep / cmexm.nrepitems.
//
// A label is given with a "$" after its last character (only the text
// before the "$" is printed) and the label's length.
#pragma once

namespace keb {

void xreport(int* nerr);

// "   label is ON" or "... is OFF".
void replv(const char* label, int len, int flag);
// "   label is " and the integer as "%5ld".
void repiv(const char* label, int len, int value);
// "   label is " and the real as "%12.5g".
void reprv(const char* label, int len, double value);
// "   label is " and the text up to its last non-blank.
void repav(const char* label, int len, const char* text, int textlen);
// The same with the text between single quotes.
void repkv(const char* label, int len, const char* text, int textlen);
// "   label is:", then per five values a line of eleven blanks and the
// values as "%5ld".
void repivl(const char* label, int len, const int* values, int count);
// A flag line; when on, "   Start is " and "   Stop  is " lines, each with
// the first two characters of its reference name (a 9-byte word) and its
// offset as "%12.5g".
void reprtw(const char* label, int len, int flag, const char* kstart, const char* kstop, double start,
            double stop);

// The report items of the modules built so far.
void qcut();
void qam();
void qhpf();
void qapf();
void qfid();
void qpicks();
void qxlim();
void qylim();
void qdevices();
void qmtw();
// Items of the graphics environment.
void qcolor();
void qtitle();
void qxlabl();
void qylabl();
void qline();
void qsymbol();
void qgtext();
void qwidth();

}  // namespace keb
