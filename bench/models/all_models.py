#!/usr/bin/env python3
"""tavelle-render on every model file of Debian's assimp-testmodels, at default options.

Prints how many render, how many are empty, how many exit 4 (nothing in view),
how many of the models with a texture show it (the picture changes when
rendered again with --no-textures) and how many had their up axis guessed, and
writes a contact sheet of every picture so the rest (upright, lit, framed) can
be judged by eye.

usage: all_models.py [--render PATH] [--out DIR] [--jobs N] [--size W H] [MODELS_DIR]

Whether a model has a texture comes from the importer's own command-line tool
(`assimp info`, package assimp-utils), not from tavelle-render.
"""
import argparse
import concurrent.futures
import os
import pathlib
import struct
import subprocess
import sys
import zlib

SKIP_DIRS = {"ReferenceImages", "SourceFiles"}


def model_extensions():
    out = subprocess.run(["assimp", "listext"], capture_output=True, text=True, check=True).stdout
    return {e.strip().lstrip("*.").lower() for e in out.split(";") if e.strip()}


def model_files(root, exts):
    for path in sorted(pathlib.Path(root).rglob("*")):
        if not path.is_file() or SKIP_DIRS & set(path.relative_to(root).parts):
            continue
        if path.suffix.lstrip(".").lower() in exts:
            yield path


def has_texture(path):
    try:
        out = subprocess.run(["assimp", "info", str(path)], capture_output=True, text=True,
                             timeout=60, errors="replace").stdout
    except subprocess.TimeoutExpired:
        return False
    lines = out.splitlines()
    try:
        i = lines.index("Texture Refs:")
    except ValueError:
        return False
    return any(l.startswith("    '") for l in lines[i + 1:i + 3])


def read_png_rgba(path):
    """8-bit RGBA, non-interlaced PNG (what tavelle-render writes) as rows of bytes."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (n,), kind = struct.unpack(">I", data[pos:pos + 4]), data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                raise ValueError("not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b, c = prev[x], prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def write_png_rgb(path, width, height, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(pixels[y * width * 3:(y + 1) * width * 3]) for y in range(height))
    pathlib.Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
        ">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 6)) +
        chunk(b"IEND", b""))


def render_one(args, index, path):
    out = pathlib.Path(args.out) / f"{index:04d}.png"
    cmd = [args.render, "-s", str(args.size[0]), str(args.size[1]), "-j", "1", "--no-progress",
           str(path), str(out)]
    try:
        run = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout,
                             errors="replace")
        code, err = run.returncode, run.stderr
    except subprocess.TimeoutExpired:
        code, err = "timeout", ""
    covered, thumb = 0, None
    if code == 0 and out.exists():
        w, h, rows = read_png_rgba(out)
        covered = sum(1 for r in rows for x in range(3, w * 4, 4) if r[x] != 0)
        thumb = thumbnail(w, h, rows)
    textured = has_texture(path)
    # A texture shows when leaving textures out changes the picture.
    texture_shown = False
    if textured and code == 0 and covered > 0:
        bare = pathlib.Path(args.out) / f"{index:04d}_bare.png"
        try:
            subprocess.run(cmd[:-2] + ["--no-textures", str(path), str(bare)], capture_output=True,
                           timeout=args.timeout)
            texture_shown = bare.exists() and out.read_bytes() != bare.read_bytes() and \
                changed_share(read_png_rgba(out)[2], read_png_rgba(bare)[2]) > 0.01
        except subprocess.TimeoutExpired:
            pass
        if bare.exists():
            bare.unlink()
    up = next((l for l in err.splitlines() if "which way is up" in l), "")
    return dict(path=path, out=out, code=code, stderr=err, covered=covered, thumb=thumb,
                textured=textured, texture_shown=texture_shown, up_guessed=up)


def changed_share(rows_a, rows_b):
    """Share of the covered pixels whose colour differs by more than 8 levels."""
    changed = covered = 0
    for ra, rb in zip(rows_a, rows_b):
        for x in range(0, len(ra), 4):
            if ra[x + 3] == 0 and rb[x + 3] == 0:
                continue
            covered += 1
            changed += max(abs(ra[x + k] - rb[x + k]) for k in range(4)) > 8
    return changed / covered if covered else 0.0


CELL = 96


def thumbnail(w, h, rows, size=CELL - 2):
    """The picture shrunk to size × size RGB over a checker (nearest sample)."""
    px = bytearray(size * size * 3)
    for cy in range(size):
        row = rows[cy * h // size]
        for cx in range(size):
            r, g, b, a = row[(cx * w // size) * 4:(cx * w // size) * 4 + 4]
            bg = 200 if ((cx // 8 + cy // 8) % 2) else 160
            o = (cy * size + cx) * 3
            px[o:o + 3] = bytes((c * a + bg * (255 - a)) // 255 for c in (r, g, b))
    return bytes(px)


def contact_sheet(results, path, columns=20):
    shown = [r for r in results if r["thumb"] is not None]
    rows_n = max(1, (len(shown) + columns - 1) // columns)
    W, H, t = columns * CELL, rows_n * CELL, CELL - 2
    sheet = bytearray([40, 40, 40]) * (W * H)
    for i, r in enumerate(shown):
        ox, oy = (i % columns) * CELL, (i // columns) * CELL
        for cy in range(t):
            o = ((oy + cy) * W + ox) * 3
            sheet[o:o + t * 3] = r["thumb"][cy * t * 3:(cy + 1) * t * 3]
    write_png_rgb(path, W, H, sheet)
    return shown


def main():
    here = pathlib.Path(__file__).resolve().parent
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("models", nargs="?", default="/usr/share/assimp/models")
    p.add_argument("--render", default=str(here.parents[1] / "build/release/tools/render/tavelle-render"))
    p.add_argument("--out", default="/tmp/tavelle-all-models")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--size", type=int, nargs=2, default=[640, 480])
    p.add_argument("--timeout", type=float, default=120)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    files = list(model_files(args.models, model_extensions()))
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        results = list(pool.map(render_one, [args] * len(files), range(len(files)), files))

    def count(pred):
        return sum(1 for r in results if pred(r))
    drawn = lambda r: r["code"] == 0 and r["covered"] > 0
    tex_warned = lambda r: "textur" in r["stderr"].lower()
    listing = pathlib.Path(args.out) / "results.txt"
    with open(listing, "w") as f:
        for i, r in enumerate(results):
            f.write(f"{i:04d}\t{r['code']}\t{r['covered']}\t{'T' if r['textured'] else '-'}"
                    f"{'v' if r['texture_shown'] else ''}\t"
                    f"{r['path'].relative_to(args.models)}\t"
                    f"{' | '.join(r['stderr'].strip().splitlines())}\n")
    shown = contact_sheet(results, pathlib.Path(args.out) / "sheet.png")
    print(f"model files:                 {len(results)}")
    print(f"rendered (something drawn):  {count(drawn)}")
    print(f"empty (exit 0, nothing):     {count(lambda r: r['code'] == 0 and r['covered'] == 0)}")
    print(f"exit 4 (nothing in view):    {count(lambda r: r['code'] == 4)}")
    print(f"exit 2 (model unreadable):   {count(lambda r: r['code'] == 2)}")
    print(f"other exits or timeouts:     {count(lambda r: r['code'] not in (0, 2, 4))}")
    print(f"with a texture (assimp):     {count(lambda r: r['textured'])}")
    print(f"  drawn, no texture warning: {count(lambda r: r['textured'] and drawn(r) and not tex_warned(r))}")
    print(f"  drawn, texture warning:    {count(lambda r: r['textured'] and drawn(r) and tex_warned(r))}")
    print(f"  texture visible:           {count(lambda r: r['texture_shown'])}")
    print(f"  not visible, no warning:   "
          f"{count(lambda r: r['textured'] and drawn(r) and not r['texture_shown'] and not tex_warned(r))}")
    print(f"up axis guessed (named):     {count(lambda r: r['up_guessed'])}")
    print(f"per model: {listing}; contact sheet of the {len(shown)} pictures (upright? lit?): "
          f"{pathlib.Path(args.out) / 'sheet.png'}")


if __name__ == "__main__":
    sys.exit(main())
