# Builds the bench driver bench/NAME.cpp (with any further sources or flags
# given after the name) against KEB's Release libraries in `bench_dir` and
# prints its path, linked with the system libraries the program uses (dl,
# tirpc, X11, LAPACK). Sourced after common.sh.
build_driver() {
  local name="$1" libs
  shift
  bench_build
  libs=("$bench_dir"/libkeb_*.a)
  g++ -std=c++20 -O3 -DNDEBUG -I"$top/src" -o "$work/$name" "$top/bench/$name.cpp" "$@" \
    -Wl,--start-group "${libs[@]}" -Wl,--end-group -ldl -ltirpc -lX11 -llapack
  echo "$work/$name"
}
# The warm figures of the drivers: each side (KEB's driver, its anchor) is a
# process that times REPS repetitions of each kind after one untimed and
# prints a line "LABEL<TAB>USER<TAB>SYSTEM<TAB>FAULTS" per kind, its median
# repetition (usage_clock.h; `py_usage` below for the Python anchors).
# `alternate_sides KEB-FUNCTION ANCHOR-FUNCTION` runs the two functions RUNS
# times in alternating order (A B B A A B ...), each side's lines noted in
# cpu.log for the table printed last; `cpu_median LABEL` is then the median
# user + system seconds of that label over the runs.
alternate_sides() {
  local r
  for ((r = 0; r < runs; ++r)); do
    if ((r % 2 == 0)); then
      "$1" >>"$work/cpu.log"
      "$2" >>"$work/cpu.log"
    else
      "$2" >>"$work/cpu.log"
      "$1" >>"$work/cpu.log"
    fi
  done
}
cpu_median() {
  median $(awk -F'\t' -v l="$1" '$1 == l { printf "%.9f\n", $2 + $3 }' "$work/cpu.log")
}
# The Python form of usage_clock.h, written for the anchors to import:
# `timed(label, fn, reps, per=1)` calls fn once untimed, then reps times
# with getrusage around each, and prints the label's line.
cat >"$work/py_usage.py" <<'PY'
import resource

def _now():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime, r.ru_stime, r.ru_minflt

def timed(label, fn, reps, per=1):
    result = fn()
    t = []
    for _ in range(reps):
        a = _now()
        result = fn()
        b = _now()
        t.append((b[0] - a[0], b[1] - a[1], b[2] - a[2]))
    t.sort(key=lambda u: u[0] + u[1])
    u, s, f = t[(len(t) - 1) // 2]
    print(f"{label}\t{u / per:.9f}\t{s / per:.9f}\t{int(f / per)}", flush=True)
    return result
PY
