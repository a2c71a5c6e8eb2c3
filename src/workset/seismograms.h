// Loading of a wfdisc row's samples from its sample file, in every CSS 3.0
// datatype the library knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "workset/css_rows.h"

namespace keb {

// Reads the row's samples into its sample record; 1 on success, 0 after a
// message on standard output. With both paths null the file is the row's
// dir and dfile (cropped and prepended as the path settings say), and its
// path is written on success when the echo is on.
int dblGetSeismograms(DBelement element, const char* path, const char* path2);

// Whether dblGetSeismograms writes the path of each file it read from a
// built path (on at start). A reader with a VERBOSE option turns it off
// for a quiet read and on again afterwards.
void dblSetSeismogramEcho(bool on);

// The database-selection settings that path building uses: the prefix to
// crop from dir and the directory to put before it. The selection module
// registers its routines at start-up; until then both are empty.
using PathSettingText = const char* (*)();
void dblSetPathSettings(PathSettingText cropFromPath, PathSettingText prependToPath);

// Path steps, each rewriting its text in place. CropPath and PrependToPath
// return 0 when the result would not fit in size bytes (the text is then
// unchanged); CropPath raises the fatal library error on a mismatch.
int CropPath(char* dir, std::size_t size, const char* prefix);
int PrependToPath(char* dir, std::size_t size, const char* prepend);
void StripDuplicateSeparators(char* path);

// Reads n big-endian 32-bit words from the file's position into `to`, in
// the machine's order: one pass over `to`, whose pages are taken in one go.
// False when the file ends first.
bool dblReadBigEndianWords(FILE* f, void* to, std::size_t n);

// The gain-ranged conversion of g2 values.
void g2tofloat(const unsigned char* input, float* output, int count);
// The half-word byte exchange of f4 values, in place.
void vaxSwapF4(float* values, int count);

}  // namespace keb
