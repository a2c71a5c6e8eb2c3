// Block memory: one table of numbered blocks of 4-byte words. The rest of
// the program names a block by its slot number and looks its address up in
// `kebmem` at the moment of use; slot 0 never holds a block, so 0 means "no
// block".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace keb {

// The table of blocks. It hands out its blocks for reading only: a routine
// that writes into a block gets the block from `writablesamples` (which
// gives a shared array a copy of its own first), or keeps the address that
// the routine making the block returned (`allamb`, `reaamb` and the
// file-making routines of trace memory built on them). The vars
// lists, which are never shared, reach their blocks through `varswords`,
// which hands out no other block.
// Only block memory itself changes the table's entries.
class BlockTable {
public:
    const float* operator[](int slot) const { return slots_[slot]; }
    bool operator==(std::nullptr_t) const { return slots_ == nullptr; }

private:
    friend struct BlockTableAccess;
    float** slots_ = nullptr;   // a null entry is a free slot
};

struct t_cmmem {
    int nallocated = 0;   // slots in the table; 0 before the first iniam
    BlockTable kebmem;
};
extern t_cmmem cmmem;

// Extrema a reader has just taken of a block, kept for the mirroring of the
// files into the workset, which would otherwise take them again from the
// same unchanged samples: later in the same command, and at each later
// commit (WRITE's among them) while the block is still shared with the
// workset. Notes are taken only while an ExtremaNotes object lives (the
// reading commands open one around their read and mirroring, with nothing
// between that changes samples). When the last one ends, only the notes of
// shared arrays stay: no holder changes a shared array in place (a writer
// takes a copy through writablesamples), and an array drops its note when
// it stops being shared, is given back or is resized. Extrema beyond the
// float range are kept only to the end of the command: the reader has
// warned of them once, and a later command that takes them anew warns.
class ExtremaNotes {
public:
    ExtremaNotes();
    ~ExtremaNotes();
    ExtremaNotes(const ExtremaNotes&) = delete;
    ExtremaNotes& operator=(const ExtremaNotes&) = delete;
};
// Notes the extrema of the n words at the block while notes are kept;
// `beyond` when the words hold values beyond the single-precision range
// (then the note ends with the command, whose reader has warned once).
void noteExtrema(const float* block, int n, float minimum, float maximum, float mean, bool beyond = false);
// The noted extrema of the n words at the block: false when there are none.
bool notedExtrema(const float* block, int n, float* minimum, float* maximum, float* mean);
// Adds to the note of the n words at the block the sum of words that are
// all finite, in double, as `summed` adds them; the sum given back by
// notedSum while the note lasts, so that a command that subtracts the mean
// of samples just read (RMEAN) needs no pass of its own to find it.
void noteSum(const float* block, int n, double sum);
bool notedSum(const float* block, int n, double* sum);

// First call: creates the table of 100 empty slots (the program ends with
// status 1 when it cannot). Later calls release every block and keep the
// table's size.
void iniam(t_cmmem* mem);

// Releases every block of a table other than trace memory's and frees the
// table itself, for the owner of such a table that is done with it.
void endam(t_cmmem* mem);

// A zero-filled block of nwords words in the lowest free slot (1 and up),
// the table growing by 50 slots when full; returns the block, to be filled
// by the caller. Failure: null, slot 0, error 301 with the word count
// appended; nothing changes. A caller that writes every word before any is
// read may ask for the block unfilled (zeroed false).
float* allamb(t_cmmem* mem, int nwords, int* slot, int* nerr, bool zeroed = true);

// Releases the block in the slot and frees it (the last two of 64 KB to
// 32 MB are kept for allamb to hand out again); a free slot (or slot 0) is
// left alone. The error is always 0.
void relamb(t_cmmem* mem, int slot, int* nerr);

// Resizes the block in the slot to newsize words (contents kept up to the
// lesser size, words past the old size not initialised); oldsize is not
// used. newslot is the slot, now holding the resized block, which is
// returned: it is the caller's own to write (a block shared with another
// holder moves to a copy of its own). Failure: null, error 193 (no
// message), newslot -1, the old block unchanged.
float* reaamb(t_cmmem* mem, int newsize, int oldsize, int slot, int* newslot, int* nerr);

// A zero-filled block of nwords words of trace memory (cmmem) for a vars
// list, as allamb makes one, returned as its words; the slot is marked as a
// vars list's until the block is released. Failure as for allamb.
std::uint32_t* allvarsblock(int nwords, int* slot, int* nerr);

// The words of a vars-list block of trace memory, to be read and written:
// vars lists are never shared. Null for any slot that does not hold a block
// made by allvarsblock (a file's samples, a free slot).
std::uint32_t* varswords(int slot);

// Sample arrays shared between trace memory and the workset. A reading
// command and a commit hand the workset the very array a memory block holds
// (and ROLLBACK hands memory the workset's array), instead of a second copy.
// An array is "shared" while more than one holder keeps it; each holder lets
// go of it through its own release (relamb and the block-memory routines
// here, tvFree for the workset), and only the last one frees it. Every
// shared array comes from `takeroom` (or malloc), and either side frees it
// with `giveroom`.
//
// No holder may change a shared array in place. Reading a block through the
// table is free; a routine that writes into a block it did not just make
// takes the block through `writablesamples`, which gives memory its own copy
// of that one block first when it is shared (the workset keeps the committed
// samples). The sanitizer build checks the rule: it keeps a checksum of every
// shared array and compares it whenever a holder lets go and after every
// command (`checkshared`), ending the program when one has changed.

// The array of nwords words gains a holder.
void holdshared(const float* block, std::size_t nwords);
// A holder lets go of the array: true when others still keep it (the
// caller must then not free it), false when the caller was its only one.
bool releaseshared(const float* block);
// The array has more than one holder.
bool isshared(const float* block);
// The length in words of an array with more than one holder; 0 otherwise.
std::size_t sharedwords(const float* block);

// The array in a slot of trace memory, for the workset's rows to hold as a
// second holder (they count themselves with holdshared and let go with
// tvFree): the address they keep and free at the end. Like every holder of
// a shared array they never change it in place; a row that writes takes
// its own copy first. A free slot gives null.
float* arrayforholder(int slot);

// Puts an array held elsewhere (nwords words, from takeroom) into the lowest
// free slot as one more holder of it. Failure: slot 0, error 301.
void adoptamb(t_cmmem* mem, float* block, std::size_t nwords, int* slot, int* nerr);

// The block in the slot, to be written into: a block shared with another
// holder is first replaced in the table by a copy of its own, and the table
// lets go of the shared array. A free slot gives null with no error.
// Failure (no memory for the copy): null, error 301 with the word count
// appended; the block stays shared.
float* writablesamples(t_cmmem* mem, int slot, int* nerr);
// The same for trace memory (cmmem).
float* writablesamples(int slot, int* nerr);
// The block in the slot of trace memory, to be written into, for a block
// the caller has just made or has already made its own (a file made by
// crkeb, a file's blocks inside a loop of eachfile that writes, a block
// being read into): such a block is never shared, so it is handed out as it
// is and never copied. A slot that breaks that contract (a free slot, or a
// block shared with another holder) is a fault of the caller: null, error
// 901 with the slot appended, the block left as it was.
[[nodiscard]] float* ownblock(int slot, int* nerr);

// The blocks of trace memory in the slots given, held for a command that
// may still fail (the blocks of the files in memory when it began): while
// the hold lasts, such a block given back (relamb) stays where it is, its
// slot given to no other block, and one to be written into or resized
// (writablesamples, reaamb) is first moved aside, its slot taking a copy.
// Nothing is copied for a block no one writes. `endblockhold` ends the
// hold: with `putback` every slot held holds its block again as it was
// (what took its place there let go of), else the blocks given back or
// moved aside are let go of now. One hold at a time: a second one asked
// for while one lasts is none (false).
bool beginblockhold(const int* slots, std::size_t count);
// The slots whose blocks were let go of at the end of a hold kept nothing
// (none after a putback).
std::vector<int> endblockhold(bool putback);
// The slot is held (its block given back or not).
bool blockheld(int slot);

// The sanitizer build: ends the program with a message naming the array
// when a shared array no longer has the samples it had when it became
// shared. Other builds do nothing.
void checkshared();

// Room for blocks and sample arrays: requests of kPoolMinBytes (16 KiB) and
// more come from the pool of sample blocks (runtime/blockpool.h), smaller
// ones from malloc.
// takeroom: `bytes` bytes, zero-filled when asked (the pool's always are);
// null when none can be had. roomsize: the usable bytes of a block.
// resizeroom: as realloc, for either kind (a pool block that cannot grow in
// place moves). giveroom: frees either kind; null is left alone.
void* takeroom(std::size_t bytes, bool zeroed);
std::size_t roomsize(const void* block);
void* resizeroom(void* block, std::size_t bytes);
void giveroom(void* block);

// Takes the pages of fresh memory in one go before it is filled, so that
// the filling does not fault them in one page at a time. Only a hint: a
// kernel that cannot do it leaves the faults to the filling. Memory of
// less than 256 KiB is left to the filling: it spans a few pages at most,
// often pages of a huge page that the blocks before it faulted in already,
// and the call would cost more than the faults it saves (a call for each
// of a thousand short traces read).
void prefault(void* start, std::size_t bytes);

// Asks the system to back the whole 2 MB pages inside a fresh area with huge
// pages, so that its first writes there fault once per 2 MB rather than once
// per page; the rest keeps small pages, which hold none but the area's bytes.
void advisehuge(void* start, std::size_t bytes);

// Working room of a file reader or writer kept from file to file, so that
// each file does not take (and fault in) fresh pages. Room grown past 64 MB
// for one large file is given back by trim().
template <class T>
class Scratch {
public:
    // Room for n elements; their values are unspecified.
    T* get(std::size_t n) {
        if (n > size_ || room_ == nullptr) {
            room_ = std::make_unique_for_overwrite<T[]>(n > 0 ? n : 1);
            size_ = n;
        }
        return room_.get();
    }
    // Room for n elements as get() gives it, but fresh room is advised for
    // huge pages and pre-faulted at once, and the old room is given back
    // before the new is taken; null when the room cannot be had.
    T* prepared(std::size_t n) {
        if (n > size_ || room_ == nullptr) {
            room_.reset();
            size_ = 0;
            room_.reset(new (std::nothrow) T[n > 0 ? n : 1]);
            if (room_ == nullptr) return nullptr;
            size_ = n;
            advisehuge(room_.get(), n * sizeof(T));
            prefault(room_.get(), n * sizeof(T));
        }
        return room_.get();
    }
    void trim() {
        if (size_ * sizeof(T) > (std::size_t{64} << 20)) {
            room_.reset();
            size_ = 0;
        }
    }

private:
    std::unique_ptr<T[]> room_;
    std::size_t size_ = 0;
};

}  // namespace keb
