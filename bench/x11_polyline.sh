#!/usr/bin/env bash
# Benchmark of the X11 device: under a private Xvfb (24-bit TrueColor), one
# frame of 100 polylines of 10,000 points each through the device manager,
# timed against a plain Xlib program drawing the same points with
# XDrawLines in the same run (bench/x11_polyline.cpp). Not part of the tests.
#
#   bench/x11_polyline.sh [RUNS]
#
# Prints the best of RUNS (5 unless given) of each in milliseconds and
# their ratio (aim: at most 1.5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
runs="${1:-5}"
bench_build x11_polyline_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/kebbench.XXXXXX")"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1152x900x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
# The server writes its display number once it is ready.
display=""
read -r display <"$work/display" || true
[[ -n "$display" ]] || { echo "x11_polyline.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export KEBAUX="$top/kebaux"
read -r keb anchor < <("$bench_dir/x11_polyline_bench" "$runs")
echo "method: warm = the device manager and X11 device drawing inside the bench driver against plain Xlib drawing the same polylines inside the same driver, best of $runs"
echo "100 polylines of 10,000 points, best of $runs (ms):"
echo "  device manager and X11 device: $keb"
echo "  plain Xlib XDrawLines:         $anchor"
awk -v a="$keb" -v b="$anchor" 'BEGIN { printf "ratio: %.2f (aim <= 1.5)\n", a / b }'
