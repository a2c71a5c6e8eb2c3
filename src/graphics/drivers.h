// The built-in device records of the five slots, and the KGF device's
// temporary printing form.
#pragma once

#include "graphics/device.h"

namespace keb {

// Slot 1: a placeholder whose entries all return at once.
extern const GdDevice placeholderdevice;
// Slot 2: the KGF graphics file. Until its file writer is built the record
// has the KGF device's name, type, page ratio 0.75 and properties, and
// writes no file.
extern const GdDevice kgfdevice;
// Slot 3: the X11 window. Until its X11 drawing is built the record has
// the window device's name, type and properties, keeps track of which
// windows exist, and serves paged text (the terminal's page).
extern const GdDevice x11device;
// Slot 4: the null device: every entry returns at once.
extern const GdDevice nulldevice;
// Slot 5: X11 into windows a front end owns; nothing turns it on.
extern const GdDevice guidevice;

// Begins and ends the KGF device for one printed frame when the user's
// KGF device is off.
void beginKGFtemp(int* nerr);
void endKGFtemp(int* nerr);
// Name of the last KGF file written (empty until one is written).
const char* lastkgffile();

// The terminal page: the rows of the terminal on standard input, 20 when
// they cannot be read.
void terminalpage(int* nlines, char* kfill, int kfill_s);

}  // namespace keb
