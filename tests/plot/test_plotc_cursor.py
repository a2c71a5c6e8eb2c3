#!/usr/bin/env python3
"""PLOTC at the cursor of the X11 window on a private Xvfb, keys sent by the
scripted cursor (tests/graphics/xcursor.py), then the files it wrote read
back with Python and replayed on the KGF device by a second run.

    test_plotc_cursor.py KEB KEBAUX

- L, L, Q at two pixels writes two lines "%c%10.5f%10.5f" holding the world
  positions of those pixels; replayed on the KGF device they draw from the
  middle (0.5, 0.5) to the first point and on to the second, exact to one
  page unit.
- Q at once leaves a new file empty.
- "*" with a typed line writes a comment; a sequence [ W 2 B H 1 2 ] is
  written as one line; D removes the last record (the file ends where it
  began); an unknown key prints " Illegal character: " and the key and
  records nothing.
- T with one line and U with two and the empty line write the records and
  the lines.
- REPLAY FILE one draws it and adds the new records after the old ones.
- MACRO box writes offsets from the middle; MACRO alone keeps box.pcm;
  FILE alone after that keeps the name box.pcm and writes world positions.
- M with the line "box 2 90" writes the M record and the line as typed.
- M naming a macro file that does not exist ends PLOTC with a warning that
  names the file and says so, and the next command runs.
"""
import os
import re
import subprocess
import sys
import tempfile

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, HERE)
from termtest import check, failures, start_xvfb  # noqa: E402
from xcursor import ScriptedCursor  # noqa: E402
import kgfcheck  # noqa: E402

RECORD = re.compile(r"^(.)(.{10})(.{10})$")


def lines(path):
    with open(path) as f:
        return f.read().split("\n")[:-1]


def point(line):
    m = RECORD.match(line)
    return (m.group(1), float(m.group(2)), float(m.group(3))) if m else None


def main():
    server, display = start_xvfb("1024x768x24")
    work = tempfile.mkdtemp()
    try:
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
        cur = ScriptedCursor(display)
        script = ["begindevices xwindows", "plotc file one", "plotc file two", "plotc file three",
                  "plotc file four", "plotc macro box", "plotc macro", "plotc file", "plotc file five", "quit"]
        proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                cwd=work, env=env)
        proc.stdin.write(("\n".join(script) + "\n").encode())
        proc.stdin.flush()
        w, h = cur.size

        def world(col, row):
            # The view space fills the plot area: 0..1 across, 0..H/W up.
            x, y = cur.viewspace(col, row)
            return x, y / (h / w)

        a, b = (int(0.2 * (w - 1)), int(0.7 * (h - 1))), (int(0.6 * (w - 1)), int(0.4 * (h - 1)))
        # one: L, L, Q
        cur.keyat("l", *a)
        cur.keyat("L", *b)
        cur.keyat("Q")
        # two: Q at once
        cur.keyat("Q")
        # three: L, comment, sequence, D, unknown key, Q
        cur.keyat("L", *a)
        cur.keyat("*")
        cur.line("a note  ")
        for k in "[W2BH12]":
            cur.keyat(k)
        cur.keyat("D")
        cur.keyat("K")
        cur.keyat("Q")
        # four: T one line, U two lines and the empty one
        cur.keyat("T", *a)
        cur.line("hello")
        cur.keyat("U", *b)
        cur.line("one")
        cur.line("two")
        cur.line("")
        cur.keyat("Q")
        # macro box, macro, file
        cur.keyat("L", *b)
        cur.keyat("Q")
        cur.keyat("L", *a)
        cur.keyat("Q")
        cur.keyat("L", *b)
        cur.keyat("Q")
        # five: M box 2 90
        cur.keyat("M", *a)
        cur.line("box 2 90")
        cur.keyat("Q")
        out = proc.communicate(timeout=300)[0].decode()

        wa, wb = world(*a), world(*b)

        def near(rec, key, p):
            return rec is not None and rec[0] == key and abs(rec[1] - p[0]) < 2e-5 and abs(rec[2] - p[1]) < 2e-5

        one = lines(os.path.join(work, "one.pcf"))
        check(len(one) == 2 and near(point(one[0]), "L", wa) and near(point(one[1]), "L", wb),
              "one.pcf holds L at %s and %s: %r" % (wa, wb, one))
        check(os.path.getsize(os.path.join(work, "two.pcf")) == 0, "Q at once leaves two.pcf empty")
        three = lines(os.path.join(work, "three.pcf"))
        check(len(three) == 2 and near(point(three[0]), "L", wa) and three[1] == "*a note",
              "three.pcf: L and the comment, the sequence removed by D: %r" % three)
        check(out.count(" Illegal character: K\n") == 1, "K is an illegal character: %r" % out)
        four = lines(os.path.join(work, "four.pcf"))
        check(len(four) == 6 and near(point(four[0]), "T", wa) and four[1] == "hello"
              and near(point(four[2]), "U", wb) and four[3:] == ["one", "two", ""],
              "four.pcf: T with its line, U with its lines and the empty one: %r" % four)
        box = lines(os.path.join(work, "box.pcm"))
        check(len(box) == 1 and near(point(box[0]), "L", wb),
              "FILE after MACRO box writes the world position into box.pcm: %r" % box)
        check(not os.path.exists(os.path.join(work, "out.pcm")) and not os.path.exists(os.path.join(work, "out.pcf")),
              "MACRO and FILE without a name keep box.pcm: %s" % os.listdir(work))
        five = lines(os.path.join(work, "five.pcf"))
        check(len(five) == 2 and near(point(five[0]), "M", wa) and five[1] == "box 2 90",
              "five.pcf: the M record and the typed line: %r" % five)

        # The sequence written on its own (before D removed it) and the
        # macro's offsets: a run that writes them and stops. (The first
        # cursor leaves only now, so that the server never stands empty and
        # resets.)
        first, cur = cur, ScriptedCursor(display)
        first.close()
        proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                cwd=work, env=env)
        proc.stdin.write(b"begindevices xwindows\nplotc file six\nplotc macro seven\nplotc replay file one\n"
                         b"plotc file eight\nmessage 'after eight'\nquit\n")
        proc.stdin.flush()
        cur.keyat("[", *a)
        for k in "W2BH12]":
            cur.keyat(k)
        cur.keyat("Q")
        cur.keyat("L", *b)
        cur.keyat("Q")
        cur.keyat("L", *a)
        cur.keyat("Q")
        cur.keyat("M", *a)
        cur.line("nosuch")
        out = proc.communicate(timeout=300)[0].decode()
        cur.close()
        check(" WARNING: File does not exist: nosuch.pcm\n PLOTC ends here.\n" in out and "after eight" in out,
              "M with a macro that does not exist ends PLOTC with a warning: %r" % out[-400:])
        check(lines(os.path.join(work, "eight.pcf")) == [], "no M record for it: %r"
              % lines(os.path.join(work, "eight.pcf")))
        check(lines(os.path.join(work, "six.pcf")) == ["[W2BH12]"], "the sequence is one line [W2BH12]")
        seven = lines(os.path.join(work, "seven.pcm"))
        check(len(seven) == 1 and near(point(seven[0]), "L", (wb[0] - 0.5, wb[1] - 0.5)),
              "a macro file holds offsets from (0.5, 0.5): %r" % seven)

        one = lines(os.path.join(work, "one.pcf"))
        check(len(one) == 3 and near(point(one[2]), "L", wa),
              "REPLAY adds the new records after the replayed ones: %r" % one)

        # one.pcf replayed on the KGF device: from (0.5, 0.5) to a, then b,
        # then back to a.
        r = subprocess.run([KEB], input=b"setdevice kgf\nplotc replay file one\nquit\n", capture_output=True,
                           cwd=work, env=env, timeout=300)
        check(r.returncode == 0, "replay run ends well: %r" % r.stdout)
        drawn, _ = kgfcheck.ops(os.path.join(work, "f001.kgf"))
        segs = [s for s in drawn if len(s) == 2]
        want = [((0.5, 0.5), wa), (wa, wb), (wb, wa)]

        def page(p):
            return (32000 * p[0], 32000 * 0.75 * p[1])

        ok = len(segs) == 3 and all(
            abs(s[i][j] - page(q[i])[j]) <= 1.0 for s, q in zip(segs, want) for i in (0, 1) for j in (0, 1))
        check(ok, "the replay draws (0.5, 0.5) -> %s -> %s -> back: %r" % (wa, wb, segs))
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
