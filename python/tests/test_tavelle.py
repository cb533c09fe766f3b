import os
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import tavelle
from conftest import EXAMPLES, read_png

CRATE = os.path.join(EXAMPLES, "models", "crate.obj")


def write_obj(path, vertices, faces, normals=None, uvs=None, colors=None, texture_png=None, kd="0.8 0.8 0.8"):
    """The mesh as an OBJ file with its material, as an exporter writes it."""
    base = os.path.splitext(os.path.basename(path))[0]
    with open(path, "w") as f:
        f.write(f"mtllib {base}.mtl\n")
        for i, v in enumerate(vertices):
            extra = "" if colors is None else " " + " ".join(repr(c / 255.0) for c in colors[i][:3])
            f.write("v " + " ".join(repr(float(x)) for x in v) + extra + "\n")
        for n in normals if normals is not None else []:
            f.write("vn " + " ".join(repr(float(x)) for x in n) + "\n")
        for t in uvs if uvs is not None else []:
            f.write("vt " + " ".join(repr(float(x)) for x in t) + "\n")
        f.write("usemtl m\n")
        for face in faces:
            corner = []
            for i in face:
                i += 1
                if uvs is not None and normals is not None:
                    corner.append(f"{i}/{i}/{i}")
                elif uvs is not None:
                    corner.append(f"{i}/{i}")
                elif normals is not None:
                    corner.append(f"{i}//{i}")
                else:
                    corner.append(str(i))
            f.write("f " + " ".join(corner) + "\n")
    with open(os.path.join(os.path.dirname(path), base + ".mtl"), "w") as f:
        f.write(f"newmtl m\nKd {kd}\n")
        if texture_png:
            f.write(f"map_Kd {texture_png}\n")


# A box of quads with one corner cut off (a triangle and two pentagons would
# not be convex; the cut makes triangles), in whole and half units.
BOX_V = np.array([[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1],
                  [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]], np.float32) * np.float32(1.5)
BOX_QUADS = np.array([[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [2, 3, 7, 6], [1, 2, 6, 5], [0, 4, 7, 3]])
TETRA_V = np.array([[0, 2, 0], [-2, -1, 1.5], [2, -1, 1.5], [0, -1, -2]], np.float32)
TETRA_F = np.array([[0, 1, 2], [0, 2, 3], [0, 3, 1], [1, 3, 2]])
COLOURS = np.array([[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 0]], np.uint8)


@pytest.mark.parametrize("case", ["triangles", "quads", "normals", "colours", "flat_two_lights"])
def test_array_mesh_gives_the_pixels_of_the_same_mesh_as_a_file(tmp_path, render_program, case):
    options = dict(size=(96, 72))
    program = ["-s", "96", "72"]
    normals = colors = None
    if case == "triangles":
        v, f = TETRA_V, TETRA_F
    elif case == "quads":
        v, f = BOX_V, BOX_QUADS
    elif case == "normals":
        v, f = BOX_V, BOX_QUADS
        normals = BOX_V / np.float32(1.5)  # unit length over sqrt 3 corners: normalised on the way
    elif case == "colours":
        v, f, colors = TETRA_V, TETRA_F, COLOURS
    else:
        v, f = BOX_V, BOX_QUADS
        options.update(flat=True, lights=[tavelle.Light((0, 0, -1), (200, 120, 40)), tavelle.Light((-1, 2, -1))],
                       camera=tavelle.Camera(eye=(3, 4, -6), target=(0, 0, 0), fov=40), filter="BOX16F")
        program += ["--flat", "-l", "0", "0", "-1", "200", "120", "40", "-l", "-1", "2", "-1", "-f", "BOX16F",
                    "--eye", "3", "4", "-6", "--target", "0", "0", "0", "--fov", "40"]
    obj = tmp_path / "mesh.obj"
    write_obj(obj, v, f, normals=normals, colors=colors)
    got = tavelle.render(tavelle.Mesh(v, f, normals=normals, colors=colors), **options)
    want = render_program(obj, *program)
    assert got.shape == (72, 96, 4) and got.dtype == np.uint8
    assert (got[..., 3] > 0).sum() > 500, "the mesh fills part of the frame"
    np.testing.assert_array_equal(got, want)
    # A model file through the package gives the same again.
    np.testing.assert_array_equal(tavelle.render(str(obj), **options), want)


def checker():
    """An 8 x 8 texture of four blocks: red, green over blue, white (top row first)."""
    blocks = np.array([[[255, 0, 0], [0, 255, 0]], [[0, 0, 255], [255, 255, 255]]], np.uint8)
    return np.repeat(np.repeat(blocks, 4, axis=0), 4, axis=1)


def test_a_textured_quad_shows_its_texture_the_right_way_up(tmp_path, render_program):
    v = np.array([[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], np.float32)
    uv = np.array([[0, 0], [1, 0], [1, 1], [0, 1]], np.float32)
    quad = tavelle.Mesh(v, [[0, 1, 2, 3]], uvs=uv, texture=checker(), color=(255, 255, 255))
    camera = tavelle.Camera(eye=(0, 0, 4), target=(0, 0, 0), fov=30)
    light = tavelle.Light((0, 0, -1))
    got = tavelle.render(quad, size=(80, 80), camera=camera, lights=light)
    h, w = got.shape[:2]
    # The quad fills 1 / tan 15 degrees / 4 of the frame: the blocks' middles.
    a, b = int(h * 0.28), int(h * 0.72)
    quarter = {"top left": got[a, a], "top right": got[a, b], "bottom left": got[b, a], "bottom right": got[b, b]}
    dominant = {k: tuple(int(c > 128) for c in p[:3]) for k, p in quarter.items()}
    assert dominant == {"top left": (1, 0, 0), "top right": (0, 1, 0),
                        "bottom left": (0, 0, 1), "bottom right": (1, 1, 1)}, quarter
    assert all(p[3] == 255 for p in quarter.values())
    # The same quad as a file with its texture as a PNG: the same pixels.
    tavelle.write_png(tmp_path / "tex.png", np.concatenate([checker(), np.full((8, 8, 1), 255, np.uint8)], axis=2))
    write_obj(tmp_path / "quad.obj", v, [[0, 1, 2, 3]], uvs=uv, texture_png="tex.png", kd="1 1 1")
    want = render_program(tmp_path / "quad.obj", "-s", "80", "80", "--eye", "0", "0", "4", "--target", "0", "0", "0",
                          "--fov", "30", "-l", "0", "0", "-1")
    np.testing.assert_array_equal(got, want)


def test_an_orthographic_camera_as_the_program_renders_it(tmp_path, render_program):
    # The 2 x 2 square framed orthographically: half the view's height is
    # its bounding radius sqrt 2 grown by the 5 % margin, whatever the orbit.
    v = np.array([[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], np.float32)
    write_obj(tmp_path / "sq.obj", v, [[0, 1, 2, 3]])
    got = tavelle.render(tavelle.Mesh(v, [[0, 1, 2, 3]]), size=(120, 120), camera=tavelle.Camera(ortho=True))
    np.testing.assert_array_equal(got, render_program(tmp_path / "sq.obj", "-s", "120", "120", "--ortho"))
    camera = tavelle.Camera(eye=(0, 0, 5), target=(0, 0, 0), fov=40, ortho=True)
    for turned in (camera, camera.orbit(30)):
        got = tavelle.render(tavelle.Mesh(v, [[0, 1, 2, 3]]), size=(120, 120), camera=turned)
        unit = 120 / (2 * 5 * np.tan(np.radians(20)))
        share = np.cos(np.radians(30)) if turned is not camera else 1
        assert abs(got[..., 3].sum() / 255 - 4 * unit * unit * share) < 4 * unit * 0.5
    assert camera.orbit(30).ortho


def read_pfm(path):
    with open(path, "rb") as f:
        data = f.read()
    head = data.split(b"\n", 3)
    assert head[0] == b"Pf" and float(head[2]) < 0
    w, h = (int(x) for x in head[1].split())
    return np.frombuffer(head[3], "<f4").reshape(h, w)[::-1]


def test_depth_as_the_program_writes_it(tmp_path, render_program):
    v = np.array([[-1, -1, 0.5], [1, -1, -0.5], [1, 1, -0.5], [-1, 1, 0.5]], np.float32)
    write_obj(tmp_path / "tilt.obj", v, [[0, 1, 2, 3]])
    for ortho in (False, True):
        camera = tavelle.Camera(eye=(0, 0, 4), target=(0, 0, 0), fov=90, ortho=ortho)
        rgba, depth = tavelle.render(tavelle.Mesh(v, [[0, 1, 2, 3]]), size=(64, 48), camera=camera, depth=True,
                                     up_axis="y")
        assert rgba.shape == (48, 64, 4) and depth.shape == (48, 64) and depth.dtype == np.float32
        args = ["-s", "64", "48", "--eye", "0", "0", "4", "--target", "0", "0", "0", "--fov", "90", "--up-axis", "y",
                "--depth", str(tmp_path / "d.pfm")] + (["--ortho"] if ortho else [])
        np.testing.assert_array_equal(rgba, render_program(tmp_path / "tilt.obj", *args))
        np.testing.assert_array_equal(depth, read_pfm(tmp_path / "d.pfm"))
        assert depth[0, 0] == 0 and 3.4 < depth[24, 32] < 4.1
        np.testing.assert_array_equal(tavelle.render(str(tmp_path / "tilt.obj"), size=(64, 48), camera=camera,
                                                     depth=True, up_axis="y")[1], depth)


def test_a_model_file_and_background_as_the_program_renders_them(render_program):
    got = tavelle.render(CRATE, size=(120, 90), background=(255, 255, 255))
    np.testing.assert_array_equal(got, render_program(CRATE, "-s", "120", "90", "-b", "255", "255", "255"))
    assert (got[..., 3] == 255).all()


def damaged_packets(tmp_path):
    data = bytearray(open(os.path.join(EXAMPLES, "showcase.pac"), "rb").read())
    for i in range(200, 264):
        data[i] ^= 0xA5
    path = tmp_path / "damaged.pac"
    path.write_bytes(bytes(data))
    return path


def test_failures_raise_errors_with_the_programs_code(tmp_path):
    cases = [
        (tmp_path / "missing.obj", {}, 2, "cannot load"),
        (damaged_packets(tmp_path), {"size": (40, 30)}, 35, "getVertList"),
        (CRATE, {"size": (0, 30)}, 1, "size"),
        (CRATE, {"filter": "SHARPEST"}, 1, "unknown filter"),
        (CRATE, {"camera": tavelle.Camera(eye=(0, 0, 50), target=(0, 0, 100))}, 4, "in view"),
    ]
    for model, options, code, says in cases:
        with pytest.raises(tavelle.Error) as caught:
            tavelle.render(model, **options)
        assert caught.value.code == code
        assert says in caught.value.message and caught.value.message
    # The interpreter goes on, and renders as before.
    assert tavelle.render(CRATE, size=(32, 24)).shape == (24, 32, 4)


def test_a_damaged_file_and_a_missing_model_leave_the_interpreter_running(tmp_path):
    script = (
        "import sys, tavelle\n"
        "for model in sys.argv[1:]:\n"
        "    try:\n"
        "        tavelle.render(model, size=(40, 30), threads=4)\n"
        "    except tavelle.Error as e:\n"
        "        print('raised', e.code)\n"
        "print('alive')\n"
    )
    run = subprocess.run([sys.executable, "-c", script, str(damaged_packets(tmp_path)), str(tmp_path / "none.obj")],
                         capture_output=True, text=True, env=os.environ)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.split()
    assert lines[-1] == "alive" and lines.count("raised") == 2, run.stdout
    assert run.stderr == "", "messages go into the exceptions"


def test_renders_on_python_threads_at_once_match_one_at_a_time():
    jobs = [dict(size=(90, 60), threads=2), dict(size=(64, 64), filter="AHSV", threads=1),
            dict(size=(70, 50), camera=tavelle.Camera(eye=(3, 2, 4), target=(0, 0, 0)), threads=3)]
    alone = [tavelle.render(CRATE, **j) for j in jobs]
    mesh = tavelle.Mesh(TETRA_V, TETRA_F, colors=COLOURS)
    mesh_alone = tavelle.render(mesh, size=(50, 50))
    running, most = [0], [0]
    lock = threading.Lock()

    def one(k):
        with lock:
            running[0] += 1
            most[0] = max(most[0], running[0])
        try:
            if k % 4 == 3:
                return tavelle.render(mesh, size=(50, 50))
            return tavelle.render(CRATE, **jobs[k % 4])
        finally:
            with lock:
                running[0] -= 1

    with ThreadPoolExecutor(6) as pool:
        got = list(pool.map(one, range(12)))
    for k, picture in enumerate(got):
        np.testing.assert_array_equal(picture, mesh_alone if k % 4 == 3 else alone[k % 4])
    assert most[0] > 1


def test_the_interpreter_runs_on_while_a_render_does():
    started, done = threading.Event(), []

    def work():
        started.set()
        done.append(tavelle.render(CRATE, size=(640, 480), filter="BOX16F", threads=1))

    worker = threading.Thread(target=work)
    worker.start()
    started.wait()
    # Time this thread sees pass while the render runs: with the lock held
    # through the render it would see none of it.
    begin = time.perf_counter()
    seen = 0.0
    while not done:
        seen = time.perf_counter() - begin
    worker.join()
    assert done[0].shape == (480, 640, 4)
    assert seen > 0.05, "the render let go of the interpreter's lock"


@pytest.mark.parametrize("arrays, says", [
    (dict(vertices=np.zeros((4, 2)), faces=[[0, 1, 2]]), "vertices"),
    (dict(vertices=np.zeros((3, 3)), faces=np.zeros((2, 2), int)), "faces"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1, 3]]), "vertices from 0 to 3"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1]]), "three or more"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1, 2]], normals=np.zeros((2, 3))), "normals"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1, 2]], colors=np.zeros((3, 5))), "colors"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1, 2]], texture=np.zeros((2, 2, 3), np.uint8)), "uvs"),
    (dict(vertices=np.zeros((3, 3)), faces=[[0, 1, 2]], uvs=np.zeros((3, 2)), texture=np.zeros((2, 2))), "texture"),
    (dict(vertices=np.zeros((3, 3)), faces=np.array([[0.0, 1.0, 2.0]])), "integer"),
])
def test_a_bad_array_shape_is_refused_with_what_is_wrong(arrays, says):
    with pytest.raises(ValueError, match=says):
        tavelle.Mesh(**arrays)


def test_a_turntable_from_the_default_camera():
    camera = tavelle.default_camera(CRATE, size=(64, 48))
    assert camera.eye is not None and camera.target is not None
    first = tavelle.render(CRATE, size=(64, 48), camera=camera)
    np.testing.assert_array_equal(first, tavelle.render(CRATE, size=(64, 48)))
    half = camera.orbit(180)
    # Half a turn about y through the target: x and z of the eye's offset turn over, y stays.
    np.testing.assert_allclose(np.subtract(half.eye, half.target),
                               np.subtract(camera.eye, camera.target) * (-1, 1, -1), atol=1e-4)
    full = camera.orbit(360)
    np.testing.assert_allclose(full.eye, camera.eye, atol=1e-4)
    assert not np.array_equal(tavelle.render(CRATE, size=(64, 48), camera=camera.orbit(90)), first)


def test_write_png_round_trips(tmp_path):
    picture = tavelle.render(CRATE, size=(40, 30))
    tavelle.write_png(tmp_path / "p.png", picture)
    np.testing.assert_array_equal(read_png(tmp_path / "p.png"), picture)
    with pytest.raises(tavelle.Error) as caught:
        tavelle.write_png(tmp_path / "no" / "such" / "dir.png", picture)
    assert caught.value.code == 5
