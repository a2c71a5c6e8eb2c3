# The Release build of the benchmarks, sourced by common.sh and by the
# scripts that only build a driver: `top` is the repository, `bench_dir` the
# build directory, outside the checkout (BENCH_BUILD, else one under
# $TMPDIR or /tmp named for the checkout, kept from run to run), and
# `bench_build [TARGET...]` configures it and builds the targets
# (everything without one), stopping the script when the build fails.
# Nothing a benchmark runs writes into the checkout: Python writes no byte
# code beside the fixture writers it imports from tests/.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_dir="${BENCH_BUILD:-${TMPDIR:-/tmp}/keb-bench-$(id -u)-$(printf '%s' "$top" | md5sum | cut -c1-12)}"
export PYTHONDONTWRITEBYTECODE=1
bench_build() {
  local targets=() t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake -S "$top" -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release -DKEB_TESTS=OFF >/dev/null
  cmake --build "$bench_dir" "${targets[@]}" -j"$(nproc)" >/dev/null 2>&1 ||
    { echo "$(basename "$0"): the build failed" >&2; exit 1; }
}
