// Plot-command settings.
#pragma once

namespace keb {

constexpr int MYLIM = 100;

struct CmGam {
    // YLIM minimum and maximum of entries 1..100; entry 101 holds the
    // overall range of all files in memory (kept by the trace memory).
    float ylimrng[MYLIM + 1][2];
};
extern CmGam cmgam;

void inigam();

}  // namespace keb
