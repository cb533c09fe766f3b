"""Helpers of the package's tests: tavelle-render run as a program, and a
PNG reader of our own (so that pictures are compared as pixels, not as the
bytes of one encoder)."""

import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

RENDER = os.environ.get("TAVELLE_RENDER", "tavelle-render")
SOURCE = os.environ.get("TAVELLE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")


def read_png(path):
    """An 8-bit RGBA, non-interlaced PNG as an H x W x 4 array."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = w * 4
    out = np.zeros((h, stride), np.int32)
    prev = np.zeros(stride, np.int32)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        row = np.zeros(stride, np.int32)
        for x in range(stride):
            a = row[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            row[x] = (line[x] + p) & 255
        out[y] = row
        prev = row
    return out.astype(np.uint8).reshape(h, w, 4)


@pytest.fixture
def render_program(tmp_path):
    """Runs tavelle-render on a model with options; the picture as an array."""

    def run(model, *options):
        out = tmp_path / "program.png"
        subprocess.run([RENDER, "--no-progress", *options, str(model), str(out)], check=True,
                       stderr=subprocess.PIPE)
        return read_png(out)

    return run
