"""Tavelle's renderer from Python: meshes and model files to numpy pictures.

    import numpy as np, tavelle
    picture = tavelle.render("model.obj", size=(320, 240))   # H x W x 4 uint8

``render`` takes the options of the ``tavelle-render`` program, with the same
defaults, and returns the picture in straight (not premultiplied) RGBA.
Failures raise ``tavelle.Error``, which carries the program's exit code and
the renderer's message; the interpreter always goes on.
"""

from __future__ import annotations

import math
import os
import warnings
from typing import Iterable, Optional, Sequence, Tuple, Union

import numpy as np

from . import _tavelle

__all__ = ["Camera", "Error", "Light", "Mesh", "default_camera", "render", "write_png", "DEFAULTS"]

#: tavelle-render's defaults: size, filter, fov, up, crease, threads, max_lights, color.
DEFAULTS = _tavelle.defaults()


class Error(RuntimeError):
    """A render that failed: ``code`` is tavelle-render's exit code for it
    (1 bad option, 2 model unreadable, 3 bad camera, 4 nothing in view,
    5 output not written, else the renderer's own, as polyscan's: 34 input
    unusable, 35 error reading packets, ...), ``message`` what it said."""

    def __init__(self, code: int, message: str):
        self.code = code
        self.message = message.strip()
        super().__init__(f"{self.message} (exit code {code})")


def _vec3(name, value):
    v = tuple(float(x) for x in value)
    if len(v) != 3:
        raise ValueError(f"{name} takes three numbers, not {len(v)}")
    return v


def _number(x) -> str:
    return repr(float(x))


class Camera:
    """A look-at camera. ``eye`` and ``target`` are points, ``up`` a direction,
    ``fov`` the vertical field of view in degrees. What is left as None is
    chosen as tavelle-render chooses it: the model's own camera, else one in
    front of the model, right and above, that fits it (see default_camera).
    ``ortho=True`` makes the view orthographic (tavelle-render --ortho):
    parallel lines of sight; a fitted camera sizes the view to the model,
    one with an eye spans what ``fov`` spans at the target."""

    def __init__(self, eye=None, target=None, up=None, fov: Optional[float] = None, ortho: bool = False):
        self.eye = None if eye is None else _vec3("eye", eye)
        self.target = None if target is None else _vec3("target", target)
        self.up = None if up is None else _vec3("up", up)
        self.fov = None if fov is None else float(fov)
        self.ortho = bool(ortho)

    def __repr__(self):
        return (f"Camera(eye={self.eye}, target={self.target}, up={self.up}, fov={self.fov}"
                + (", ortho=True)" if self.ortho else ")"))

    def orbit(self, degrees: float, axis=None, center=None) -> "Camera":
        """The camera turned by ``degrees`` about ``axis`` (default: ``up``,
        else y) through ``center`` (default: the target), eye and target
        alike, as a turntable turns: positive angles turn counter-clockwise
        seen from the axis' tip. Needs eye and target (default_camera gives
        them)."""
        if self.eye is None or self.target is None:
            raise ValueError("orbit needs a camera with an eye and a target (see tavelle.default_camera)")
        k = np.array(axis if axis is not None else (self.up or DEFAULTS["up"]), dtype=np.float64)
        if not np.linalg.norm(k) > 0:
            raise ValueError("the orbit axis is zero")
        k /= np.linalg.norm(k)
        c = np.array(center if center is not None else self.target, dtype=np.float64)
        a = math.radians(degrees)

        def turn(p):
            v = np.asarray(p, dtype=np.float64) - c
            return tuple(c + v * math.cos(a) + np.cross(k, v) * math.sin(a) + k * np.dot(k, v) * (1 - math.cos(a)))

        up = self.up
        if up is not None:
            up = tuple(np.asarray(turn(np.asarray(up) + c)) - c)
        return Camera(turn(self.eye), turn(self.target), up, self.fov, self.ortho)

    def _options(self):
        out = []
        for flag, v in (("--eye", self.eye), ("--target", self.target), ("--up", self.up)):
            if v is not None:
                out += [flag] + [_number(x) for x in v]
        if self.fov is not None:
            out += ["--fov", _number(self.fov)]
        if self.ortho:
            out.append("--ortho")
        return out


class Light:
    """A parallel light shining from ``direction`` in view space (x right, y
    up, z into the screen), of ``color`` (r, g, b, 0 to 255)."""

    def __init__(self, direction, color=(255, 255, 255)):
        self.direction = _vec3("direction", direction)
        self.color = tuple(int(round(float(x))) for x in color)
        if len(self.color) != 3:
            raise ValueError("a light's color is r, g, b")

    def __repr__(self):
        return f"Light(direction={self.direction}, color={self.color})"

    def _options(self):
        return ["-l"] + [_number(x) for x in self.direction] + [str(c) for c in self.color]


def _array(name, value, dtype, columns: Tuple[int, ...], rows: Optional[int] = None):
    a = np.asarray(value)
    if a.ndim != 2 or a.shape[1] not in columns:
        want = " or ".join(f"N x {c}" for c in columns)
        raise ValueError(f"{name} must be an {want} array, not of shape {a.shape}")
    if rows is not None and a.shape[0] != rows:
        raise ValueError(f"{name} has {a.shape[0]} rows for {rows} vertices")
    return np.ascontiguousarray(a, dtype=dtype)


def _bytes(name, value, rows, columns):
    a = np.asarray(value)
    if a.ndim != 2 or a.shape[0] != rows or a.shape[1] not in columns:
        raise ValueError(f"{name} must be an N x 3 or N x 4 array for the {rows} vertices, not of shape {a.shape}")
    if a.dtype.kind == "f":
        a = np.clip(np.rint(a * 255.0), 0, 255)
    a = a.astype(np.uint8)
    if a.shape[1] == 3:
        a = np.concatenate([a, np.full((rows, 1), 255, np.uint8)], axis=1)
    return np.ascontiguousarray(a)


class Mesh:
    """A triangle mesh from arrays, rendered as the same mesh in a model file.

    vertices: N x 3 positions. faces: M x 3 triangles, M x 4 quads, or a list
    of polygons (sequences of three or more vertex indices, convex, split
    from their first corner). normals: N x 3 (default: made as for a model
    file without normals, smooth up to the crease angle). colors: N x 3 or
    N x 4 vertex colours, bytes or floats 0..1 (they replace the material's
    colour). uvs: N x 2 texture coordinates as OBJ files give them (v up:
    0 is the texture's bottom row); texture: H x W x 3 or 4 uint8 image, top
    row first. color: the material's (r, g, b[, a]) bytes or floats 0..1."""

    def __init__(self, vertices, faces, normals=None, colors=None, uvs=None, texture=None, color=None):
        self.vertices = _array("vertices", vertices, np.float32, (3,))
        n = len(self.vertices)
        self.indices, self.counts = self._faces(faces, n)
        self.normals = None if normals is None else _array("normals", normals, np.float32, (3,), n)
        self.colors = None if colors is None else _bytes("colors", colors, n, (3, 4))
        self.uvs = None if uvs is None else _array("uvs", uvs, np.float32, (2,), n)
        self.texture = None
        if texture is not None:
            t = np.asarray(texture)
            if t.ndim != 3 or t.shape[2] not in (3, 4) or t.shape[0] < 1 or t.shape[1] < 1:
                raise ValueError(f"texture must be an H x W x 3 or H x W x 4 array, not of shape {t.shape}")
            if t.dtype != np.uint8:
                raise ValueError(f"texture must hold uint8 values, not {t.dtype}")
            if t.shape[2] == 3:
                t = np.concatenate([t, np.full(t.shape[:2] + (1,), 255, np.uint8)], axis=2)
            self.texture = np.ascontiguousarray(t)
            if self.uvs is None:
                raise ValueError("a texture needs uvs")
        c = DEFAULTS["color"] if color is None else color
        self.color = _bytes("color", [c], 1, (3, 4))[0]

    @staticmethod
    def _faces(faces, n):
        if isinstance(faces, np.ndarray) or (
            isinstance(faces, Sequence) and len(faces) > 0 and not isinstance(faces[0], (Sequence, np.ndarray))
        ):
            a = np.asarray(faces)
            if a.ndim != 2 or a.shape[1] < 3:
                raise ValueError(f"faces must be an M x 3 or M x 4 array or a list of polygons, not of shape {a.shape}")
            polys = a
            counts = np.full(len(a), a.shape[1], np.uint32)
            flat = a.reshape(-1)
        else:
            polys = [np.asarray(p).reshape(-1) for p in faces]
            for p in polys:
                if len(p) < 3:
                    raise ValueError(f"a face needs three or more corners, not {len(p)}")
            counts = np.array([len(p) for p in polys], np.uint32)
            flat = np.concatenate(polys) if polys else np.zeros(0, np.int64)
        if flat.size and flat.dtype.kind not in "iu":
            raise ValueError(f"faces must hold integer vertex indices, not {flat.dtype}")
        if flat.size and n == 0:
            raise ValueError("the mesh has no vertices")
        if flat.size and (flat.min() < 0 or flat.max() >= n):
            raise ValueError(f"faces name vertices from {flat.min()} to {flat.max()}, the mesh has 0 to {n - 1}")
        if len(counts) == 0:
            raise ValueError("the mesh has no faces")
        return np.ascontiguousarray(flat, dtype=np.uint32), counts

    def __repr__(self):
        return f"Mesh({len(self.vertices)} vertices, {len(self.counts)} faces)"


ModelLike = Union[str, "os.PathLike[str]", Mesh]


def _options(size, camera, lights, filter, background, threads, crease, up_axis, model_camera, model_lights,
             two_sided, flat, opaque):
    w, h = size
    out = ["-s", str(int(w)), str(int(h)), "-f", str(filter)]
    if camera is not None:
        out += camera._options()
    if not model_camera:
        out += ["--camera", "auto"]
    if lights is not None:
        if isinstance(lights, Light):
            lights = [lights]
        for light in lights:
            out += light._options()
    if model_lights:
        out += ["--model-lights"]
    if background is not None:
        out += ["-b"] + [_number(x) for x in background]
    if threads:
        out += ["-j", str(int(threads))]
    if crease is not None:
        out += ["--crease", _number(crease)]
    if up_axis is not None:
        out += ["--up-axis", str(up_axis)]
    if two_sided:
        out += ["--two-sided"]
    if flat:
        out += ["--flat"]
    if opaque:
        out += ["--opaque"]
    return out


def _done(code, messages, value):
    if code != 0:
        raise Error(code, messages)
    for line in messages.splitlines():
        if line.strip():
            warnings.warn(line, RuntimeWarning, stacklevel=3)
    return value


def render(
    model: ModelLike,
    size: Tuple[int, int] = DEFAULTS["size"],
    camera: Optional[Camera] = None,
    lights: Union[None, Light, Iterable[Light]] = None,
    filter: Union[str, int] = DEFAULTS["filter"],
    background: Optional[Sequence[float]] = None,
    threads: int = DEFAULTS["threads"],
    crease: float = DEFAULTS["crease"],
    up_axis: Optional[str] = None,
    model_camera: bool = True,
    model_lights: bool = False,
    two_sided: bool = False,
    flat: bool = False,
    opaque: bool = False,
    depth: bool = False,
):
    """Renders a model file (any format the Open Asset Import Library reads,
    or a packet file .pac rendered as it stands) or a Mesh, as tavelle-render
    does, into an H x W x 4 uint8 array of straight RGBA, top row first.

    size (W, H); camera (Camera; default the model's own, else one that fits
    the model); lights (Light or a list, up to 10; default one white light
    from 1 1 -1); filter (NULL, NHNV, AHNV, AHSV, BOX4, BOX16, BOX4F, BOX16F or
    0 to 8); background (r, g, b[, a] 0-255 laid under the picture; default
    transparent); threads (0: every core; the picture is the same for any);
    crease (degrees: made normals stay sharp across sharper edges); up_axis
    (x, y, z, -x, -y, -z: the model's up axis); model_camera (False: ignore
    a camera stored in the model); model_lights (the model's lights);
    two_sided (light faces turned away from the eye from their other side);
    flat (flat shading); opaque (ignore the materials' opacity); depth
    (True: return (rgba, depth), depth an H x W float32 array of the eye
    depth of the nearest surface at each pixel's centre, its distance along
    the view direction in the model's units, 0 where there is none, as
    tavelle-render --depth FILE.pfm writes it).

    The interpreter's lock is released while rendering: renders on several
    Python threads run at once. Raises Error on failure; the renderer's
    warnings become RuntimeWarning."""
    options = _options(size, camera, lights, filter, background, threads, crease, up_axis, model_camera,
                       model_lights, two_sided, flat, opaque)
    if isinstance(model, Mesh):
        m = model
        result = _tavelle.render_mesh(options, m.vertices, m.indices, m.counts, m.normals, m.colors, m.uvs,
                                      m.texture, m.color, float(crease), bool(depth))
    else:
        result = _tavelle.render_file(options, os.fspath(model), bool(depth))
    return _done(*result)


def default_camera(model: ModelLike, size: Tuple[int, int] = DEFAULTS["size"], crease: float = DEFAULTS["crease"],
                   up_axis: Optional[str] = None, model_camera: bool = True) -> Camera:
    """The camera render gives the model when none is asked for: the model's
    own, else one in front of it, right and above, that fits it at this
    size. Its eye and target make it ready for Camera.orbit."""
    options = _options(size, None, None, DEFAULTS["filter"], None, 0, crease, up_axis, model_camera, False,
                       False, False, False)
    if isinstance(model, Mesh):
        result = _tavelle.mesh_camera(options, model.vertices, model.indices, model.counts, model.color, float(crease))
    else:
        result = _tavelle.file_camera(options, os.fspath(model))
    eye, target, up, fov = _done(*result)
    return Camera(eye, target, up, fov)


def write_png(path: Union[str, "os.PathLike[str]"], picture: np.ndarray) -> None:
    """Writes an H x W x 4 uint8 picture (straight RGBA, as render returns) as
    a PNG file."""
    a = np.asarray(picture)
    if a.ndim != 3 or a.shape[2] != 4 or a.dtype != np.uint8:
        raise ValueError(f"a picture is an H x W x 4 uint8 array, not {a.dtype} of shape {a.shape}")
    _done(*_tavelle.save_png(os.fspath(path), np.ascontiguousarray(a)), None)
