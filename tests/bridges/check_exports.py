#!/usr/bin/env python3
"""Checks that the program exports the routines command libraries call by
their C names: `nm -D` of the program lists as defined every routine and
variable that the shipped header (kebaux/include/keblib.h) declares, and
the PC-SUDS routines of its suds.h.

Usage: check_exports.py PROGRAM HEADER"""
import re
import subprocess
import sys

SUDS = (["NewSudsList", "AddSudsListElement", "FreeSuds", "ReadSUDSfile", "ReadSUDSHeaders", "WriteSudsfile",
         "FillTagIn", "Demux", "AllocateArray", "Phasecode", "Codephase", "Instcode", "GetCharAuth",
         "GetCharProg", "GetCharMagType", "Convert2", "Convert4", "Convert8", "ConvertPZArray", "FreeDTList"]
        + [f"Write{code}{part}" for code in ("AD CA CO CS DT DE EQ ER EV ES ED FE FO IN LA LO MO OR PR RE SH SC "
                                             "TE TC TR TS VM").split() for part in ("list", "struct")]
        + ["WriteCSEstruct", "WriteStatIdent", "WriteDTdata"])


def declared(header):
    """The names of the routines and variables the header declares: every
    declaration at file scope that is not a record, typedef or enumeration."""
    lines, joined = [], ""
    for line in open(header, encoding="utf-8").read().split("\n"):
        joined += line
        if joined.endswith("\\"):
            joined = joined[:-1]
            continue
        # Preprocessor lines and the uses of the header's own record macros
        # declare no routine.
        if not joined.lstrip().startswith("#") and not re.fullmatch(r"\s*[A-Z_]+\(\w*\)\s*", joined):
            lines.append(joined)
        joined = ""
    text = re.sub(r"/\*.*?\*/", " ", "\n".join(lines), flags=re.S)
    text = re.sub(r'extern\s+"C"\s*\{', " ", text)  # the C++ linkage block, opened under __cplusplus
    names, depth, statement = [], 0, ""
    for ch in text:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif ch == ";" and depth == 0:
            s = " ".join(statement.split())
            statement = ""
            if not s or s.split()[0] in ("typedef", "enum", "struct"):
                continue
            m = re.search(r"(\w+)\s*\(", s) if "(" in s else re.search(r"(\w+)\s*$", s)
            if m:
                names.append(m.group(1))
        elif depth == 0:
            statement += ch
    return names


program, header = sys.argv[1], sys.argv[2]
wanted = declared(header)
# The parse must see the whole interface: records and codes are not names.
assert len(wanted) > 130 and "indata" in wanted and "kebInput" in wanted and "wfdisc" not in wanted, wanted
wanted += SUDS
out = subprocess.run(["nm", "-D", "--defined-only", program], capture_output=True, text=True, check=True).stdout
defined = {line.split()[-1] for line in out.splitlines() if line.strip()}
missing = [name for name in wanted if name not in defined]
if missing:
    print("not exported:", " ".join(missing))
    sys.exit(1)
print(len(wanted), "routines exported")
