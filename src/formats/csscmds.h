// READCSS and WRITECSS: CSS 3.0 flat files into the current workset and
// trace memory, and the current workset out to flat files.
#pragma once

#include <string>
#include <vector>

#include "formats/cssbinary.h"

namespace keb {

void xrcss(int* nerr);
void xwcss(int* nerr);

// READCSS's executor: reads the .wfdisc names of the list (and only the
// rows whose sample files the other names give) into the current workset
// and rebuilds memory from it. Without lmore the workset is replaced only
// when traces were read. The result is the number of traces read.
int readcfl(int lmore, const std::string& dir, const std::string& list, int verbose, int ascii, double maxMem,
            int* nerr);

// Splits READCSS's list into its .wfdisc names (returned) and the other
// names (left in *rest). Error 120 (with the syntax lines) when no .wfdisc
// name is given, 126 when the only candidates were wildcard names.
std::vector<std::string> getwfdiscs(const std::string& list, std::string* rest, int* nerr);

// The readable files that the blank-separated patterns name after the
// directory, each pattern's matches in ascending byte order.
std::vector<std::string> MakeFileList(const std::string& dir, const std::string& patterns);


}  // namespace keb
