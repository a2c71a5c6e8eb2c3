// The X11 window devices: slot 3 draws into top-level windows of its own
// (up to ten, each a base window holding a title bar and a plot area) over
// its own connection to the server named by DISPLAY; slot 5 draws into the
// one plot window a graphical front end owns, over the front end's
// connection. Both read the crosshair cursor and draw images.
//
// The driver adapts to the screen's visual: on PseudoColor and GrayScale
// screens the device and image colours live in colour cells (a private map
// for image plots); on TrueColor, DirectColor and the static visuals pixels
// are computed from the visual, no cell is allocated and images are built
// at the screen's depth and byte order. X protocol errors never end the
// program: they are recorded and reported as one warning at the next
// synchronising entry; a lost connection ends the device.
#pragma once

#include "graphics/device.h"

namespace keb {

extern const GdDevice x11device;  // slot 3
extern const GdDevice guidevice;  // slot 5

// Image placement: the image's top-left corner in plot-area pixels and the
// colour bar's offsets from it; the viewport of the colour bar (writes the
// graphics environment's viewport).
void calc_loc3(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned w, unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double unused, int* nerr);
void cbar_window3(unsigned xoff, unsigned unused, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop,
                  int* nerr);
void calc_loc5(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned w, unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double unused, int* nerr);
void cbar_window5(unsigned xoff, unsigned unused, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop,
                  int* nerr);

// result = text followed by number in decimal, cut to size - 1 characters.
void make_label3(const char* text, int number, char* result, int size);

// Slot 3's X window ids of window w (0 when it does not exist), for tests
// and tools that look at the screen.
unsigned long x11basewindow(int w);
unsigned long x11plotwindow(int w);

}  // namespace keb
