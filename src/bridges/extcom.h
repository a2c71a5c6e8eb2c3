// External commands loaded from user libraries.
#pragma once
#include <cstdint>

#include "datafile/header.h"

namespace keb {

struct CmExtcom {
    int nfiles;  // number of loaded external-command libraries
};
extern CmExtcom cmextcom;

// The record an external command receives and hands back: the files as
// header records and sample arrays (xdata null for one-component files).
// Every array and record comes from the system allocator.
struct ext_files {
    int32_t nfiles;
    KEBheader** hdrs;
    float** ydata;
    float** xdata;
};

// Adds the files an external command returned (mode 2 first deletes every
// file in memory; other modes append). Error 6010 when they would pass
// 1000 files, memory unchanged.
void updatedfl(int mode, const ext_files* files, int* nerr);

}  // namespace keb
