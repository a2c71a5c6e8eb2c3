# The Release build of the benchmarks in build-bench/, sourced by common.sh
# and by the scripts that only build a driver: `top` is the repository;
# `bench_build [TARGET...]` configures build-bench/ and builds the targets
# (everything without one), stopping the script when the build fails.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_build() {
  local targets=() t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DKEB_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" "${targets[@]}" -j"$(nproc)" >/dev/null 2>&1 ||
    { echo "$(basename "$0"): the build failed" >&2; exit 1; }
}
