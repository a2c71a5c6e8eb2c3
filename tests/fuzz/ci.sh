#!/usr/bin/env bash
# The short fuzz runs of CTest: a fixed seed and a few inputs, in a fresh
# scratch directory that is removed afterwards.
#   ci.sh DRIVER N SEED                  a mutation driver fuzz_FORMAT
#   ci.sh program KEB KEBAUX N SEED [TARGET ...]   fuzz_program.py
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/keb-fuzz-ci.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="max_allocation_size_mb=512:allocator_may_return_null=0:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [[ "$1" == program ]]; then
  shift
  keb="$1" aux="$2" n="$3" seed="$4"
  shift 4
  python3 "$here/fuzz_program.py" "$keb" "$aux" "$work" "$n" "$seed" "$@"
else
  mkdir -p "$work/seed" "$work/case"
  "$1" "$work" "$2" "$3"
fi
