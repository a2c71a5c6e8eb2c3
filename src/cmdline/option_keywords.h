// Option parsing: the keyword recognisers ("lk"). Each matches its keyword
// at the current token (the keyword rules of options.h; the "Exact" forms
// want it typed in full) and returns 0, consuming nothing, when it does not
// match. When it matches, the keyword is consumed and the value after it is
// read; the routine then returns 1 whether or not the value was good: a bad
// value is shown with the error display and the correction step, and the
// value is read again from the mended command; when the user gives up (or
// correction is off) error 1001 stays pending and ends the command's loop.
#pragma once

namespace keb {

// A text value (plain token, or the whole of a quoted form) of at most
// mchar characters; the empty text when the command ends there.
int lkchar(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);
int lkcharExact(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);
// The same for a name, refused whole when too long (lcname).
int lkname(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);
int lknameExact(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);

// A text quoted with an apostrophe or a double quote.
int lkquot(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);

int lkint(const char* keyword, int len, int* value);
int lkreal(const char* keyword, int len, float* value);

// A value within [minimum, maximum].
int lkirc(const char* keyword, int len, int minimum, int maximum, int* value);
int lkrrc(const char* keyword, int len, double minimum, double maximum, float* value);

// Two reals: the first within [minimum, maximum], the second within
// [first, maximum].
int lkrrcp(const char* keyword, int len, double minimum, double maximum, float* first, float* second);

// Between minimum and maximum integers (reals). lkra returns 0 when it gave
// up with an error pending.
int lkia(const char* keyword, int len, int minimum, int maximum, int* values, int* count);
int lkra(const char* keyword, int len, int minimum, int maximum, float* values, int* count);

// The keyword alone or followed by ON sets the flag, followed by OFF clears
// it; only ON or OFF is consumed.
int lklog(const char* keyword, int len, int* flag);

// One of two words after the keyword: flag 1 for the first, 0 for the
// second; neither is shown as an error and the flag stays.
int lklog2(const char* keyword, int len, const char* word1, int len1, const char* word2, int len2, int* flag);

// ON, OFF, or a text of up to fieldlen - 1 characters (which sets the flag).
int lklogc(const char* keyword, int len, int* flag, char* text, int fieldlen);

// ON, OFF, or an integer (a real), which sets the flag.
int lklogi(const char* keyword, int len, int* flag, int* value);
int lklogr(const char* keyword, int len, int* flag, float* value);

// ON (mode 1), OFF (mode 0) or between minimum and maximum reals (mode 2).
// Fewer reals than the minimum: the error display and the correction step,
// the mode unchanged and *nerr 1001 (a syntax error already shown).
int lklogra(const char* keyword, int len, int minimum, int maximum, int* mode, float* values, int* count,
            int* nerr);

// One word of a list of count entries of width bytes: its 1-based index.
int lklist(const char* keyword, int len, const char* list, int width, int count, int* index);

// One or more words of the list, "ALL" or "NONE": one flag per entry.
int lkentries(const char* keyword, int len, const char* list, int width, int count, int* flags);

// The rest of the command, cell after cell as 8-character blocks; every
// token is consumed.
int lkrest(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar);

// A time window (lcrtw) after the keyword.
int lkrtw(const char* keyword, int len, int* flag, char* refs, int refwidth, double* offsets);


}  // namespace keb
