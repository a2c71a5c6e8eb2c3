#!/usr/bin/env bash
# Checks that two builds of KEB give bit-identical transforms: every routine
# of signal/fft.h (tools/fftcheck.cpp: lengths 1 .. 2^22 and a few others,
# inputs of noise, impulses, large, small and subnormal magnitudes, a tone)
# and the FFT and IFFT commands (files of 1 .. 2^22 + 1 samples of the same
# kinds, FFT with RLIM and AMPH, WMEAN and WOMEAN, each spectrum and its
# IFFT written and digested).
#
#   tools/fft_identity.sh list OUT [BUILD]
#       The digests of the Release build BUILD (default the benchmarks' build
#       of bench/build.sh, made from the checkout) into the file OUT.
#   tools/fft_identity.sh compare REV
#       The digests of the checkout against those of the commit REV (built
#       from `git archive` in a scratch directory): prints the cases that
#       differ and fails, or the number of identical cases.
# MAXLOG (22) bounds the lengths. Writes nothing into the checkout (the
# benchmarks' build is outside it). Not part of the tests (minutes of work).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
maxlog="${MAXLOG:-22}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/fftident.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The listing of the build in $2 (its libraries and keb) into the file $1.
listing() {
  local out="$1" build="$2" src="$3" dir="$scratch/run.$RANDOM" libs
  mkdir -p "$dir"/in
  libs=("$build"/libkeb_*.a)
  g++ -std=c++20 -O2 -I"$src/src" -o "$dir/fftcheck" "$top/tools/fftcheck.cpp" \
    -Wl,--start-group "${libs[@]}" -Wl,--end-group -ldl -ltirpc -lX11 -llapack
  "$dir/fftcheck" "$maxlog" >"$out"
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$top" "$dir/in" "$maxlog" <<'PY'
import os, sys
import numpy as np
top, into, maxlog = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
lengths = [1, 2, 3, 5, 7, 1000, 4095, 4097, 65535, 100000] + [2 ** k for k in range(2, maxlog + 1)]
lengths += [2 ** (maxlog - 1) + 1]
kinds = ("noise", "impulse", "large", "small", "tone")
for kind in kinds:
    os.makedirs(os.path.join(into, kind))
    for n in sorted(set(lengths)):
        rng = np.random.default_rng(n)
        if kind == "noise":
            x = rng.standard_normal(n) + 0.25
        elif kind == "impulse":
            x = np.zeros(n)
            x[n // 3] = 1.0
        elif kind == "large":
            x = 1e30 * rng.standard_normal(n)
        elif kind == "small":
            x = 1e-30 * rng.standard_normal(n)
        else:
            x = np.cos(2 * np.pi * 7.25 * np.arange(n) / n)
        x = x.astype(np.float32)
        h = kebfixture.fresh()
        h.update(NPTS=n, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(n - 1)),
                 DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()))
        with open(os.path.join(into, kind, f"n{n:08d}.keb"), "wb") as f:
            f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
PY
  local kind mode tag
  for kind in noise impulse large small tone; do
    for mode in "wmean rlim" "womean rlim" "wmean amph" "womean amph"; do
      tag="$kind.${mode// /.}"
      mkdir -p "$dir/$tag/spec" "$dir/$tag/back"
      printf 'read dir %s/ *.keb\nfft %s\nwrite dir %s/ over\nifft\nwrite dir %s/ over\nquit\n' \
        "$dir/in/$kind" "$mode" "$dir/$tag/spec" "$dir/$tag/back" |
        KEBAUX="$top/kebaux" "$build/keb" >"$dir/$tag/log" 2>&1
      if grep -q ERROR "$dir/$tag/log"; then
        grep ERROR "$dir/$tag/log" >&2
        exit 1
      fi
      (cd "$dir/$tag" && sha256sum spec/* back/* | awk -v t="$tag" '{ print "command", t, $2, $1 }') >>"$out"
    done
  done
  rm -rf "$dir"
}

case "${1:-}" in
  list)
    [[ $# -ge 2 ]] || { echo "usage: $0 list OUT [BUILD]" >&2; exit 2; }
    out="$(realpath "$2")"
    if [[ $# -ge 3 ]]; then
      build="$(realpath "$3")"
    else
      source "$top/bench/build.sh"
      bench_build
      build="$bench_dir"
    fi
    listing "$out" "$build" "$top"
    ;;
  compare)
    [[ $# -eq 2 ]] || { echo "usage: $0 compare REV" >&2; exit 2; }
    mkdir -p "$scratch/old"
    git -C "$top" archive "$2" | tar -x -C "$scratch/old"
    cmake -S "$scratch/old" -B "$scratch/old/build" -DCMAKE_BUILD_TYPE=Release -DKEB_TESTS=OFF >/dev/null
    cmake --build "$scratch/old/build" --target keb -j"${JOBS:-4}" >/dev/null
    source "$top/bench/build.sh"
    bench_build
    listing "$scratch/old.txt" "$scratch/old/build" "$scratch/old"
    listing "$scratch/new.txt" "$bench_dir" "$top"
    if ! diff "$scratch/old.txt" "$scratch/new.txt" >"$scratch/diff"; then
      grep '^[<>]' "$scratch/diff" | head -40
      echo "differ: $(grep -c '^>' "$scratch/diff") of $(wc -l <"$scratch/new.txt") cases" >&2
      exit 1
    fi
    echo "identical: $(wc -l <"$scratch/new.txt") cases"
    ;;
  *)
    echo "usage: $0 list OUT [BUILD] | compare REV" >&2
    exit 2
    ;;
esac
