// The frame that the workset file readers share: the workset chosen by
// name, the trace and memory limits before and during a load, and the
// string lists of the reading commands' selections.
#pragma once

#include <string>

namespace keb {

// Splits the line into its tokens (maximal runs of characters not in the
// delimiters; null or empty delimiters mean blank, tab and newline, of
// which at most the first 9 are used). Returns a new array of new texts
// (tracked memory) with their number in count, or null with count 0.
char** TokenLineToStrgList(const char* line, int* count, const char* delimiters = nullptr);
// Releases the texts and the array; nothing for a null list or count 0.
void FreeStringArray(char** list, int count);

// Chooses the workset (replaced, changed to or created) and makes sure it
// has a tree; returns the tree.
void* frameChooseWorkset(const char* worksetName, int replace);
// The limits before reading: 1 when the reader may go on. Prints the
// refusals when verbose; notes the file (when given) as refused.
int frameMayRead(int tracesInTree, int maxTraces, double maxPhysMemToUse, int verbose, const char* file = nullptr);
// The limits after one trace: 1 when reading must stop (message printed).
int frameMustStop(int totalTraces, int maxTraces, double maxPhysMemToUse);

// Open around a reading command's files when each is merged into one
// workset that nothing else changes meanwhile (READGSE, READSUDS): the
// waveform rows of that workset's tree are counted once, and the readers
// add what each file merges, so that a file does not cost a walk of the
// rows of every file before it.
class FrameTraceCount {
public:
    FrameTraceCount();
    ~FrameTraceCount();
    FrameTraceCount(const FrameTraceCount&) = delete;
    FrameTraceCount& operator=(const FrameTraceCount&) = delete;
};
// The number of waveform rows of the tree: while a count is open and is of
// this tree, the count kept; else a walk of the rows.
int frameTracesIn(void* tree);
// A reader merged `added` waveform rows into the tree.
void frameTracesAdded(void* tree, int added);

// Why a file gave no trace. A reader that reads nothing from a file notes
// the file and the reason (the first note of a file stands); the reading
// commands name the noted files in their refusal when a whole read gives
// nothing (message 76). A few files are kept, with the count of the rest.
void frameRefuseFile(const std::string& file, const std::string& reason);

// Why a trace's sample rate cannot be taken: "a sample rate of 0", "a
// negative sample rate", "a sample rate that is not a finite number", "a
// sample rate too large for single precision", "a sample rate too small
// for a sampling interval" or "a sample rate too large for a sampling
// interval" (its reciprocal no DELTA, see deltafits); empty for a rate a
// trace may have.
std::string frameBadRate(double rate);
// Checks the rate of a trace of `file`. A rate that cannot be taken is
// refused by its cause ("ERROR: FILE: CAUSE (RATE). Ignoring trace."),
// the cause kept in `first` when it holds none yet; false then. A row
// whose rate column holds the null value (`notGiven`) has no rate: it is
// refused as "no sample rate, the null value".
bool frameRateOk(const std::string& file, double rate, std::string* first, bool notGiven = false);
// Appends the noted files, one a line ("file: reason"), to the current
// message and forgets them.
void frameAppendRefusals();
// Forgets the noted files.
void frameForgetRefusals();

}  // namespace keb
