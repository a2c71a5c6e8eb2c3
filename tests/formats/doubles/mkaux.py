#!/usr/bin/env python3
"""Builds the auxiliary directory of the test-double program: every entry of
the program's auxiliary directory linked in, and a command table that also
holds READGSE, READSUDS and WRITEGSE (module 2) when it lacks them.

usage: mkaux.py KEBAUX TARGET
"""
import os
import sys

aux, target = sys.argv[1], sys.argv[2]
os.makedirs(target, exist_ok=True)
for name in os.listdir(aux):
    if name == "clstd":
        continue
    link = os.path.join(target, name)
    if not os.path.lexists(link):
        os.symlink(os.path.join(aux, name), link)
lines = open(os.path.join(aux, "clstd")).read().split("\n")
lines = [l for l in lines if l.strip()]
words = {l.split()[1] for l in lines}
for entry in ("2.32 READGSE", "2.31 READSUDS", "2.24 WRITEGSE"):
    if entry.split()[1] not in words:
        lines.append(entry)
lines.sort(key=lambda l: l.split()[1])
text = "\n".join(lines) + "\n"
path = os.path.join(target, "clstd")
if not os.path.exists(path) or open(path).read() != text:
    with open(path, "w") as f:
        f.write(text)
