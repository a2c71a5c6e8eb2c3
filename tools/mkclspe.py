#!/usr/bin/env python3
"""Writes kebaux/clspe, the command table of the spectral-estimation
sub-process, from kebaux/clstd.

The sub-process knows its own commands (module 11, listed below; SPE itself
is typed at the main prompt) and, so that help, macros and IF/DO work
inside it and the program can be left from it, HELP, MACRO and QUIT of the
executive (with their abbreviations), the control-flow words (module 15)
and BEGINDEVICES (3.1, with BD) of the main table, so that a spectrum can be
drawn to a file (BEGINDEVICES KGF) when no display can be opened.

    tools/mkclspe.py [KEBAUX]      (default: the kebaux folder beside tools/)
"""
import sys

sys.dont_write_bytecode = True  # importing the shared writer leaves nothing in tools/
import mkclsss  # noqa: E402

# Module-11 words: index and word.
ESTIMATION = [
    (2, "COR"),
    (3, "PLOTCOR"),
    (4, "READ"),
    (4, "R"),
    (5, "PLOTPE"),
    (6, "PDS"),
    (7, "MLM"),
    (8, "MEM"),
    (9, "PLOTSPE"),
    (10, "ANNOTATE"),
    (11, "WRITECOR"),
    (12, "WRITESPE"),
    (13, "READCOR"),
    (14, "QUITSPE"),
    (15, "WHITEN"),
]

# HELP, MACRO and QUIT of the executive.
EXECUTIVE = {"1.4", "1.20", "1.1"}


def keep(code):
    return code in EXECUTIVE or code.split(".")[0] == "15" or code == "3.1"


def main():
    mkclsss.write_subtable(mkclsss.auxdir(), "clspe", keep, 11, ESTIMATION)


if __name__ == "__main__":
    main()
