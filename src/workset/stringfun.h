// Text helpers of the workset library: joining, growing and upper-casing.
#pragma once

namespace keb {

// Joins the first text and every further one up to a null argument into a
// new malloc'ed text (the caller frees it); null when first is null.
char* stringcat(const char* first, ...);
// Appends addition to a malloc'ed text, growing it; returns its new
// address. A null text gives a new copy of addition; a null addition
// returns text unchanged.
char* strAllocCat(char* text, const char* addition);
// Upper-cases the text in place and returns it; null gives null.
char* Upstring(char* text);
// An upper-cased copy in a buffer that the next call overwrites; null gives null.
char* CpUpstring(const char* text);

}  // namespace keb
