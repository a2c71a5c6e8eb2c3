// The KEB binary data file: a 158-word header followed by one or two
// components of NPTS 32-bit floats. Every word on disk is big-endian
// (floats IEEE 754 single precision, integers two's complement); the
// header's text part is 192 bytes of blank-padded fields without
// terminators (KSTNM 8, KEVNM 16, then 21 fields of 8).
//
// In memory a file's header block holds the 110 numeric words as on disk
// and the text in 24 slots of 9 bytes (8 characters and a NUL; KEVNM spans
// slots 2 and 3). Headers are read and written in one transfer, each
// component in one transfer, and samples are converted in bulk.
#pragma once
#include <cstddef>
#include <string>

namespace keb {

constexpr int KEBHDRWORDS = 158;          // words of the header on disk
constexpr int KEBHDRBYTES = 4 * KEBHDRWORDS;
constexpr int KEBCHDRBYTES = 192;         // bytes of its text part

// Reverses the byte order of n 4-byte words in place: converts between
// the file's order and the machine's, both ways (nothing on a big-endian
// machine).
void swapwords(void* words, size_t n);
// The same from one array into another (they must not overlap).
void swapcopy(void* to, const void* from, size_t n);

// Between a header block in memory (164 words) and the 632 bytes of the
// header on disk: the numeric words converted to or from the file's byte
// order, the text part with map_chdr_in / map_chdr_out.
void map_hdr_in(float* block, const unsigned char* disk);
void map_hdr_out(const float* block, unsigned char* disk);
// Between the 216-byte text block and the 192-byte text part: 8 characters
// per field and a NUL after them in memory; the event name travels whole
// through getkevnm/putkevnm.
void map_chdr_in(char* textblock, const char* textpart);
void map_chdr_out(const char* textblock, char* textpart);

// The number of components a file with the current header has: time
// series, x-y and other files one when LEVEN is true and two when it is
// false, 3-D files one, spectra two.
int hdrcomponents();

// Reads the header of the open KEB binary file `*handle` (opened under
// `name`) into file n's header block (its slot already in ndxhdr), upgrades
// an older header version (rewriting the header on disk when the file can
// be written, and warning 1318 about it), checks that the file holds the
// samples its header announces, completes the header (distance and
// azimuths, station rename, two-digit years, E) and leaves it as the
// current header, stored in the block. The file may be reopened under a
// new handle. Errors: 114 (short header), 1318 (version), 1320 (the file
// does not hold what its header says), 115, and those of putfil.
void rdhdr(int n, int* handle, const char* name, int* nerr);
// The same check without any effect on the file or the terminal: an older
// header is upgraded in memory only and no warning is printed. For probes
// that only ask whether a file is readable.
void rdhdrprobe(int n, int handle, const char* name, int* nerr);

// Upgrades the current header from its version (NVHDR below 6) to 6;
// error 106 (printed at once) for a version it does not know.
void updhdr(int* nerr);

// The station name that replaces `oldname` (its first 4 characters looked
// up in the station-rename table), or `oldname` itself, into `newname` as
// len - 1 characters, blank-padded, NUL last. The two may be the same field.
void newstn(const char* oldname, char* newname, int len);

// Reads the samples of the open file `handle` through file n's read window
// into its data blocks, then completes the current header (NPTS, DEPMIN,
// DEPMAX, DEPMEN, B and E) and stores it. Error 114 on a short read.
void rddta(int n, int handle, int* nerr);

// Reads one KEB binary file into file number n on its own: a header block,
// with `ldata` the data blocks and samples through the read window (an
// active cut applies), with `lname` the name appended to the name list.
// An evenly spaced file whose DELTA breaks the rule for intervals
// (deltafits) is refused (1314, naming the file and the value).
// Returns the data length and the slots (0 for what was not read). Blocks
// taken stay recorded in the tables also on failure. Without `rewrite` an
// older header is upgraded in memory only, as rdhdrprobe does, and the
// file on disk is never written.
void rdkeb(int n, const char* name, int namelen, int lname, int ldata, int* nlen, int* ndxh,
           int* ndx1, int* ndx2, int* nerr, bool rewrite = true);

// Writes file n from its header block (not the current header) and, with
// `ldata`, its data blocks to a new file of that name; without `ldata` only
// the header of the existing file is replaced. Error 115 on a failed write.
void wrkeb(int n, const char* name, int namelen, int ldata, int* nerr);

}  // namespace keb
