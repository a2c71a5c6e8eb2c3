/*
 * Asks the machine once for its widest instruction set and keeps the answer; each call holds it to
 * the limit cpulimit last set.
 */
#include "runtime/cpupath.h"

namespace keb {

namespace {

Cpu machine() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Cpu::avx2;
    if (__builtin_cpu_supports("ssse3")) return Cpu::ssse3;
#endif
    return Cpu::base;
}

Cpu limit = Cpu::avx2;

}  // namespace

Cpu cpupath() {
    static const Cpu found = machine();
    return found < limit ? found : limit;
}

void cpulimit(Cpu widest) { limit = widest; }

}  // namespace keb
