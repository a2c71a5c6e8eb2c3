"""Runs a Python anchor of the benchmarks (see py_anchor in bench/common.sh):
    anchor_run.py FILE whole [ARGS...]
    anchor_run.py FILE warm REPS [ARGS...]
FILE defines setup() (reading the input, returning a state), work(state)
and finish(state) (writing the output) and reads its ARGS from sys.argv."""
import runpy
import sys
import time

sys.dont_write_bytecode = True
path, mode = sys.argv[1], sys.argv[2]
reps = int(sys.argv[3]) if mode == "warm" else 0
sys.argv = [path] + sys.argv[(4 if mode == "warm" else 3):]
code = runpy.run_path(path)
state = code["setup"]()
code["work"](state)
if mode == "whole":
    code["finish"](state)
else:
    t = []
    for _ in range(reps):
        t0 = time.process_time()
        code["work"](state)
        t.append(time.process_time() - t0)
    t.sort()
    print(t[len(t) // 2])
