// The CSS 2.8 flat-file reader. Not built yet: a CSS 2.8 set is recognised
// by the CSS 3.0 reader and handed here, and nothing is read.
#include "formats/cssflat.h"

namespace keb {

int cssRead2_8FlatFiles(const char*, const char*, int, char**, int, char**, int, char**, int, char**, int, char**, int,
                        char**, int, char**, int, char**, int, int, int, double) {
    return 0;
}

}  // namespace keb
