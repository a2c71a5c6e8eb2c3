// The shared text in which the database queries compose a fatal error
// before raising it in the workset library's error list.
#pragma once

namespace keb {

inline constexpr int kDbErrorStringSize = 500;
extern char dbErrorString[kDbErrorStringSize];

// Composes the message (its one "%s" filled with arg, shortened so that the
// whole fits) followed by the suffix, and raises it with the fatal flag.
void dbRaiseFatal(const char* format, const char* arg, const char* suffix);

}  // namespace keb
