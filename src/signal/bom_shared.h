// Helpers the binary-operation commands share (module 8's own files only).
#pragma once

namespace keb {

// "ILLEGAL OPTION:" on the current token and the correction step.
void bom_illegal_option();

// The file-name turn of an option loop: every remaining token becomes the
// new binary file list (which forgets the loaded operand). With no token
// left the list is emptied and the token is reported as an illegal option.
void bom_takelist();

// Operand paired with data file j: min(j, nbfl).
int bom_operand(int j);

// The reference date-time of the current header (NZYEAR .. NZMSEC).
void bom_reftime(int datetime[6]);
// When either of two reference times is undefined, both become one common
// zero base: the times of the two files are then taken as relative to the
// same origin.
void bom_commonbase(int a[6], int b[6]);

// datetime + seconds, to the nearest millisecond.
void bom_addseconds(const int* datetime, double seconds, int* result);

// a - b in seconds, in double precision.
double bom_secondsbetween(const int* a, const int* b);

}  // namespace keb
