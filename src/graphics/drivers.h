// The built-in device records of the five slots.
#pragma once

#include "graphics/device.h"
#include "graphics/kgf.h"

namespace keb {

// Slot 1: a placeholder whose entries all return at once.
extern const GdDevice placeholderdevice;
// Slot 2: the KGF graphics file (kgf.h).
// Slot 3: the X11 window (x11.h); it serves paged text (the terminal's page).
extern const GdDevice x11device;
// Slot 4: the null device: every entry returns at once.
extern const GdDevice nulldevice;
// Slot 5: X11 into windows a front end owns (x11.h); nothing turns it on.
extern const GdDevice guidevice;

// The terminal page: the rows of the terminal on standard input, 20 when
// they cannot be read.
void terminalpage(int* nlines, char* kfill, int kfill_s);

}  // namespace keb
