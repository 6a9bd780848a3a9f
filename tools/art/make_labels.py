#!/usr/bin/env python3
"""Draws the five item labels of the main menu (data/labels/*.png): 24 rows each, the section's
name in bold letters (the page font's capitals, doubled, rounded and thickened, set with
proportional spacing) with a black outline, centred; colours 0 outline, 15 face, 2 see-through.
Run by hand: python3 tools/art/make_labels.py"""
import os

from artlib import DATA, dilate, magazine_palette, scale2x, text_mask, write_indexed_png

LABELS = [
    ("editorial.png", 184, "EDITORIAL"),
    ("charts.png", 136, "CHARTS"),
    ("advertisements.png", 320, "ADVERTISEMENTS"),
    ("messages.png", 192, "MESSAGES"),
    ("credits.png", 312, "CREDITS+GREETS"),
]
HEIGHT = 24
CAP_ROWS = range(2, 12)  # the capitals' rows in the 16-row page font
GAP = 3  # pixels between two letters' faces: outline, see-through, outline


def letter(ch):
    """One capital, cropped to its ink, doubled (rounded, but for the square '+') and one pixel
    bolder to the right."""
    mask = text_mask(ch, CAP_ROWS)
    columns = [x for x in range(8) if any(row[x] for row in mask)]
    mask = [row[columns[0]:columns[-1] + 1] for row in mask]
    big = scale2x(mask) if ch != "+" else [[v for v in row for _ in (0, 1)] for row in mask for _ in (0, 1)]
    return [[row[x] or (x > 0 and row[x - 1]) for x in range(len(row))] + [row[-1]] for row in big]


def label(text, width):
    letters = [letter(ch) for ch in text]
    face = [sum(([*l[y]] + [False] * GAP for l in letters), [])[:-GAP] for y in range(len(letters[0]))]
    fh, fw = len(face), len(face[0])
    assert fw + 2 <= width and fh + 2 <= HEIGHT, (text, fw, fh)
    x0, y0 = (width - fw) // 2, (HEIGHT - fh) // 2
    canvas = [[False] * width for _ in range(HEIGHT)]
    for y in range(fh):
        for x in range(fw):
            canvas[y0 + y][x0 + x] = face[y][x]
    outline = dilate(canvas)
    return [15 if canvas[y][x] else 0 if outline[y][x] else 2 for y in range(HEIGHT) for x in range(width)]


def main():
    palette = magazine_palette()
    palette[2] = (255, 0, 255)  # see-through, shown loudly in an editor
    for name, width, text in LABELS:
        write_indexed_png(os.path.join(DATA, "labels", name), width, HEIGHT, label(text, width), palette)


if __name__ == "__main__":
    main()
