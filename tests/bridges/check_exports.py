#!/usr/bin/env python3
"""Checks that the program exports the routines command libraries call by
their C names: `nm -D` of the program lists each of them as defined."""
import subprocess
import sys

WANTED = (["getfhdr", "getnhdr", "getehdr", "getlhdr", "getahdr",
           "setfhdr", "setnhdr", "setehdr", "setlhdr", "setahdr", "makehdr", "getfield"]
          + [f"f{op}{kind}hdr_" for op in ("get", "set") for kind in "fnela"]
          + ["setup_data", "setup_args", "retrieve_data", "indata"]
          + ["NewSudsList", "AddSudsListElement", "FreeSuds", "ReadSUDSfile", "ReadSUDSHeaders", "WriteSudsfile",
             "FillTagIn", "Demux", "AllocateArray", "Phasecode", "Codephase", "Instcode", "GetCharAuth",
             "GetCharProg", "GetCharMagType", "Convert2", "Convert4", "Convert8", "ConvertPZArray", "FreeDTList"]
          + [f"Write{code}{part}" for code in ("AD CA CO CS DT DE EQ ER EV ES ED FE FO IN LA LO MO OR PR RE SH SC "
                                               "TE TC TR TS VM").split() for part in ("list", "struct")]
          + ["WriteCSEstruct", "WriteStatIdent", "WriteDTdata"]
          + ["kebInput", "kebLoadDataFromFiles", "kebWriteKebFile", "MatchingDataComment"])

out = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], capture_output=True, text=True, check=True).stdout
defined = {line.split()[-1] for line in out.splitlines() if line.strip()}
missing = [name for name in WANTED if name not in defined]
if missing:
    print("not exported:", " ".join(missing))
    sys.exit(1)
print(len(WANTED), "routines exported")
