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
