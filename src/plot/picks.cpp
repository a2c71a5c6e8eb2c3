#include "plot/picks.h"

#include "runtime/hooks.h"

namespace keb {

void inieam() {
    runtimehooks.capf = capf;
    runtimehooks.chpf = chpf;
}

void capf(int* nerr) { *nerr = 0; }

void chpf(int* nerr) { *nerr = 0; }

}  // namespace keb
