# Shared set-up of the benchmarks, sourced by each script after `set -euo
# pipefail`: `top` is the repository, `keb` the program (the script's first
# argument, or a Release build made in build-bench/), `work` a scratch
# directory removed on exit; then the helpers below.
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

# Timing: `now` the clock in seconds, `elapsed T0 T1` the seconds between
# two readings, `since T0` those up to now, `best TIMES...` the least.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
since() { elapsed "$1" "$(now)"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

# FILES KEB files of NPTS samples (fixture arguments after them) written
# into $work/in by the session fixture, then read once into the page cache.
fixture_files() {
  python3 "$top/tests/sessions/kebfixture.py" many "$work/in" "$@"
  cat "$work"/in/* >/dev/null
}

# KEB with standard input as given, its output in $work/keb.log; the script
# stops with the log's ERROR lines when it has any.
run_keb() {
  KEBAUX="$top/kebaux" "$keb" >"$work/keb.log"
  if grep -q ERROR "$work/keb.log"; then
    grep ERROR "$work/keb.log" >&2
    exit 1
  fi
}

