// Instrument correction settings (`cmicm`); so far only the one field the
// prewhitening of the spectral-estimation commands shares.
#pragma once

namespace keb {

struct CmIcm {
    int lprewfd;  // prewhitening FILTERDESIGN: write the prewhitening filter's response
};
extern CmIcm cmicm;

void iniicm();

}  // namespace keb
