// FIR coefficient files and the store of the last one read, shared by FIR
// and DECIMATE.
//
// File format: line 1 an identification text (a symmetric filter when it
// begins "FIR-FILT", else antisymmetric); line 2 the design sampling
// interval and the number of coefficients n; then the coefficients, any
// number per line: for a symmetric filter the centre tap and the taps at
// offsets 1 .. n-1, for an antisymmetric one the taps at offsets 1 .. n (its
// centre is 0 and not stored).
#pragma once

namespace keb {

constexpr int MFIR = 255;  // coefficients at most

struct CmFir {
    int nfir;            // coefficients in cfir
    float cfir[MFIR];    // cfir[0] the centre tap, cfir[k] the taps at +-k
    float desdt;         // design sampling interval (kept, not used)
};
struct KmFir {
    char kidfir[81];     // identification text
};
extern CmFir cmfir;
extern KmFir kmfir;

// Reads the named file (the name ends at its first blank) into coeffs (at
// most maxcount values; more give warning 803 with the name, sent at once)
// and *count: n values for a symmetric file, n + 1 (a zero centre first) for
// an antisymmetric one. Errors: those of the open (108, 101), and 2011 with
// the name for a short or malformed file or a count below 1.
void rfir(const char* name, int namesize, int maxcount, float* coeffs, int* count, float* desdt,
          char* ident, int identsize, int* nerr);

}  // namespace keb
