// What the multi-file plot commands (PLOT1, PLOT2, PLOTDY, PLOTXY, PLOTPM)
// share: the PRINT option and its printer name, the list of files named by
// number or by name, time offsets between reference times, the legend that
// names each curve, and the prompt between frames.
#pragma once

#include <string>
#include <vector>

namespace keb {

// The PRINT option of a command: PRINT, then optionally a printer name as
// the next token that no other option of the command takes.
struct PrintRequest {
    int print = 0;         // print the frames
    bool pending = false;  // the next token not taken by an option names the printer
    std::string printer;   // empty: the spooler's default printer
};

// "PRINT#$" at the current token. With a frame open: warning 2403, no
// printing, and a printer name that follows is read and dropped.
bool lkprint(PrintRequest* request);
// lkprint for the image commands: printing only when the KGF device is the
// one device on (else warning 2404 and no printing).
bool lkkgfprint(PrintRequest* request);
// The printer name (at most 128 characters) when one is pending.
bool lcprinter(PrintRequest* request);
// Puts the printer name into the graphics environment; called before each
// frame begun with the print request (ending a frame clears it).
void setprinter(const PrintRequest& request);

// The value of a PERPLOT option: ON, OFF or a count of at least 1 (which
// also turns the switch on). A smaller count is refused with the allowed
// range and the correction step, the settings unchanged.
void lcperplot(int* flag, int* count);

// A file number from 1 to the number of files in memory, or any other word
// as a file name looked up in the data-file name list; the file's number is
// appended to files. A name not in memory sets error 5106 with the name
// (the caller ends the command). False when no token is left.
bool lcfile(std::vector<int>* files, int* nerr);

// The reference date-time of the current header (NZYEAR .. NZMSEC); true
// when none of its six fields is undefined.
bool refdatetime(int datetime[6]);
// Seconds from the reference date-time ref to that of the current header;
// 0 when either is undefined or they lie more than two days apart.
double refoffset(const int ref[6], bool refusable);
// The stored x values of an unevenly spaced file moved by a time offset,
// so that its curve lies on the same time axis as its window and its pick
// marks: xs itself when the offset is 0, else a copy in `shifted`.
const float* shiftedx(const float* xs, int n, double offset, std::vector<float>* shifted);

// The legend entry of file n (made current): the first FILEID LIST field
// as FILEID formats it ("Undefined" when it cannot be formed) when the
// FILEID type is LIST, otherwise the file's name, with " - n" when
// withnumber.
std::string legendentry(int n, bool withnumber);

// The legend's place: the FILEID text size, the first entry's alignment
// point (x, y) by the FILEID location inside the plot frame, with room
// keywidth left of the entries for the line and symbol keys.
struct Legend {
    float x = 0.0f, y = 0.0f;
    float h = 0.0f, w = 0.0f;  // text height and character width
    float keywidth = 0.0f;
    // Lines a third of the text height apart, so that the descenders of
    // one name (g, p, q, y) keep clear of the name below.
    float step() const { return 1.3f * h; }
};
// Sets the text size and fidinset; entries: the number of legend lines;
// wmax: the widest entry.
Legend legendlayout(int entries, float wmax, float keywidth);
// Width of a text at the current text size.
float textwidth(const std::string& s);
// Draws one entry at (x, y) with the key of the curve that follows (the
// current line style when the line-style increment is on, the current
// symbol when symbols are on), in the current data colour when the colour
// increment is on; then y moves down one line.
void legendline(Legend* legend, const std::string& entry);

// One frame of curves over the fixed windows of the graphics environment:
// text type and font, solid thin lines in the skeleton colour, a frame
// begun (with the print request) when the plot begins its own, and the
// plot mapped onto the windows. The automatic-frame switch is then off.
void beginoverlay(const PrintRequest& request, int* nerr);
// The frame, axes and labels; the frame ended when autoframe (the switch
// at the command's start) says the plot began it.
void endoverlay(int autoframe, int* nerr);

// Whether to prompt between frames: WAIT is on and a window device is on
// at a terminal.
bool waitbetweenframes();

// The checks before a plot of time series (files in memory, none of them
// spectral: the message then points to PLOTSP) and the default device
// begun. False with the error in nerr.
bool timeplotready(int* nerr);
// The prompt between frames: "K" ends the command, "G" stops further
// prompts (waiting becomes false); true when the command is to end.
bool waitprompt(bool* waiting);

}  // namespace keb
