"""Type hints of the tavelle package (see __init__.py for the full texts)."""

import os
from typing import Any, Dict, Iterable, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

Vec3 = Tuple[float, float, float]
PathLike = Union[str, "os.PathLike[str]"]

DEFAULTS: Dict[str, Any]

class Error(RuntimeError):
    """A failed render: tavelle-render's exit code and the renderer's message."""
    code: int
    message: str
    def __init__(self, code: int, message: str) -> None: ...

class Camera:
    """A look-at camera; what is None is chosen as tavelle-render chooses it."""
    eye: Optional[Vec3]
    target: Optional[Vec3]
    up: Optional[Vec3]
    fov: Optional[float]
    ortho: bool
    def __init__(self, eye: Optional[Sequence[float]] = ..., target: Optional[Sequence[float]] = ...,
                 up: Optional[Sequence[float]] = ..., fov: Optional[float] = ..., ortho: bool = ...) -> None: ...
    def orbit(self, degrees: float, axis: Optional[Sequence[float]] = ...,
              center: Optional[Sequence[float]] = ...) -> Camera:
        """The camera turned by degrees about axis (default up) through center (default the target)."""
        ...

class Light:
    """A parallel light from direction (view space: x right, y up, z into the screen), colour 0-255."""
    direction: Vec3
    color: Tuple[int, int, int]
    def __init__(self, direction: Sequence[float], color: Sequence[float] = ...) -> None: ...

class Mesh:
    """A mesh from arrays: vertices N x 3, faces M x 3, M x 4 or a list of convex polygons."""
    vertices: npt.NDArray[np.float32]
    indices: npt.NDArray[np.uint32]
    counts: npt.NDArray[np.uint32]
    normals: Optional[npt.NDArray[np.float32]]
    colors: Optional[npt.NDArray[np.uint8]]
    uvs: Optional[npt.NDArray[np.float32]]
    texture: Optional[npt.NDArray[np.uint8]]
    color: npt.NDArray[np.uint8]
    def __init__(self, vertices: npt.ArrayLike, faces: Union[npt.ArrayLike, Iterable[Sequence[int]]],
                 normals: Optional[npt.ArrayLike] = ..., colors: Optional[npt.ArrayLike] = ...,
                 uvs: Optional[npt.ArrayLike] = ..., texture: Optional[npt.ArrayLike] = ...,
                 color: Optional[Sequence[float]] = ...) -> None: ...

ModelLike = Union[PathLike, Mesh]

def render(model: ModelLike, size: Tuple[int, int] = ..., camera: Optional[Camera] = ...,
           lights: Union[None, Light, Iterable[Light]] = ..., filter: Union[str, int] = ...,
           background: Optional[Sequence[float]] = ..., threads: int = ..., crease: float = ...,
           up_axis: Optional[str] = ..., model_camera: bool = ..., model_lights: bool = ...,
           two_sided: bool = ..., flat: bool = ..., opaque: bool = ...,
           depth: bool = ...) -> Union[npt.NDArray[np.uint8], Tuple[npt.NDArray[np.uint8], npt.NDArray[np.float32]]]:
    """The model (a file, a packet file or a Mesh) as an H x W x 4 uint8 array of straight RGBA;
    with depth=True also the H x W float32 eye depths (0: no surface)."""
    ...

def default_camera(model: ModelLike, size: Tuple[int, int] = ..., crease: float = ...,
                   up_axis: Optional[str] = ..., model_camera: bool = ...) -> Camera:
    """The camera render gives the model when none is asked for."""
    ...

def write_png(path: PathLike, picture: npt.ArrayLike) -> None:
    """An H x W x 4 uint8 picture as a PNG file."""
    ...
