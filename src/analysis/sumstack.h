// Summing and writing the stack: SUMSTACK and WRITESTACK (module 12), and
// the pieces the stack plots share with them.
#pragma once

namespace keb {

// The total shift of file i in seconds: its static delay in seconds, its
// static delay in points times the stack's sampling interval and its
// velocity-model delay, summed in double.
double stackshift(int i);

// Adds count samples of y, each times w, into sum: sum[k] += w * y[k],
// every product rounded to single precision before it is added.
void stackaccumulate(float* sum, const float* y, int count, float w);

// The number of samples of the stack over the time window (as
// `windowsamples` counts them); 0
// when the sampling interval is not above 0 or the length is out of reach.
int stacklength();

// Forms the sum of the files in memory over the time window into the
// stacking block's sum (ndxsum, nlnsum), without plotting it. Errors: 5103
// (no time window), 1301 (no files), 5114 (weights summing to 0 with
// normalisation on), 5115 (no sampling interval of the stack), block
// memory, the model delays, getfil.
void formstack(int* nerr);

// The time of the first sample and the sampling interval of the sum held:
// the time window's start and the stack's interval when SUMSTACK formed it,
// which a later TIMEWINDOW or a stack of another interval do not change.
double stacksumbegin();
float stacksumdelta();

void xsumstack(int* nerr);
void xwritestack(int* nerr);

}  // namespace keb
