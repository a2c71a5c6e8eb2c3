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
float GetSrcCircleLatCSL();
float GetSrcCircleLonCSL();
float GetSrcCircleRadiusSL();

}  // namespace keb
