"""Client of the test-only program sigdriver: one process per check script,
one request per call (see tests/signal/driver/sigdriver.cpp)."""
import subprocess
import sys

import numpy as np

KINDS = {"f4": np.float32, "f8": np.float64, "i4": np.int32}


class Driver:
    def __init__(self, path=None):
        path = path or sys.argv[1]
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def call(self, line, *arrays):
        """Sends the request and the arrays; returns the reply items (NumPy
        arrays, or str for texts)."""
        self.proc.stdin.write((line + "\n").encode())
        for a in arrays:
            self.proc.stdin.write(np.ascontiguousarray(a).tobytes())
        self.proc.stdin.flush()
        head = self.proc.stdout.readline().split()
        if not head or head[0] != b"OK":
            raise RuntimeError(f"sigdriver failed on: {line}")
        items = []
        for _ in range(int(head[1])):
            kind, count = self.proc.stdout.readline().split()
            kind, count = kind.decode(), int(count)
            if kind == "tx":
                text = self.proc.stdout.read(count + 1)[:-1].decode()
                items.append(text)
            else:
                dt = np.dtype(KINDS[kind])
                data = self.proc.stdout.read(count * dt.itemsize)
                items.append(np.frombuffer(data, dtype=dt).copy())
        return items

    def close(self):
        self.proc.stdin.write(b"quit\n")
        self.proc.stdin.close()
        rc = self.proc.wait()
        self.proc.stdout.close()
        if rc != 0:
            raise RuntimeError(f"sigdriver ended with status {rc}")


def f32(a):
    return np.asarray(a, dtype=np.float32)


def relrms(got, want):
    got = np.asarray(got).astype(np.complex128)
    want = np.asarray(want).astype(np.complex128)
    return np.sqrt(np.mean(np.abs(got - want) ** 2) / np.mean(np.abs(want) ** 2))
