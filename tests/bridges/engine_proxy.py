#!/usr/bin/env python3
"""A stand-in for octave-cli that the interrupt tests put first on KEB's
PATH, so that KEB's engine library starts it as its engine: it runs the
real octave-cli ($KEBTEST_OCTAVE) as its child, in its own process group,
and hands it KEB's input line by line; Octave's output goes straight to
KEB. Before it hands on the first line that holds $KEBTEST_AT, it makes
the file $KEBTEST_MARK and then, as $KEBTEST_HOW says:

    stop   stops its whole process group (itself and Octave), as a user's
           SIGSTOP to the engine would; a SIGCONT sets both going again;
    hold   holds the line until a SIGCONT comes (an engine busy with the
           step, which goes on at KEB's interrupt).

Without $KEBTEST_AT it only hands the lines on. An interrupt sent to the
group is Octave's to take."""
import os
import signal
import subprocess
import sys


def main():
    octave = subprocess.Popen([os.environ["KEBTEST_OCTAVE"]] + sys.argv[1:], stdin=subprocess.PIPE)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # A SIGCONT that comes before the wait is kept for it.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGCONT})
    at = os.environ.get("KEBTEST_AT", "").encode()
    how = os.environ.get("KEBTEST_HOW", "stop")
    mark = os.environ.get("KEBTEST_MARK", "")
    for line in iter(sys.stdin.buffer.readline, b""):
        if at and at in line:
            at = b""
            with open(mark, "w"):
                pass
            if how == "stop":
                os.killpg(0, signal.SIGSTOP)
            else:
                signal.sigwait({signal.SIGCONT})
        try:
            octave.stdin.write(line)
            octave.stdin.flush()
        except BrokenPipeError:
            break
    try:
        octave.stdin.close()
    except BrokenPipeError:
        pass
    sys.exit(octave.wait())


main()
