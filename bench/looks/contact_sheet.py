# Joins PNG pictures into one contact sheet, each scaled down to a cell:
#   contact_sheet.py OUT.png COLUMNS CELL_WIDTH CELL_HEIGHT PICTURE...
# A missing picture leaves its cell grey. PNGs are read and written through
# libpng's simplified interface.
import ctypes
import ctypes.util
import sys

import numpy as np


class PngImage(ctypes.Structure):
    # libpng's simplified interface, png_image.
    _fields_ = [("opaque", ctypes.c_void_p), ("version", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("format", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("colormap_entries", ctypes.c_uint32), ("warning_or_error", ctypes.c_uint32),
                ("message", ctypes.c_char * 64)]


PNG_IMAGE_VERSION, PNG_FORMAT_RGB, PNG_FORMAT_RGBA = 1, 2, 3
libpng = ctypes.CDLL(ctypes.util.find_library("png16") or "libpng16.so.16")


def read_png(path):
    image = PngImage(version=PNG_IMAGE_VERSION)
    if not libpng.png_image_begin_read_from_file(ctypes.byref(image), path.encode()):
        raise ValueError(image.message.decode(errors="replace"))
    image.format = PNG_FORMAT_RGBA
    buf = (ctypes.c_uint8 * (image.width * image.height * 4))()
    if not libpng.png_image_finish_read(ctypes.byref(image), None, buf, 0, None):
        raise ValueError(image.message.decode(errors="replace"))
    return np.frombuffer(buf, dtype=np.uint8).reshape(image.height, image.width, 4).astype(np.float64)


def fit(pic, cw, ch, background):
    # Over the background, then scaled by whole-pixel box averages to fit.
    alpha = pic[:, :, 3:4] / 255.0
    rgb = pic[:, :, :3] * alpha + background * (1 - alpha)
    h, w = rgb.shape[:2]
    step = max(1, int(np.ceil(max(w / cw, h / ch))))
    h2, w2 = h // step, w // step
    small = rgb[:h2 * step, :w2 * step].reshape(h2, step, w2, step, 3).mean(axis=(1, 3))
    cell = np.empty((ch, cw, 3))
    cell[:] = background
    y0, x0 = (ch - h2) // 2, (cw - w2) // 2
    cell[y0:y0 + h2, x0:x0 + w2] = small
    return cell


def write_png(path, rgb):
    h, w = rgb.shape[:2]
    data = np.ascontiguousarray(rgb.astype(np.uint8))
    image = PngImage(version=PNG_IMAGE_VERSION, width=w, height=h, format=PNG_FORMAT_RGB)
    if not libpng.png_image_write_to_file(ctypes.byref(image), path.encode(), 0, data.ctypes.data_as(ctypes.c_void_p),
                                          0, None):
        sys.exit("contact_sheet.py: cannot write %s: %s" % (path, image.message.decode(errors="replace")))


def main():
    out, columns, cw, ch = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    pictures = sys.argv[5:]
    rows = (len(pictures) + columns - 1) // columns
    gap = 4
    background = np.array([255.0, 255.0, 255.0])
    sheet = np.full((rows * (ch + gap) + gap, columns * (cw + gap) + gap, 3), 96.0)
    for i, path in enumerate(pictures):
        r, c = divmod(i, columns)
        try:
            cell = fit(read_png(path), cw, ch, background)
        except (OSError, ValueError) as e:
            print("contact_sheet.py: %s: left grey (%s)" % (path, e), file=sys.stderr)
            cell = np.full((ch, cw, 3), 160.0)
        y, x = gap + r * (ch + gap), gap + c * (cw + gap)
        sheet[y:y + ch, x:x + cw] = cell
    write_png(out, np.clip(np.rint(sheet), 0, 255))


if __name__ == "__main__":
    main()
