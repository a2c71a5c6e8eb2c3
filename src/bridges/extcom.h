// External commands loaded from user libraries (module 100): binding entry
// points (`zload`), running them on copies of the files in memory
// (`zexecute`), and taking back the files they return (`updatedfl`).
#pragma once
#include <cstddef>
#include <cstdint>

#include "datafile/header.h"

namespace keb {

// The record an external command receives and hands back: the files as
// header records and sample arrays (xdata null for one-component files).
// Every array and record comes from the system allocator, so that the entry
// point may release and replace any of them with free and malloc.
struct ext_files {
    int32_t nfiles;
    KEBheader** hdrs;
    float** ydata;
    float** xdata;
};

// An entry point: word count, words of the processed line, the record and
// the update code (0 keep memory, 2 replace every file, others append).
// Returns 0 on success, else a message number.
using ExtCommand = int (*)(int argc, char** argv, ext_files* files, int* update);

constexpr int MEXTCOM = 50;  // entry points that can be bound in a run

// The bound entry points: their count (set to 0 once at start-up, never
// reset) and slots 1 to 50, filled in order and never changed.
struct CmExtcom {
    int nfiles;                   // entry points bound so far
    ExtCommand extfuncs[MEXTCOM];
};
extern CmExtcom cmextcom;

// Binds the entry point named by the first word of name (blank-padded, at
// most 128 characters, case as written), searching the libraries of
// KEBSOLIST in order ("libkeb.so" when it is unset). *slot is the slot
// bound (1 .. 50), or -1 with error 1028 when no library holds the symbol;
// error 1027 with *slot unchanged when 50 are bound already. Libraries are
// bound with every reference resolved at once: one that needs a symbol the
// program does not export is passed over (warning 1030 names each such
// library with the symbol it lacks), and the entry point is bound from the
// first library that holds it and resolves. A definition the loader finds
// in the program's own objects (the C library among them), which a look-up
// in a library reaches through what it depends on, is not the library's. When none does and a library
// passed over holds it, the error is 1029 naming that library and the
// symbol it lacks.
void zload(const char* name, int* slot, int* nerr);

// Module-100 dispatcher: runs the entry point of the slot on copies of the
// files in memory and the words of the processed line, and takes what it
// returns into memory and the workset.
void zexecute(int slot, int* nerr);

// Splits text in place at blanks, tabs and newlines: *words (allocated with
// malloc, null when there is no word) points at each word inside text.
// Error 301 when the array cannot be had.
void tokenize(char*** words, int* count, char* text, int* nerr);

// The bytes a block of an ext_files record can be read for, in *bytes: the
// size a block of the workset library was recorded with; for a block KEB
// put in the record, the size it asked for and as far as the entry point
// wrote past it; for one a command library allocated or reallocated
// itself, the size it asked for (never the allocator's rounding, whatever
// the build); 0 for an address in a loaded object's static data. False
// (and 0) for any other block, whose length KEB cannot know.
bool extblockbytes(const void* block, std::size_t* bytes);
// Releases a block of an ext_files record unless it is KEB's own (a block
// of the workset library, static data), which stays its holder's.
void extrelease(void* block);
// The data components a header of a record calls for, as READ takes the
// file: two for a spectrum (IRLIM, IAMPH) and for an unevenly spaced file
// (but 3-D data), else one.
int extcomponents(KEBheader* header);

// Adds the files an external command returned (mode 2 first deletes every
// file in memory; other modes append), named EXTERN00, EXTERN01 ... by
// their position in the record. The record is checked whole first: a file
// without its arrays or with NPTS below 0 is error 1320, an evenly spaced
// file whose DELTA breaks the rule for intervals (deltafits) error 1314,
// and more than 1000 files in all is error 6010; each leaves memory
// unchanged.
void updatedfl(int mode, const ext_files* files, int* nerr);

}  // namespace keb
