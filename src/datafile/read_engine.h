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
#include <memory>
#include <string>
#include <vector>

#include "datafile/header.h"

namespace keb {

// The files in memory while a reading command brings in new ones. Without
// `more` they are taken out of the tables (their blocks kept), so that the
// command fills the tables from file 1; with `more` they stay in place and
// the new files follow them. The current file and the current header are
// kept as well. `settle` ends the read: once at least one new file is in
// memory the new files stay and the old ones taken out are released;
// when none is, the old files come back exactly as they were (with
// `deleteold` they are released instead, as READERR MEMORY DELETE asks).
// Files held and never settled come back when the object goes.
// A data file's entry in trace memory's tables: its blocks and read window.
struct FileEntry {
    int hdr = 0, dta1 = 0, dta2 = 0, lndta = 0, comp = 0, dsndx = 0;
    int nstart = 0, nstop = 0, nfillb = 0, nfille = 0, ntotal = 0, nxvdf = 0;
};
// Takes file n's entry out of the tables (left empty), its blocks kept.
FileEntry takefileentry(int n);
// Makes the entry file n's.
void putfileentry(int n, const FileEntry& e);
// Releases the blocks of an entry taken out of the tables.
void releasefileentry(const FileEntry& e);

class HeldFiles {
public:
    explicit HeldFiles(bool more);
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    // The number of files before the first new one.
    int base() const;
    // True when memory changed (new files kept, or old ones deleted).
    bool settle(bool deleteold);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// True when the last readfl left memory as it was before it: it read no
// file, and the files in memory, the current file and header were kept.
bool readkeptmemory();

// Error 1301 (no data file read) with the reasons on the lines after it,
// as many as the message holds: the texts of the files that were not read
// and whose failure was not printed already.
void nofilesread(const std::vector<std::string>& reasons, int* nerr);

// The text of the current message, its lines joined by blanks (without
// type and number), for a reason told later.
std::string messagetext();

// The one rule for a sampling interval DELTA of an evenly spaced file is
// `deltafits` of datafile/header.h (where the user library's writers reach
// it too).
// Refuses an evenly spaced file whose DELTA in the current header breaks
// that rule (3-D files, whose DELTA means nothing, pass): error 1314
// naming the file and the value.
bool deltaok(const std::string& name, int* nerr);
// The same test of a sampling interval `dt` a reader is about to take or a
// command is about to give a file.
bool intervalok(const std::string& name, double dt, int* nerr);

// Reads the files of the character list `list` (listlen bytes; `nnames`
// names as the option parser counted them) into memory. ldata false reads
// headers only; lmore true appends to the files in memory, false replaces
// them once a file of the list has proved readable; lvdf reads VDF files,
// otherwise `ftype` chooses the form (KEB binary, alphanumeric, XDR,
// SEG-Y; the alphanumeric and SEG-Y files are read whole, and a failing one
// turns the BADFILE policy to WARNING). `dir` is the read directory for
// names without one. The files in memory are replaced only once a file of
// the list has been read: a read that reads none leaves memory, the
// current file and header as they were (READERR MEMORY DELETE: deleted).
// Errors: 1301 when no file of the list was read (message started, not
// printed, with the reasons not printed already), the error of a failing
// file under BADFILE FATAL, 301 when the data blocks cannot be had; in
// both the read is undone.
void readfl(int ldata, int lmore, int lvdf, const char* dir, int dirlen, const char* list,
            int listlen, int nnames, int* nerr);

// The most files a read may leave in memory (0: as many as memory holds),
// and the error that refuses a read that would leave more: such a read is
// undone whole, memory as it was. A command that reads for one file only
// (the spectral-estimation sub-process's READ) sets it around its read.
struct ReadBound {
    int files = 0;
    int error = 0;
};
extern ReadBound readbound;

// True when at least one name of the character list opens (with lheader,
// also has a readable header; lxdr: the names are XDR files). Names are
// joined to `dir` when it is not blank. Nothing is written to any file and
// nothing is printed; memory stays as it is (lmore is not used). When
// `why` is given and no name passes, it receives the reason of each name.
// When the XDR routines cannot be loaded the result is 0 with error 127
// in nerr and its message (the loader's reason) current.
int lfilesok(const char* list, int listlen, int nnames, const char* dir, int dirlen, int lmore,
             int lheader, int lxdr, std::vector<std::string>* why, int* nerr);

// Sets file n's read window, component count and kept length from the
// current header (which holds file n's header); with lcutnow the cut
// window applies, except to spectral and unevenly spaced files (warnings
// 1321 and 1356; read whole).
void defmem(int n, int lcutnow, int* nerr);

// Applies a cut window (start and stop reference names of 9 bytes, two
// offsets) to the current header of file n: sets the read window and, when
// the window is kept, B, NPTS and E of the current header. E as a reference
// is the last sample's own time, B + (NPTS - 1) DELTA in double precision.
void defcut(const char kcut[2][9], const double ocut[2], int n, int* nerr);

// Resolves a time window against the current header: the reference names
// at `kref` and `kref + kstride`, the offsets ofs[0] and ofs[1]. Gives the
// start and stop times, the first sample's offset from B (0 = first
// sample) and the length in samples, worked out in double precision from
// the samples' own times (E of an evenly spaced file is its last sample).
// Errors 1313, 1322, 1323.
void getatw(const char* kref, int kstride, const double ofs[2], float* tmin, float* tmax,
            int* nofset, int* nlnwin, int* nerr);
// The same with the start and stop times in double, as they are worked out.
void getatwwide(const char* kref, int kstride, const double ofs[2], double* tmin, double* tmax,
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

// The path of the file that file n (1 .. ndfl) was read from by READ or
// READHDR, made absolute against the directory current when it was read,
// so that a later CD does not turn it into another file's name; for a
// file no read of that kind brought in (or whose name has changed since),
// its name in memory. WRITE OVER and WRITEHDR write to it.
std::string readpath(int n);
// File n's origin as READ noted it (its name then and the absolute path;
// both empty when there is none), and the same origin given to the file
// now at n, for commands that rebuild memory (ROLLBACK, RECALLTRACE,
// SORT): it holds while the file keeps that name.
struct ReadOrigin {
    std::string name, path;
};
ReadOrigin readorigin(int n);
// Forgets where the files whose header blocks were in these slots were read
// from (the slots a hold of memory let go of, runtime/blockmem.h).
void forgetreads(const std::vector<int>& slots);
void keepreadorigin(int n, const ReadOrigin& origin);

// Prints a list of file names as one output message, a name in the same
// directory as the one shown before it as "..." and its file part. With
// `straight` the message goes to standard output only, else to every sink.
void echonames(const std::vector<std::string>& names, bool straight);

// The items of a character list of `size` bytes.
std::vector<std::string> listitems(const char* list, int size);

}  // namespace keb
