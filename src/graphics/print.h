// Printing a KGF frame file: the converter kgftops makes PostScript of it,
// then the spooler lpr prints that.
#pragma once

namespace keb {

// Converts kgffile into a private temporary PostScript file and spools it
// (with "-P printer" when printer is not empty); the PostScript file is
// removed afterwards. A converter that fails or cannot be started skips the
// spooler and prints warning 2406 with the file's name; a spooler that
// fails prints warning 2407 with its exit status. Nothing is returned: the
// frame that was printed ends either way.
void printkgf(const char* kgffile, const char* printer);

}  // namespace keb
