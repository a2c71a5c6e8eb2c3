#!/usr/bin/env python3
"""Writes kebaux/clsss, the command table of the signal-stacking
sub-process, from kebaux/clstd.

The sub-process knows its own commands (module 12, listed below) and, so
that HELP, QUIT, macros and IF/DO work inside it, the executive (module 1)
and control-flow (module 15) words of the main table. Entries are sorted by
their 8-character word as the command lookup needs.

    tools/mkclsss.py [KEBAUX]      (default: the kebaux folder beside tools/)
"""
import os
import sys

# Module-12 words: index and word.
STACKING = [
    (1, "SSS"),
    (20, "QUITSSS"),
    (21, "TRAVELTIME"),
]


def main():
    aux = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kebaux")
    entries = []
    with open(os.path.join(aux, "clstd")) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2:
                continue
            module = int(fields[0].split(".")[0])
            if module in (1, 15):
                entries.append((fields[1], fields[0]))
    words = {w[:8] for w, _ in entries}
    for index, word in STACKING:
        if word[:8] in words:
            sys.exit("mkclsss: %s is in the main table too" % word)
        entries.append((word, "12.%d" % index))
    entries.sort(key=lambda e: e[0][:8].ljust(8).encode())
    with open(os.path.join(aux, "clsss"), "w") as out:
        for word, code in entries:
            out.write("%s %s\n" % (code, word))


if __name__ == "__main__":
    main()
