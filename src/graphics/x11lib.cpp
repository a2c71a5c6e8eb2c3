/*
 * Defines the X11 entry table shared by including files.
 */
#include "graphics/x11lib.h"

namespace keb {

// The versioned name needs no development symlink.
SystemLibrary<X11Entries> x11library{"libX11.so.6"};

}  // namespace keb
