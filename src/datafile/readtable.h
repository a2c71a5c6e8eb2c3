// READTABLE: columns of numbers from text files (tables) into new data
// files in memory, one per Y column; an X column makes them unevenly
// spaced. The same reader serves PLOTALPHA (lplot 1), which also takes a
// PRINT option and plots the first file with the labels read.
#pragma once
#include <string>
#include <vector>

namespace keb {

constexpr int MTABCOLS = 40;    // columns a content description maps
constexpr int MTABLABELS = 100; // label slots
constexpr int MTABLABEL = 21;   // bytes of a label slot: 20 characters and a NUL

// What the last call read for PLOTALPHA: the label slots (slot k holds the
// label of data line k; lines after the 100th overwrite slot 100), the
// print request and the printer name its PRINT option chose (blank for the
// default printer).
struct KmRtab {
    char klabels[MTABLABELS][MTABLABEL];
    int lprint;
    char kprinter[129];
};
extern KmRtab kmrtab;

void xrtab(int lplot, int* nerr);

// PLOTALPHA's plot of what was just read (file 1 with the label slots and
// the print request of kmrtab): a routine of the plot commands, a higher
// layer, which registers it at start-up. Without it PLOTALPHA only reads.
extern void (*rtabplot)(int* nerr);

// Prints names as one output message (number 0) on standard output, each
// name in full; a message that fills up is printed and a new one begun.
void printnames(const std::vector<std::string>& names);

}  // namespace keb
