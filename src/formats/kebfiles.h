// Binary KEB data files read and written by the workset library itself,
// without trace memory: files loaded straight into a workset, one file
// read with a cut window, and a waveform row written as a file. No command
// calls these; they are part of the library interface that the program
// offers to the command libraries it loads, which reach them by their C
// names through the entry points of formats/cinterface.cpp.
#pragma once

#include <cstdarg>
#include <string>

#include "datafile/header.h"
#include "workset/css_rows.h"
#include "workset/kebtypes.h"

namespace keb {

// Option codes of kebInput, each followed by its value: PREPICK and
// POSTPICK a double (seconds; the absolute value counts), CUTPOINT a pick
// name (text). The list ends with the code 0. The window is a CUT's: from
// the pick's time minus PREPICK to its time plus POSTPICK, or without a
// cut point from PREPICK to POSTPICK as times on the file's clock (CUT's
// plain numbers); an end not given is the file's own (B, E).
enum KebInputOption { PREPICK = 1, POSTPICK = 2, CUTPOINT = 3 };

// Loads every existing file the file-name pattern names (in name order)
// into the named workset; with headersOnly no samples. Returns the number
// of files loaded.
int kebLoadDataFromFiles(const char* pattern, int headersOnly, const char* worksetName, int trust);

// Reads one binary KEB file as READ reads it, with READ's own reader
// (datafile/kebfile's rdkeb, into the entry after the files in memory,
// which comes back as it was, as do the current header, the current file,
// the cut settings and the name list): every kind READ reads, with its
// header checks and completions (E, distance and azimuths, an older
// version upgraded in memory only), its components (the second of a
// spectrum and of an unevenly spaced file in xarray) and, with options,
// CUT's window rule, warnings and CUTERR policy. The header goes into
// *header with its texts as ReadKEBheader gives them (IDEP undefined
// becomes 5), the samples of the window into a new record. The record and
// its arrays come from malloc and are not tracked, so the caller may
// release them with free or tvFree alike. Null when the file cannot be
// read or the window is empty, with the reason on the library's error
// list ("Error opening KEB file: ", "Invalid KEB file: " or "No window of
// KEB file: ", the name and the system's reason or KEB's message).
kebKEBdata* kebInput(const char* fileName, KEBheader* header, ...);
// The same with the option list taken from `options`.
kebKEBdata* kebInputList(const char* fileName, KEBheader* header, va_list options);

// Writes the wfdisc row W of the tree as a KEB file named as
// kebMakeCompleteName says; 1 when written, else 0 (text on the library
// error list). A row without samples writes nothing, and so does a
// directory given that cannot take the file (missing, no folder, not to be
// entered): the file never goes to the working folder instead.
int kebWriteKebFile(DBlist tree, DBelement wfdisc, const char* directory, const char* fileName);

// The steps of the reader. ReadKEBheader opens the file and keeps it open
// for ReadKEBdata; kebInput closes it. HeaderOK takes NVHDR 1 to 6 and
// IFTYPE 0 to 5 or 51 (3-D); ReadKEBdata reads the components READ takes;
// getPickTime gives A, T0 ... T9 (whether or not KTn names them) or O as
// CUT takes them, -12345 for any other name.
int ReadKEBheader(const char* fileName, KEBheader* header);
void CopyStrings(KEBheader* header, const char* textPart);
int HeaderOK(KEBheader* header);
kebKEBdata* ReadKEBdata(const KEBheader* header, int first, int last);
float getPickTime(const KEBheader* header, const char* name);

// The path of a written file: the directory (when given and searchable,
// else ".", one trailing "/" removed), "/", and the file name (when given,
// else kebMakeFileName). Empty when a name made from the row would begin
// with ".".
std::string kebMakeCompleteName(DBelement wfdisc, const char* directory, const char* fileName,
                                const char* station, const char* channel);
// STA.CHAN.YYMMDDhhmmss.sss.KEB from the row's start time, the station and
// channel left out when undefined; "/" and control characters become "_".
std::string kebMakeFileName(DBelement wfdisc, const char* station, const char* channel);
// 1 when the directory exists and may be searched.
int dirOK(const char* directory);
// The 192-byte text part of the file: each field blank-padded to its width.
void FillCharHeader(const KEBheader* header, char* textPart);

// Wftag lookups: the first row (in row order) with that wfid; with that wfid
// and exactly that tag name; with the tag name "arid" and that arid.
DBelement FindWftag(DBlist tree, int wfid);
DBelement FindWftagByWfidAndTagname(DBlist tree, int wfid, const char* tagname);
DBelement findArrivalWftag(DBlist tree, int arid);

}  // namespace keb
