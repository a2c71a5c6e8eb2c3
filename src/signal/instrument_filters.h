// Recursive filters that give a trace the response of a recording system:
// the Benioff seismograph (BENIOFF) and an eighth-order Butterworth low-pass
// as built by Khronhite (KHRONHITE). Each keeps its coefficients and the
// state of 4 channels between calls; channel 0 initialises all of them.
#pragma once

namespace keb {

// Channel 0: initialises with the sampling interval *sample (s). Channels
// 1 .. 4: filters *sample (tapered over the channel's first 85 samples,
// the tapered value written back) and returns the output.
double filtb(int channel, float* sample);

// Channel 0: initialises with the cutoff fc (Hz) and the sampling interval
// value (s). Channels 1 .. 4: filters value and returns the output rounded
// to single precision.
double filtk(int channel, double fc, double value);

}  // namespace keb
