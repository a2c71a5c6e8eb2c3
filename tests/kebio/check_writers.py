#!/usr/bin/env python3
"""Runs the C program of writers.c (linked with kebio alone) in a scratch
directory and reads what it wrote with Python's struct module: the evenly
spaced file of wkeb1_ and the unevenly spaced file of wkeb0, written over a
longer file of the same name."""
import os
import struct
import subprocess
import sys
import tempfile

UNDEF = -12345.0


def words(path):
    data = open(path, "rb").read()
    assert len(data) % 4 == 0, len(data)
    return data


def floats(data, first, count):
    return list(struct.unpack(f">{count}f", data[4 * first:4 * (first + count)]))


def ints(data, first, count):
    return list(struct.unpack(f">{count}i", data[4 * first:4 * (first + count)]))


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        # The second file's name holds an older, longer file first.
        with open(os.path.join(tmp, "uneven.keb"), "wb") as f:
            f.write(b"\x7f" * 4000)
        r = subprocess.run([program, "even.keb", "uneven.keb"], cwd=tmp, capture_output=True, text=True)
        assert r.returncode == 0, (r.returncode, r.stdout, r.stderr)

        even = words(os.path.join(tmp, "even.keb"))
        assert len(even) == 4 * (158 + 5), len(even)
        delta, depmin, depmax = floats(even, 0, 3)
        b, e = floats(even, 5, 2)
        assert (delta, b, e) == (0.5, 2.0, 4.0), (delta, b, e)
        assert (depmin, depmax) == (UNDEF, UNDEF)
        nvhdr, npts = ints(even, 76, 1)[0], ints(even, 79, 1)[0]
        assert (nvhdr, npts) == (6, 5), (nvhdr, npts)
        assert ints(even, 85, 1) == [1], "IFTYPE ITIME"
        assert ints(even, 105, 4) == [1, 0, 1, 1], "LEVEN, LPSPOL, LOVROK, LCALDA"
        assert floats(even, 158, 5) == [1.5, -2.0, 3.25, 0.0, 7.0]
        # Undefined texts, as every KEB binary file holds them.
        assert even[448:464] == b"-12345          ", even[448:464]
        assert even[440:448] == b"-12345  "

        uneven = words(os.path.join(tmp, "uneven.keb"))
        assert len(uneven) == 4 * (158 + 10), len(uneven)
        assert ints(uneven, 105, 1) == [0], "LEVEN false"
        assert floats(uneven, 158, 5) == [1.5, -2.0, 3.25, 0.0, 7.0], "y first"
        assert floats(uneven, 163, 5) == [0.0, 0.5, 1.5, 3.0, 5.0], "then x"
    print("ok")


main()
