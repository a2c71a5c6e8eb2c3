// The READ engine: turns a list of file names into data files in memory.
//
// It expands wildcards, probes the list before it disturbs memory, reads
// every header, resolves each file's read window (whole, or the cut window
// with the CUTERR policy), allocates all data blocks and then reads all
// samples. A file that fails is handled by the READERR BADFILE policy:
// FATAL ends the read with the file's error, WARNING prints the error as a
// warning and drops the file, IGNORE drops it silently.
//
// Also here: the cut-window resolvers (`defcut` for reading, `getatw` for
// the measurement and plot windows of other commands), the creation of an
// empty file in memory (`crkeb`) and the deletion of all files (`cleardfl`).
#pragma once
#include <string>
#include <vector>

namespace keb {

// Reads the files of the character list `list` (listlen bytes; `nnames`
// names as the option parser counted them) into memory. ldata false reads
// headers only; lmore true appends to the files in memory, false replaces
// them once a file of the list has proved readable; lvdf reads VDF files,
// otherwise `ftype` chooses the form (KEB binary, alphanumeric, XDR,
// SEG-Y; the alphanumeric and SEG-Y files are read whole, and a failing one
// turns the BADFILE policy to WARNING). `dir` is the read directory for
// names without one. Errors: 1301 when no file is in memory at the end
// (message started, not printed), the error of a failing file under
// BADFILE FATAL (the files of this read are then released again), 301 when
// the data blocks cannot be had (the read is undone).
void readfl(int ldata, int lmore, int lvdf, const char* dir, int dirlen, const char* list,
            int listlen, int nnames, int* nerr);

// True when at least one name of the character list opens (with lheader,
// also has a readable header; lxdr: the names are XDR files). Names are
// joined to `dir` when it is not blank. Nothing is written to any file and
// nothing is printed. On success without lmore every file in memory is
// deleted first (cleardfl).
int lfilesok(const char* list, int listlen, int nnames, const char* dir, int dirlen, int lmore,
             int lheader, int lxdr, int* nerr);

// Sets file n's read window, component count and kept length from the
// current header (which holds file n's header); with lcutnow the cut
// window applies, except to spectral and unevenly spaced files (warnings
// 1321 and 1356; read whole).
void defmem(int n, int lcutnow, int* nerr);

// Applies a cut window (start and stop reference names of 9 bytes, two
// offsets) to the current header of file n: sets the read window and, when
// the window is kept, B, NPTS and E of the current header.
void defcut(const char kcut[2][9], const float ocut[2], int n, int* nerr);

// Resolves a time window against the current header: the reference names
// at `kref` and `kref + kstride`, the offsets ofs[0] and ofs[1]. Gives the
// start and stop times, the first sample's offset from B (0 = first
// sample) and the length in samples. Errors 1313, 1322, 1323.
void getatw(const char* kref, int kstride, const float ofs[2], float* tmin, float* tmax,
            int* nofset, int* nlnwin, int* nerr);

// Creates file n in memory: a header block and ncomp zero-filled data
// blocks of nlen floats, and a fresh header (NPTS nlen, LEVEN true exactly
// for one component) stored in the block. The file count, name list and
// data-set index are the caller's.
void crkeb(int n, int ncomp, int nlen, int* ndxh, int* ndx1, int* ndx2, int* nerr);

// Deletes every data file in memory: blocks released, tables cleared, the
// name list blanked, the file count 0, the current file forgotten.
void cleardfl(int* nerr);

// Deletes every data file in memory: each file's header and data blocks
// released and its entries cleared (slots, length, components, read
// window, data set), the file count 0; with lnames also their names from
// the name list.
void freedfl(int lnames, int* nerr);

// Deletes file n (1 .. ndfl) from memory: its blocks released, its name
// removed from the name list, the entries of the files after it moved down
// by one, the file count one less.
void dropfile(int n);

// Prints a list of file names as one output message, a name in the same
// directory as the one shown before it as "..." and its file part. With
// `straight` the message goes to standard output only, else to every sink.
void echonames(const std::vector<std::string>& names, bool straight);

// The items of a character list of `size` bytes.
std::vector<std::string> listitems(const char* list, int size);

}  // namespace keb
