#!/usr/bin/env bash
# Benchmark of the X11 device: under a private Xvfb (24-bit TrueColor), one
# frame of 100 polylines of 10,000 points each through the device manager,
# timed against a plain Xlib program drawing the same points with
# XDrawLines in the same run (bench/x11_polyline.cpp), the two in
# alternating order. Not part of the tests.
#
#   bench/x11_polyline.sh [RUNS]
#
# Prints the median of RUNS (5 unless given) of each in milliseconds, up to
# the round trip after the server has drawn, and their ratio (aim: at most
# 1.5); then the user and system CPU seconds of the client and of the
# server for each, apart. The client runs pinned to one core (CORE, the
# last one unless set), the server on another.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
runs="${1:-5}"
core="${CORE:-$(($(nproc) - 1))}"
server_core=$((core > 0 ? core - 1 : 0))
bench_build x11_polyline_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/kebbench.XXXXXX")"
mkfifo "$work/display"
taskset -c "$server_core" Xvfb -displayfd 3 -screen 0 1152x900x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
# The server writes its display number once it is ready.
display=""
read -r display <"$work/display" || true
[[ -n "$display" ]] || { echo "x11_polyline.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export KEBAUX="$top/kebaux"
export XVFB_PID="$xpid"
out="$(taskset -c "$core" "$bench_dir/x11_polyline_bench" "$runs")"
read -r keb anchor <<<"$out"
echo "method: warm = the device manager and X11 device drawing inside the bench driver against plain Xlib drawing the same polylines inside the same driver, the two in alternating order, clock ms up to the server's round trip (the server's drawing is part of both), client pinned to core $core and server to core $server_core, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "100 polylines of 10,000 points, medians of $runs (ms):"
echo "  device manager and X11 device: $keb"
echo "  plain Xlib XDrawLines:         $anchor"
awk -v a="$keb" -v b="$anchor" 'BEGIN { printf "ratio: %.2f (aim <= 1.5)\n", a / b }'
echo "user and system CPU s of one frame (medians of $runs; the server's in clock ticks of $(getconf CLK_TCK) Hz):"
tail -n +2 <<<"$out"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
