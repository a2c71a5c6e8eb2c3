// Helpers of the bridge between trace memory and the current workset:
// emptying trace memory, unique station and channel names for the current
// header, and the waveform-id list of one mirroring pass.
#pragma once

namespace keb {

// Frees every data file in memory (with deleteNames also their names) and
// returns the former file count; the count becomes 0. A block that cannot
// be released is reported with the file number and the deletion goes on;
// the first such error is returned in nerr.
int kviDeleteAllKebFiles(int* nerr, int deleteNames);

// Gives an undefined KSTNM or KCMPNM of the current header a name unique
// in the current workset; nonzero when it changed either.
int uniqueStaAndChan();

// 1 when no entry 0 .. n of the list equals key, else 0.
int Unique(const int* list, int n, int key);
// 1 + the largest of entries 0 .. n; 0 when all are negative.
int next_wfid(const int* list, int n);

}  // namespace keb
