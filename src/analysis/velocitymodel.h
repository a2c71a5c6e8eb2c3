// The two velocity models of the stacking sub-process and the delays they
// give: VELOCITYMODEL, VELOCITYROSE and PHASE (module 12), the completion of
// a model from its points (`vmcalc`) and the delays of the files from
// model 1 (`vmdly`).
#pragma once

namespace keb {

// Calculates the values of model n (1 or 2) flagged for calculation from
// its points. Errors: 901 (model number or type), 5111 (a square that must
// be positive is not, or a divisor of zero: nothing more is stored), 5112
// (too few points; the two counts appended).
void vmcalc(int n, int* nerr);

// Sets Dlyvm of every file in memory from model 1. Errors: 5104 (files
// without a distance, their names appended; no delay changes), 5110 (model
// type), 5111 (a velocity of zero).
void vmdly(int* nerr);

// What the summing, listing and plotting commands do first: when model 1
// is on, vmcalc(1) and then vmdly.
void stackmodeldelays(int* nerr);

void xvelocitymode(int* nerr);
void xvelocityrose(int* nerr);
void xphase(int* nerr);

}  // namespace keb
