// CSS 3.0 flat-file sets: the writer of a workset (one text file per
// non-empty table plus one .w sample file per trace) and the reader that
// loads such a set, or a CSS 2.8 one, into a workset.
#pragma once

#include <cstdio>
#include <string>

#include "workset/css_rows.h"

namespace keb {

// Writes the named workset as flat files B.affiliation ... B.kebdata for
// base name B; 1 when everything was written, 0 on refusal or failure
// (a base whose sample files' names would not fit the wfdisc's dir and
// dfile is refused before anything is written, error 916 naming the name
// as the current message).
// The workset becomes current, loses its orphan rows, and its wfdisc rows
// keep the dir, dfile, dattype and foff of the written sample files.
int WriteCSSflatFiles(const char* worksetName, const char* baseName);

// The table file name: B, ".", the table, with "./" before a relative B.
// Newly allocated; the caller releases it with tvFree.
char* MakeFileName(const char* baseName, const char* tableName);

// Presence of rows of one table in a tree: 1 or 0.
int HasAffiliationStructs(DBlist tree);
int HasArrivalStructs(DBlist tree);
int HasAssocStructs(DBlist tree);
int HasEventStructs(DBlist tree);
int HasGregionStructs(DBlist tree);
int HasInstrumentStructs(DBlist tree);
int HasOrigerrStructs(DBlist tree);
int HasOriginStructs(DBlist tree);
int HasRemarkStructs(DBlist tree);
int HasSensorStructs(DBlist tree);
int HasSiteStructs(DBlist tree);
int HasSitechanStructs(DBlist tree);
int HasStassocStructs(DBlist tree);
int HasWfdiscStructs(DBlist tree);
int HasWftagStructs(DBlist tree);
int HasKebdataStructs(DBlist tree);

// One line per row: 1 when written or skipped for null keys, 0 on a
// write error.
int WriteAffiliationRecord(DBelement element, FILE* stream);
int WriteArrivalRecord(DBelement element, FILE* stream);
int WriteAssocRecord(DBelement element, FILE* stream);
int WriteEventRecord(DBelement element, FILE* stream);
int WriteGregionRecord(DBelement element, FILE* stream);
int WriteInstrumentRecord(DBelement element, FILE* stream);
int WriteOrigerrRecord(DBelement element, FILE* stream);
int WriteOriginRecord(DBelement element, FILE* stream);
int WriteRemarkRecord(DBelement element, FILE* stream);
int WriteSensorRecord(DBelement element, FILE* stream);
int WriteSiteRecord(DBelement element, FILE* stream);
int WriteSitechanRecord(DBelement element, FILE* stream);
int WriteStassocRecord(DBelement element, FILE* stream);
int WriteWftagRecord(DBelement element, FILE* stream);
int WriteKebdataRecord(DBelement element, FILE* stream);
// Also writes the row's sample file, named from the base name, station
// and wfid (the name is taken as given; WriteCSSflatFiles makes names of
// one call unique).
int WriteWfdiscRecord(const char* baseName, DBelement element, FILE* stream);

// Field appenders: the value formatted, cut to the width, one blank.
void StrAppend(std::string& line, const char* format, int width, const char* value);
void DblAppend(std::string& line, const char* format, int width, double value);
void LngAppend(std::string& line, const char* format, int width, int value);

// Reads a CSS 3.0 (or, handed on, CSS 2.8) flat-file set into the named
// workset. The wfdisc name is cut in place at its last "." (the base name
// stays in the caller's text). Lists: stations, channels, band letters,
// instrument-code letters, orientation letters, arrival authors, data-file
// names, arrival phases, each with its count (null or 0 selects all).
// Returns the number of traces added.
int cssReadFlatFiles(char* wfdiscFile, const char* worksetName, int replace, int maxTraces, char** stations,
                     int nStations, char** channels, int nChannels, char** bands, int nBands, char** instCodes,
                     int nInstCodes, char** orients, int nOrients, char** authors, int nAuthors, char** files,
                     int nFiles, char** phases, int nPhases, int verbose, double maxPhysMemToUse, int* mergeFlag);

// 30 for a CSS 3.0 wfdisc file, 28 for CSS 2.8, 0 when undetermined.
int GetWfdiscVersion(const char* fileName);

// The CSS 2.8 reader, called by cssReadFlatFiles for a CSS 2.8 wfdisc file
// (baseName without the ".wfdisc"): wfdisc, origin and arrival rows into
// the workset (merge flag 0). Returns the number of traces added.
int cssRead2_8FlatFiles(const char* baseName, const char* worksetName, int replace, char** stations, int nStations,
                        char** channels, int nChannels, char** bands, int nBands, char** instCodes, int nInstCodes,
                        char** orients, int nOrients, char** authors, int nAuthors, char** files, int nFiles,
                        char** phases, int nPhases, int maxTraces, int verbose, double maxPhysMemToUse);

}  // namespace keb
