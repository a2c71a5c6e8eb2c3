// The SELECT over the search-link table (one row per waveform and event,
// with distance and azimuths already computed) that one parsed selection
// asks for, and the trims it leaves to the executor.
#pragma once

namespace keb {

// The statement text, newly allocated with malloc (the caller frees it).
// An option error raises the fatal library error and does not return.
char* dbBuildSearchlink();

// 0 source polygon, 1 station polygon, 2 source circle; 3 always answers 3.
int dbRestrictionAppliedSL(int code);
double GetSrcCircleLatCSL();
double GetSrcCircleLonCSL();
double GetSrcCircleRadiusSL();

// Limits for the library's search-link restrictions (zero, or empty, unless
// set); the search-link run itself does not use them.
double dbGetMinBazSL();
double dbGetMaxBazSL();
double dbGetMinDepSL();
double dbGetMaxDepSL();
double dbMinDistSL();
double dbMaxDistSL();
const char* dbDistanceTypesSL();

// Stores the two values of the option at `index` (INSTDEPTH) as the depth
// limits; needs exactly 2 values and exactly one STANAME value, else raises
// the fatal option error.
void SetEdepthLimits(int index);

}  // namespace keb
