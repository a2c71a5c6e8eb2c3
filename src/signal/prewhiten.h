// Prewhitening by a prediction-error filter, and the small routines that
// go with it: zero fill and the appending of a delimited token to a
// fixed-length error text.
#pragma once

namespace keb {

// a[0 .. n-1] = 0.
void zero(float* a, int n);

// Appends the content of the delimited token (its first character is the
// delimiter; the content runs to the delimiter's next occurrence) to the
// text field of len bytes (len - 1 characters and the terminator), right
// after its last non-blank character, cut at the field's end. A blank
// text, an empty content or a missing closing delimiter leaves the text
// as it is.
void append(char* text, int len, const char* token, int toklen);

// Prewhitens x[0 .. n-1] in place with the prediction-error filter of the
// given order (1 .. 12) designed from its autocorrelation; a[0 .. order]
// receives the filter (a[0] = 1). errtext (errlen bytes) is left blank or
// carries the error; an order outside 1 .. 12 leaves x as it is. When the
// prewhitening FILTERDESIGN flag is on and name is not empty, the filter's
// response is written under that name; a file that cannot be written
// leaves its error (916, 101, 115, 301) as the current message. Callers
// check the name first with fdnamefits.
void prewit(float* x, int n, int order, float* a, const char* name, char* errtext, int errlen);

// The prewhitening FILTERDESIGN flag is kept by instrument correction; it
// fills this entry at start-up. Without it the flag reads as off.
struct PrewhitenHooks {
    bool (*filterdesign)() = nullptr;
    // Sets or clears the flag (WHITEN FILTERDESIGN); nothing without it.
    void (*setfilterdesign)(bool on) = nullptr;
};
extern PrewhitenHooks prewhitenhooks;

}  // namespace keb
