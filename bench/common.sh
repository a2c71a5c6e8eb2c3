# Shared set-up of the benchmarks, sourced by each script after `set -euo
# pipefail`: `top` is the repository, `keb` the program (the script's first
# argument, or a Release build made in build-bench/), `work` a scratch
# directory removed on exit.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
keb="${1:-}"
if [[ -z "$keb" ]]; then
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DKEB_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" --target keb -j"$(nproc)" >/dev/null 2>&1 ||
    { echo "$(basename "$0"): the build failed" >&2; exit 1; }
  keb="$top/build-bench/keb"
fi
keb="$(realpath "$keb")"
work="$(mktemp -d "${TMPDIR:-/tmp}/kebbench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
