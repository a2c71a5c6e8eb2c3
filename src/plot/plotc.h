// PLOTC: annotation of the display with the graphics cursor. Each key
// pressed at the cursor draws a figure, an arc, border ticks or text, or
// changes a drawing attribute, and is written as a record to a text file:
// an annotation file (".pcf", world positions 0..1 over the view space)
// that a later PLOTC REPLAY draws again, or a macro file (".pcm", offsets
// from an origin) that the M key or an M record places anywhere, scaled and
// rotated.
//
//   plotc.cpp          the command, its settings, the cursor loops
//   plotc_replay.cpp   reading records, replaying both kinds of file
//   plotc_figures.cpp  figures, arcs and operation codes
//
// Settings and loop state live in cmgam.pc and kmgam.kpc (plotc_state.h).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "plot/gam.h"

namespace keb {

inline char& Kop1(int i) { return kmgam.kpc.kop1[i - 1]; }
inline char& Kopt(int i) { return kmgam.kpc.kopt[i - 1]; }
inline char* Kops(int i) { return kmgam.kpc.kops[i - 1]; }
inline float& Xrect(int i) { return cmgam.pc.xrect[i - 1]; }
inline float& Yrect(int i) { return cmgam.pc.yrect[i - 1]; }
inline float& Xopnli(int i) { return cmgam.pc.xopnli[i - 1]; }
inline float& Yopnli(int i) { return cmgam.pc.yopnli[i - 1]; }

// Operation codes 61 and 62 (BH, BV) take a value of one or two digits.
constexpr int PCOPBH = 61;
constexpr int PCOPBV = 62;

// Start values of the settings (called by inigam).
void inipc();

// PLOTC (module 5 index 5).
void xpc(int* nerr);

// The cursor loops on the open file: annotation file, macro file. They
// return at the quit key, when a text cannot be drawn, when the cursor
// device is gone, and (pcxcur) when the macro of an M key cannot be opened.
void pcxcur(FILE* file);
void pcmcur(FILE* file);

// --- Records and replays (plotc_replay.cpp) ------------------------------

// Reads the next record line and sets the current point from it: key is
// the first word's first character upper-cased, key2 its second; done at
// the end of the file or at a "Q" line (which also sets quit). Comment
// lines and lines whose first eight characters are blank are skipped; a
// point line whose x or y is not a number is reported and skipped.
void pcrrpl(FILE* file, char* key, char* key2, int* done, int* quit);
// The line pcrrpl last returned, as read (for "[" records: the sequence).
const std::string& pclastline();

// Replays an annotation file from its position to its end or a "Q" line.
void pcxrpl(FILE* file, int* quit);
// Replays a macro file at the current point, scaled and turned clockwise
// by angle degrees.
void pcmrpl(FILE* file, double scale, double angle);

// One line of a text file (newline removed, at most 1001 characters kept);
// false at the end of the file.
bool pcreadline(FILE* file, std::string* line);
// Writes a point record "%c%10.5f%10.5f"; a field that the number fills
// whole gets a blank before it, so the words stay apart.
void pcwritepoint(FILE* file, char key, double x, double y);
// The line of an M key or M record: the macro's name (".pcm" appended),
// scale and angle; missing words keep the last values, words that are no
// number give 1.0 and 0.0.
void pcmacroline(const std::string& line);
// Opens the macro placed by M for reading; null when it cannot be opened.
FILE* pcopenmacro();

// Draws one text line at the current point, flushes the graphics output
// and moves the current point one text height (world units) lower; false
// when the output could not be flushed.
bool pcdrawtext(const std::string& line);
// The current text height in world units.
float pctextheight();

// --- Figures and operation codes (plotc_figures.cpp) ---------------------

// The table of operation codes into Kops (by inipc).
void inipcops();
// The figure number (1..8) of a key among Kop1, 0 when it is none.
int pcfigure(char key);
// The corners of figure R from the previous and the current point.
void pcrectangle();
// Figure 1..8 of Kop1 from the previous point to the current point.
void pcxop1(int figure);
// The arc of S from Xopnli/Yopnli 1..3: mode 1 the shorter arc, mode 2 the
// longer; step in degrees.
void pcxops(int letter, int mode, const float* x, const float* y, double step);
// Applies operation code 1..62 (0: a pair not in the table, acts as HL).
void pcxope(int code, int value);
// The operation code of a pair of characters (upper-cased), 0 if none.
int pcfindop(char a, char b);
// Runs an operation sequence whose characters after "[" come from next()
// (false: no more); ends at a "]" where a pair would begin.
void pcsequence(const std::function<bool(char*)>& next);
// Runs the sequence of a "[" record (its text from "[").
void pcapplysequence(const std::string& seq);

}  // namespace keb
