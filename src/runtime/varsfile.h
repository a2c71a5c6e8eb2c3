// Vars files: one vars list word for word behind a two-word header, the id
// "VARS" and the version 1. Every word is big-endian on disk whatever the
// machine: descriptors and numeric values are converted entry by entry by
// their type; text and byte values and names are stored as they are.
#pragma once

namespace keb {

// Writes the list (which must be in memory: error 1203 otherwise) to a new
// file. The file name is the NUL-terminated text of `filename`, at most 128
// characters; one beginning with a blank means the list's own name.
void writevfile(const char* list, int listsize, const char* filename, int* nerr);

// Reads the file named by the list name without its "#" into a list of that
// name, replacing a list of that name (and its sub-lists) in memory. Every
// count read from the file is checked against the file before use: 114 for
// a file shorter than it says, 1208 for a file that is not a sound vars
// file. On any error the lists in memory are as they were.
void readvfile(const char* list, int listsize, int* node, int* nerr);

}  // namespace keb
