#!/usr/bin/python3
"""The help-option check refuses page words its commands do not take.

    test_check_help_options.py SOURCE_DIR AUX_DIR

Runs tests/command/check_help_options.py on a copy of the help pages into
which words are put that the commands do not parse (texts of messages, the
description of an enumerated value) and from which a value of the check's
own table is taken away, and expects each change reported, and nothing
else.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SRC, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_help_options.py")

# (page, change to the page, the lines the check must print for it).
# A change is (old text, new text) on the page, or words put at the end of
# the first line of its SYNTAX; a page may be changed more than once.
CASES = [
    # Texts of messages the command prints, not words it reads.
    ("chnhdr", "[ERROR] [WARNING]", ["chnhdr: ERROR: on the page, not parsed by the command",
                                     "chnhdr: WARNING: on the page, not parsed by the command"]),
    ("read", "[ERROR] [WARNING]", ["read: ERROR: on the page, not parsed by the command",
                                   "read: WARNING: on the page, not parsed by the command"]),
    ("write", "[ERROR] [WARNING]", ["write: ERROR: on the page, not parsed by the command",
                                    "write: WARNING: on the page, not parsed by the command"]),
    # A word of the descriptions kept beside the enumerated values CHNHDR
    # takes, not one of the values.
    ("chnhdr", "[GEYSER]", ["chnhdr: GEYSER: on the page, not parsed by the command"]),
    # A value of the check's table that has left its page.
    ("readcss", ("MAGNITUDE MB|MS|ML|DEFAULT", "MAGNITUDE MS|ML|DEFAULT"),
     ["readcss: MB: in the table of values (a value of MAGNITUDE, compared with the text read), "
      "not on the page"]),
]


def change(path, how):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if isinstance(how, tuple):
        assert how[0] in text, (path, how[0])
        text = text.replace(how[0], how[1], 1)
    else:
        lines = text.split("\n")
        k = lines.index("SYNTAX") + 1
        lines[k] += " " + how
        text = "\n".join(lines)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


work = tempfile.mkdtemp(prefix="keb-helpcheck-")
try:
    for table in ("clstd", "clspe", "clsss"):
        shutil.copy(os.path.join(AUX, table), work)
    shutil.copytree(os.path.join(AUX, "help"), os.path.join(work, "help"))
    for page, how, _ in CASES:
        change(os.path.join(work, "help", page), how)
    pages = sorted({page for page, _, _ in CASES})
    result = subprocess.run([sys.executable, CHECK, SRC, work] + pages, capture_output=True, text=True,
                            timeout=240)
finally:
    shutil.rmtree(work, ignore_errors=True)

printed = result.stdout.splitlines()
expected = [line for _, _, lines in CASES for line in lines]
failures = []
for line in expected:
    if line not in printed:
        failures.append("not reported: " + line)
for line in printed[:-1]:
    if line not in expected:
        failures.append("reported besides: " + line)
summary = "%d pages checked, %d mismatches" % (len(pages), len(expected))
if not printed or printed[-1] != summary:
    failures.append("summary %r, expected %r" % (printed[-1] if printed else "", summary))
if result.returncode != 1:
    failures.append("exit status %d, expected 1\n%s" % (result.returncode, result.stderr))
for f in failures:
    print("FAIL", f)
print("%d change(s), %d failure(s)" % (len(CASES), len(failures)))
sys.exit(1 if failures else 0)
