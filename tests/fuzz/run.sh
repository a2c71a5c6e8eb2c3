#!/usr/bin/env bash
# Runs the mutation driver of a file format in the sanitizer build:
#   tests/fuzz/run.sh FORMAT [N] [SEED]
# FORMAT names a driver tests/fuzz/fuzz_FORMAT.cpp (cssflat, ...); N is
# the number of inputs (1,000,000 by default); the seed is printed so that
# a run can be repeated. Allocations above 512 MB fail the run, so that a
# length taken from a file unchecked shows as a crash. A crashing input is
# kept in the build tree, fuzz-crashes/FORMAT-SEED/, to become a regression
# test (the run writes nothing into the source tree).
#   tests/fuzz/run.sh program [N] [SEED] [TARGET ...]
# runs the program itself (fuzz_program.py): N cases per target (1000 by
# default) of mutated KEB, alphanumeric, XDR, SEG-Y, VDF, table, spectral
# component, blackboard, pole-zero, FAP, RESP and KGF files, of random
# commands after hostile start states, of workset sequences (reads,
# changes, COMMIT, ROLLBACK, RECALLTRACE), of WRITECSS into folders that
# hold other files of the base name and other sets, and of a command
# library that changes the workset's rows, checking after every failed read
# that memory is as it was, after every reconciliation that memory holds
# the files committed, after WRITECSS that every file it does not write is
# byte for byte as it was, and after the library that memory stays as it
# was. Failing
# cases are kept in fuzz-crashes/program-SEED/.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
format="${1:?usage: run.sh FORMAT [N] [SEED]}"
n="${2:-1000000}"
seed="${3:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
build="${KEB_TEST_BUILD:-$top/build-tests}"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKEB_SANITIZE=ON -DKEB_TESTS=ON >/dev/null
if [[ "$format" == program ]]; then
  n="${2:-1000}"
  cmake --build "$build" -j"$(nproc)" --target keb kgftops kebextrows >/dev/null
  export KEB_EXTROWS="$build/libkebextrows.so"
  work="$(mktemp -d "${TMPDIR:-/tmp}/keb-fuzz.XXXXXX")"
  status=0
  python3 "$top/tests/fuzz/fuzz_program.py" "$build/keb" "$top/kebaux" "$work" "$n" "$seed" "${@:4}" || status=$?
  if ((status != 0)); then
    keep="$build/fuzz-crashes/program-$seed"
    mkdir -p "$keep"
    cp -r "$work"/crash-* "$keep/" 2>/dev/null || true
    echo "failing cases kept in $keep" >&2
  fi
  rm -rf "$work"
  exit "$status"
fi
cmake --build "$build" -j"$(nproc)" --target "fuzz_$format" >/dev/null

# The inputs are files: a memory file system keeps the run fast.
scratch="${TMPDIR:-/tmp}"
[[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work="$(mktemp -d "$scratch/keb-fuzz.XXXXXX")"
mkdir -p "$work/seed" "$work/case"
echo "fuzz $format: $n inputs, seed $seed"
start=$(date +%s)
status=0
ASAN_OPTIONS="max_allocation_size_mb=512:allocator_may_return_null=0:detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/fuzz_$format" "$work" "$n" "$seed" || status=$?
echo "time: $(( $(date +%s) - start )) s"
if ((status == 130 || status == 143)); then
  echo "interrupted" >&2
elif ((status != 0)); then
  keep="$build/fuzz-crashes/$format-$seed"
  mkdir -p "$keep"
  cp -r "$work/case/." "$keep/"
  echo "crash (status $status); input kept in $keep" >&2
fi
rm -rf "$work"
exit "$status"
