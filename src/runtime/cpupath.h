// The instruction set of the routines built more than once: the compiler
// builds them for the baseline x86-64 set and for AVX2 (the byte swaps for
// SSSE3 as well), and each call takes the widest build the machine runs.
// Every build does the same operations on the same numbers in the same
// order (nothing is contracted into a fused multiply-add: the whole
// program is built with -ffp-contract=off), so the choice never changes a
// result; the tests run every build on one machine, with cpulimit, and
// compare the bits.
#pragma once

namespace keb {

enum class Cpu { base, ssse3, avx2 };

// The widest build a routine may take now: what the machine runs, held no
// wider than the last cpulimit.
Cpu cpupath();

// Holds the routines to builds no wider than `widest` (Cpu::avx2, the
// start, lets the machine choose); for the tests.
void cpulimit(Cpu widest);

}  // namespace keb
