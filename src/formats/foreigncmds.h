// READGSE, READSUDS and WRITEGSE: GSE 2.0 messages and PC-SUDS files into
// the current workset and trace memory, and the current workset out as one
// GSE 2.0 message.
#pragma once

#include <string>

namespace keb {

void xrgse(int* nerr);
void xrsuds(int* nerr);
void xwgse(int* nerr);

// The executors: read the files that the list names (after the directory)
// one by one into the current workset and rebuild memory from it. Without
// lmore the workset is replaced only when traces were read. The result is
// the number of traces read.
int readgse(int lmore, const std::string& dir, const std::string& list, int verbose, double maxMem, int* nerr);
int readsuds(int lmore, const std::string& dir, const std::string& list, int verbose, double maxMem, int* nerr);

}  // namespace keb
