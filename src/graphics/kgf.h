// The KGF device: every frame recorded as one binary file of 16-bit drawing
// items, named directory/prefix + frame number (three digits at least) +
// ".kgf". Numbers are big-endian. A file is a sequence of records: a 32-bit
// word count N, then N words holding 2N items (the first item of a word in
// its high half). An item of 0 or more starts a draw (x, y); a negative item
// is an operation followed by its operand count and operands:
//   -2 0            end of frame          -3 2 x y      move
//   -4 1 colour     colour index          -5 k+6 ...    hardware text
//   -6 2 w h        character size        -7 1 style    line style
//   -8 1 t          line thickness        -9 1 width    line width
//   -12 1 angle     text angle            -13 w h x y   RGB image, bytes in
//                                                       whole records
// A record holding an odd number of items ends with the item -1. The page
// is 32000 by 24000 units (view-space fraction x 32000).
#pragma once

#include <cstdint>

#include "graphics/device.h"

namespace keb {

constexpr int MKGFBUF = 5100;    // items the buffer holds
constexpr int MKGFFLUSH = 5000;  // more than this many held: write a record
constexpr int MKGFNAME = 129;

struct CmGd2 {
    int device_type;
    int buffer_index;      // next free item, 1-based
    long file_word_offset; // where the next record goes, in words
    int file_handle;       // open frame file (0 when none)
    int prefix_length;
    int directory_length;
    int saved_directory_length;
    int auto_number;       // the last NUMBER setting was below 1
    int frame_number;      // number of the next frame file
    float size_value;      // the value of SIZE FIXED or SIZE SCALED
    int thickness_pending; // the thickness item is still to be written
    int overwrite;         // every frame reuses the same number
    int16_t mfbuf[MKGFBUF + 1];  // items of the record being built
};
extern CmGd2 cmgd2;

struct KmGd2 {
    char device_name[9];
    char prefix[MKGFNAME];
    char directory[MKGFNAME];
    char size_mode[9];
    char saved_directory[MKGFNAME];
    char last_file_name[MKGFNAME];
};
extern KmGd2 kmgd2;

// The KGF device's record (slot 2).
extern const GdDevice kgfdevice;

// Settings of the kgf command; they take effect at the next frame and hold
// until they are changed: graphics begun again (after ENDDEVICES ALL) keeps
// them. kgfstartvalues gives every field its start value (INITIALIZE).
void kgfstartvalues();
void setkgfdir(const char* dir, int size);
void setkgfnumber(int number);
void setkgfprefix(const char* prefix);
void setkgfsize(const char* mode, double value);

// Begins and ends the KGF device for one printed frame when the user's
// KGF device is off; its frames go into a private temporary directory,
// removed when the program ends.
void beginKGFtemp(int* nerr);
void endKGFtemp(int* nerr);
// Name of the last KGF file opened (empty until one is).
const char* lastkgffile();

// Image placement and the colour bar's viewport for the KGF page.
void calc_loc2(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned w, unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double unused);
void cbar_window2(unsigned xoff, unsigned unused, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop);

}  // namespace keb
