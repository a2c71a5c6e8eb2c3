// The header-editing commands of the data-file module: CHNHDR changes
// named fields of all or some files, COPYHDR copies named fields from one
// file to every file, HEADERWINDOW does nothing.
#pragma once

namespace keb {

// CHNHDR [FILE n ...] item ...: an item is a field and a value, a field and
// UNDEF, a float field, GMT and up to six integers, or ALLT and an offset.
// Every change is collected first and applied only when all parsed.
void xch(int* nerr);

// COPYHDR [FROM name|n] field ...
void xcopyhdr(int* nerr);

// HEADERWINDOW: prints that it is not functioning.
void xHeaderWindow(int* nerr);

// Warning 1388 when float field number `field` (B 6, O 8, A 9, T0 .. T9 11
// .. 20) is the file's zero-time reference `izt`.
void iztypeMessage(int field, int izt);

// The fields of the current header that must stay true to the samples its
// file holds, as they were before a change of the header.
struct HeaderFit {
    int iftype, leven, npts;
    float delta;
};
HeaderFit headerfit();

// After a change of file n's header (current): a kind of file (IFTYPE) or
// a spacing (LEVEN) that calls for another number of components than the
// file holds, an NPTS other than its length, or an impossible DELTA of an
// evenly spaced file goes back to what it was, with a warning naming the
// field and the file (1391, 1314); the other changes stay.
void keepfit(int n, const HeaderFit& before);

}  // namespace keb
