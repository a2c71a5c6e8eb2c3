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

}  // namespace keb
