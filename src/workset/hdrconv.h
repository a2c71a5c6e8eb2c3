// Header values and samples between trace memory and the records that
// stand for the workset's traces: the header mirror and a wfdisc row's
// sample record. A header divides into an event part (times, picks, event,
// user values, distances, responses, reference date) and a waveform part
// (sampling, extrema, station, orientation, ids, file type, station texts).
#pragma once

#include "datafile/header.h"
#include "workset/css_rows.h"

namespace keb {

// Header-part selectors.
inline constexpr int eventHeader = 1;
inline constexpr int wfHeader = -1;
inline constexpr int allHeader = 0;

// The header mirror: entry i is file i+1's header as last exchanged with
// the current workset.
constexpr int kMirrorEntries = 1000;
extern KEBheader globalKebHeader[kMirrorEntries];

// Copies the current header into rec (the parts the selector names). Bad
// enumerated values are reset first (warning 1365); with fileNumber above 0
// the corrected header is stored into that file.
void KebHeaderToDB(KEBheader* rec, int selector, int fileNumber);
// Copies rec into the current header (the event part only with the flag),
// recomputes the distances when LCALDA asks for them.
void DBheaderToKeb(const KEBheader* rec, int eventPart);
// Builds data file n (already counted) from rec and the samples; with
// newName the generated name joins the file list, with cut the cut window
// applies. A file whose header has an impossible DELTA is refused (1314).
// On failure *nerr is the error of the failing step and message 1402,
// naming the file with that error's text as its reason, is left started
// (not printed) for the caller. Samples without the arrays the header calls
// for fail with 1402, but with headerOnly give a file of the header alone
// (no data length), as READHDR makes. A caller that makes file after file
// may keep where the name list's text ends in *nameEnd (`lastcl`, found
// once): the new name is put there and *nameEnd follows the list.
void CSStoKEB(int n, const KEBheader* rec, const trace* samples, int newName, int cut, int* nerr,
              bool headerOnly = false, int* nameEnd = nullptr);
// Fills file n's data blocks from the samples and sets NPTS, the extrema
// and E.
void DBwfToKeb(int n, const trace* samples, int* nerr);

// The name a file built from the workset gets:
// station.channel.yyyydddhhmmss, "s%03d" and "c%03d" standing for an
// undefined station or channel.
std::string generatedFileName(int n);

}  // namespace keb
