"""Shared helpers of the art generators (python3 standard library only): indexed PNG writing,
the magazine's palette and page font as the generators read them from data/."""
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "data")


def write_indexed_png(path, width, height, pixels, palette):
    """pixels: width * height palette indices, rows top to bottom; palette: (r, g, b) 8-bit."""
    assert len(pixels) == width * height
    assert max(pixels) < len(palette) <= 256
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        rows.extend(pixels[y * width:(y + 1) * width])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    plte = b"".join(bytes(c) for c in palette)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", plte))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def six_to_eight(v):
    """A 6-bit DAC value as 8 bits such that v8 >> 2 gives v back."""
    return (v << 2) | (v >> 4)


def magazine_palette():
    """The 16 colours of data/magazine_palette.txt as 8-bit (r, g, b)."""
    colours = []
    for line in open(os.path.join(DATA, "magazine_palette.txt"), encoding="utf-8"):
        line = line.split("#")[0].split()
        if len(line) == 4:
            colours.append(tuple(six_to_eight(int(v)) for v in line[1:]))
    assert len(colours) == 16
    return colours


def page_font():
    """The 256 glyphs of data/font/page_font.txt as lists of 16 rows of 8 booleans."""
    glyphs = []
    lines = open(os.path.join(DATA, "font", "page_font.txt"), encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("glyph "):
            glyphs.append([[c == "#" for c in row] for row in lines[i + 1:i + 17]])
            i += 17
        else:
            i += 1
    assert len(glyphs) == 256
    return glyphs


def text_mask(text, rows=range(16)):
    """The text in the page font, 8 columns a character, as a list of rows of booleans."""
    font = page_font()
    out = []
    for y in rows:
        line = []
        for ch in text:
            line.extend(font[ord(ch)][y])
        out.append(line)
    return out


def scale2x(mask):
    """Doubles a 1-bit picture, rounding its diagonal steps (the classic EPX rule)."""
    h, w = len(mask), len(mask[0])

    def at(x, y):
        return mask[min(max(y, 0), h - 1)][min(max(x, 0), w - 1)]

    out = [[False] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p = mask[y][x]
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e0 = a if (c == a and c != d and a != b) else p
            e1 = b if (a == b and a != c and b != d) else p
            e2 = c if (d == c and d != b and c != a) else p
            e3 = d if (b == d and b != a and d != c) else p
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e0, e1
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e2, e3
    return out


def dilate(mask, radius=1):
    """Grows a 1-bit picture by `radius` pixels in all eight directions."""
    h, w = len(mask), len(mask[0])
    out = [[False] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if mask[y][x]:
                for dy in range(-radius, radius + 1):
                    for dx in range(-radius, radius + 1):
                        if 0 <= y + dy < h and 0 <= x + dx < w:
                            out[y + dy][x + dx] = True
    return out


def blur_threshold(mask, radius, level=0.5):
    """Rounds a 1-bit picture's corners: a box blur of the given radius, then a threshold."""
    h, w = len(mask), len(mask[0])
    # Summed-area table for the box sums.
    sat = [[0] * (w + 1) for _ in range(h + 1)]
    for y in range(h):
        run = 0
        for x in range(w):
            run += 1 if mask[y][x] else 0
            sat[y + 1][x + 1] = sat[y][x + 1] + run
    out = [[False] * w for _ in range(h)]
    for y in range(h):
        y0, y1 = max(0, y - radius), min(h, y + radius + 1)
        for x in range(w):
            x0, x1 = max(0, x - radius), min(w, x + radius + 1)
            total = sat[y1][x1] - sat[y0][x1] - sat[y1][x0] + sat[y0][x0]
            out[y][x] = total > level * (y1 - y0) * (x1 - x0)
    return out


def inside_distance(mask, limit):
    """Chamfer distance (in pixels, up to `limit`) from each ink pixel to the nearest paper."""
    h, w = len(mask), len(mask[0])
    big = limit * 10
    d = [[(big if mask[y][x] else 0) for x in range(w)] for y in range(h)]
    for y in range(h):
        for x in range(w):
            if d[y][x]:
                best = d[y][x]
                for dx, dy, c in ((-1, 0, 10), (0, -1, 10), (-1, -1, 14), (1, -1, 14)):
                    xx, yy = x + dx, y + dy
                    v = d[yy][xx] + c if 0 <= xx < w and 0 <= yy < h else c
                    best = min(best, v)
                d[y][x] = best
    for y in range(h - 1, -1, -1):
        for x in range(w - 1, -1, -1):
            if d[y][x]:
                best = d[y][x]
                for dx, dy, c in ((1, 0, 10), (0, 1, 10), (1, 1, 14), (-1, 1, 14)):
                    xx, yy = x + dx, y + dy
                    v = d[yy][xx] + c if 0 <= xx < w and 0 <= yy < h else c
                    best = min(best, v)
                d[y][x] = best
    return [[min(limit, v / 10) for v in row] for row in d]


def paste(canvas, mask, x0, y0):
    """ORs a mask into a larger one at (x0, y0)."""
    for y, row in enumerate(mask):
        for x, v in enumerate(row):
            if v and 0 <= y0 + y < len(canvas) and 0 <= x0 + x < len(canvas[0]):
                canvas[y0 + y][x0 + x] = True
