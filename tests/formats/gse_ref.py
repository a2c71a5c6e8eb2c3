#!/usr/bin/env python3
"""GSE 2.0 integer coding: an independent reference against KEB's coder.

The reference below is written from the published GSE 2.0 message rules:
second differences of 32-bit integers, the CM6 alphabet and bit layout
(first character: 32 = more follow, 16 = negative, 4 bits of magnitude;
further characters: 32 = more follow, 5 bits), 80-character lines, and the
CHK2 checksum modulo 100,000,000. KEB's routines run in the test-only
program gsedriver (argument 1), one routine per run.

  gse_ref.py GSEDRIVER
"""
import random
import struct
import subprocess
import sys
import unittest

DRIVER = None
ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
MAX_CM6 = 2**27 - 1


def i32(v):
    """The value as a 32-bit two's complement integer."""
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def diff2(samples):
    """Second differences: d[0] = s[0], d[1] = s[1] - 2 s[0],
    d[i] = s[i] - 2 s[i-1] + s[i-2], in 32-bit arithmetic."""
    out = []
    for i, s in enumerate(samples):
        a = samples[i - 1] if i >= 1 else 0
        b = samples[i - 2] if i >= 2 else 0
        out.append(i32(s - 2 * a + b))
    return out


def integrate2(d):
    out, first, second = [], 0, 0
    for v in d:
        first = i32(first + v)
        second = i32(second + first)
        out.append(second)
    return out


def cm6_value(v):
    """One value as CM6 characters."""
    m = min(abs(v), MAX_CM6)
    groups = [m & 31]
    m >>= 5
    while m >= 16 or (m and len(groups) == 0):
        groups.append(m & 31)
        m >>= 5
    if m:
        groups.append(m)
    # groups holds low-to-high 5-bit groups; the top one must fit 4 bits.
    if groups[-1] >= 16:
        groups.append(0)
    groups.reverse()
    codes = []
    for k, g in enumerate(groups):
        c = g
        if k < len(groups) - 1:
            c |= 32
        if k == 0 and v < 0:
            c |= 16
        codes.append(ALPHABET[c])
    return "".join(codes)


def cm6_encode(d):
    chars = "".join(cm6_value(v) for v in d)
    lines = [chars[k:k + 80] for k in range(0, len(chars), 80)] or [""]
    lines[-1] = lines[-1].ljust(80)
    return "\n".join(lines)


def cm6_decode(text):
    out, value, negative, started = [], 0, False, False
    for ch in text:
        if ch in "\r\n":
            continue
        if ch == " ":
            break
        c = ALPHABET.index(ch) if ch in ALPHABET else 0
        if not started:
            negative, value, started = bool(c & 16), c & 15, True
        else:
            value = (value << 5) | (c & 31)
        if not c & 32:
            out.append(i32(-value if negative else value))
            started = False
    return out


def chk2(values):
    """The CHK2 checksum with truncating remainders, as C's % gives."""
    mod = 100000000

    def rem(x):
        return x - int(x / mod) * mod if abs(x) >= mod else x

    s = 0
    for v in values:
        s = rem(s + rem(v))
    return abs(s)


def run(op, data):
    r = subprocess.run([DRIVER, op], input=data, stdout=subprocess.PIPE, check=False)
    if r.returncode != 0:
        raise AssertionError("gsedriver %s: status %d" % (op, r.returncode))
    return r.stdout


def pack(values):
    return struct.pack("<%di" % len(values), *values)


def unpack(raw):
    return list(struct.unpack("<%di" % (len(raw) // 4), raw))


def keb_cm6(samples):
    return run("cm6", run("diff", pack(samples))).decode("ascii")


def random_walk(n, seed, step):
    rng = random.Random(seed)
    v, out = 0, []
    for _ in range(n):
        v += rng.randint(-step, step)
        out.append(i32(v))
    return out


SAMPLE_SETS = {
    "one to five": [1, 2, 3, 4, 5],
    "zeros": [0] * 10,
    "one value": [-7],
    "largest carried": [MAX_CM6, -MAX_CM6, 0, MAX_CM6],
    "beyond, clamped": [2**27, -(2**27) - 5, 2**31 - 1, -(2**31), 3],
    "walk of small steps": random_walk(100000, 1, 20),
    "walk of large steps": random_walk(100000, 2, 2**22),
    "exactly 80 characters": [0] * 80,
    "81 characters": [0] * 81,
    "group bounds": [15, 16, 511, 512, 16383, 16384, 524287, 524288, 16777215, 16777216, -15, -16, -512],
}


class Cm6(unittest.TestCase):
    def test_sets(self):
        for name, samples in SAMPLE_SETS.items():
            with self.subTest(set=name):
                d = diff2(samples)
                self.assertEqual(unpack(run("diff", pack(samples))), d)
                ref = cm6_encode(d)
                text = keb_cm6(samples)
                self.assertEqual(text, ref)
                self.assertFalse(text.endswith("\n"))
                self.assertTrue(all(len(line) == 80 for line in text.split("\n")))
                clamped = [max(-MAX_CM6, min(MAX_CM6, v)) for v in d]
                # Each decoder reads the other's text.
                self.assertEqual(unpack(run("dec6", text.encode())), clamped)
                self.assertEqual(cm6_decode(ref), clamped)
                if clamped == d:
                    self.assertEqual(unpack(run("undiff", pack(d))), samples)
                self.assertEqual(int(run("chk", pack(samples))), chk2(samples))

    def test_layout(self):
        text = keb_cm6([1, 2, 3, 4, 5])
        self.assertEqual(len(text), 80)
        self.assertEqual(text[5:], " " * 75)
        self.assertEqual(unpack(run("undiff", run("dec6", text.encode()))), [1, 2, 3, 4, 5])
        self.assertEqual(keb_cm6([0] * 80), "+" * 80)
        self.assertEqual(keb_cm6([0] * 81), "+" * 80 + "\n+" + " " * 79)
        self.assertEqual(run("cm6", b"").decode(), " " * 80)

    def test_decoder_cut(self):
        # A blank in the middle of a value ends the data before it; line
        # ends inside a value are skipped.
        text = cm6_encode([3, 100000, 5]).rstrip()
        self.assertEqual(len(cm6_value(100000)), 4)
        cut = text[:3] + " " + text[3:]
        self.assertEqual(unpack(run("dec6", cut.encode())), [3])
        broken = text[:3] + "\r\n" + text[3:]
        self.assertEqual(unpack(run("dec6", broken.encode())), [3, 100000, 5])


class Checksum(unittest.TestCase):
    def test_values(self):
        cases = [
            [],
            [99999999, 1],
            [-99999999, -1, -5],
            [2**31 - 1, -(2**31), 123456789],
            random_walk(5000, 3, 2**30),
        ]
        for values in cases:
            with self.subTest(values=values[:4]):
                self.assertEqual(int(run("chk", pack(values))), chk2(values))
        self.assertEqual(chk2([99999999, 1]), 0)


def bits7(v):
    """One value in the 7-bit form: first unit 64 more, 32 negative, 5 bits;
    further units 64 more, 6 bits."""
    m = abs(v)
    groups = [m & 63]
    m >>= 6
    while m:
        groups.append(m & 63)
        m >>= 6
    if groups[-1] >= 32:
        groups.append(0)
    groups.reverse()
    out = []
    for k, g in enumerate(groups):
        c = g | (64 if k < len(groups) - 1 else 0) | (32 if k == 0 and v < 0 else 0)
        out.append(c)
    return bytes(out)


def bits8(v):
    m = abs(v)
    groups = [m & 127]
    m >>= 7
    while m:
        groups.append(m & 127)
        m >>= 7
    if groups[-1] >= 64:
        groups.append(0)
    groups.reverse()
    return bytes(g | (128 if k < len(groups) - 1 else 0) | (64 if k == 0 and v < 0 else 0)
                 for k, g in enumerate(groups))


class SevenAndEight(unittest.TestCase):
    def test_vectors(self):
        # No unit may be a zero byte: the text ends at its first NUL.
        values = [5, -5, 31, 32, -1000, 123457, -(2**31 - 1)]
        seven = b"".join(bits7(v) for v in values)
        eight = b"".join(bits8(v) for v in values)
        cases = [
            ("dec7", seven, values),
            ("dec8", eight, values),
            # the end marker stops decoding whatever follows
            ("dec7", bits7(7) + b"\x40\x40" + bits7(9), [7]),
            ("dec8", bits8(7) + b"\x80\x80" + bits8(9), [7]),
            # the adjust marker: 32 down from zero or above, up from below
            ("dec7", bits7(10) + b"\x40\x03" + bits7(1), [-22, 1]),
            ("dec7", bits7(-5) + b"\x40\x0f", [27]),
            ("dec8", bits8(1) + b"\x80\x01", [-31]),
            ("dec8", bits8(-40) + b"\x80\x02" + bits8(2), [-8, 2]),
            # an adjust marker before any value, or a value wider than 32
            # bits, ends the data
            ("dec7", b"\x40\x03" + bits7(4), []),
            ("dec8", bits8(3) + b"\x81\xff\xff\xff\xff\x01" + bits8(4), [3]),
            # characters of the 7-bit form are taken modulo 128
            ("dec7", bytes([5 + 128]), [5]),
        ]
        for op, text, expected in cases:
            with self.subTest(op=op, text=text):
                self.assertEqual(unpack(run(op, text)), expected)


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main()
