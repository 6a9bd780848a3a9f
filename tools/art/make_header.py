#!/usr/bin/env python3
"""Draws the header picture (data/pictures/header.png): 640 x 130 in colours 0-9 of the magazine's
palette. The magazine's name "Quovel" in bevelled chrome (the blues and greys 1-6), the issue
number "#1" in dark red metal (7-9), both with a red shadow, on black with a few faint stars, a
line of small print and a red rule along the bottom.
Run by hand: python3 tools/art/make_header.py"""
import os

from artlib import (DATA, blur_threshold, dilate, inside_distance, magazine_palette, paste, scale2x, text_mask,
                    write_indexed_png)
from noise import BAYER4, lattice_value

WIDTH, HEIGHT = 640, 130
BEVEL = 7.0


def big_text(text, rows, gap):
    """The text in the page font, eight times as large, with rounded corners, each letter
    cropped to its ink and `gap` pixels from the next."""
    letters = []
    for ch in text:
        mask = text_mask(ch, rows)
        columns = [x for x in range(8) if any(row[x] for row in mask)]
        mask = [[False] + row[columns[0]:columns[-1] + 1] + [False] for row in mask]
        for _ in range(3):
            mask = scale2x(mask)
        letters.append([row[8:-8] for row in blur_threshold(mask, 3)])
    return [sum((l[y] + [False] * gap for l in letters), [])[:-gap] for y in range(len(letters[0]))]


def dither(value, x, y, levels):
    """0..1 to one of `levels` colour steps with a 4 x 4 ordered dither."""
    v = value * (levels - 1) + (BAYER4[y % 4][x % 4] + 0.5) / 16 - 0.5
    return min(levels - 1, max(0, int(round(v))))


def shade(mask, top, bottom):
    """Light for each ink pixel of a bevelled letter: 0 dark .. 1 bright. The bevel catches the
    light from the top left; the flat face is chrome, bright above, a dark band below the middle
    and a bright reflection at the bottom."""
    h, w = len(mask), len(mask[0])
    dist = inside_distance(mask, BEVEL)
    light = [[None] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if not mask[y][x]:
                continue
            d = dist[y][x]
            t = (y - top) / max(1, bottom - top)
            if t < 0.6:
                chrome = 1.0 - 0.75 * t / 0.6  # the sky, darker towards the horizon
            elif t < 0.67:
                chrome = 0.05  # the horizon
            else:
                chrome = 0.35 + 0.6 * (t - 0.67) / 0.33  # the ground, brighter towards the viewer
            if d >= BEVEL:
                light[y][x] = min(1.0, chrome)
                continue
            gx = (dist[y][min(w - 1, x + 1)] - dist[y][max(0, x - 1)]) / 2
            gy = (dist[min(h - 1, y + 1)][x] - dist[max(0, y - 1)][x]) / 2
            # The height rises inwards: a gradient pointing down-right faces the top-left light.
            facing = (gx + gy) * 0.7071
            edge = 0.5 + 0.9 * facing
            mix = d / BEVEL
            light[y][x] = max(0.0, min(1.0, edge * (1 - mix) + chrome * mix))
    return light


def main():
    pixels = [0] * (WIDTH * HEIGHT)

    def put(x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y * WIDTH + x] = c

    # Faint stars.
    for y in range(HEIGHT - 8):
        for x in range(WIDTH):
            r = lattice_value(5, x, y)
            if r > 0.9965:
                put(x, y, 3 if r > 0.9993 else 2 if r > 0.998 else 1)

    rows = range(2, 13)  # capitals, ascenders and the Q's tail in the 16-row font
    name = big_text("Quovel", rows, 10)
    issue = big_text("#1", rows, 6)
    top = 10
    space = 34
    name_x = (WIDTH - len(name[0]) - space - len(issue[0])) // 2 - 3
    issue_x = name_x + len(name[0]) + space
    logo = [[False] * WIDTH for _ in range(HEIGHT)]
    paste(logo, name, name_x, top)
    paste(logo, issue, issue_x, top)
    glyph_h = len(name)

    # Red shadow, then a black outline that keeps the metal apart from it.
    shadow = [[False] * WIDTH for _ in range(HEIGHT)]
    paste(shadow, dilate(logo, 1), 6, 6)
    outline = dilate(logo, 2)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if shadow[y][x]:
                put(x, y, 7 if (x + y) % 2 or y > top + glyph_h else 8)
            if outline[y][x]:
                put(x, y, 0)

    baseline = 80  # the foot of the letters in the eight-fold font (rows 2-11 of 16)
    for mask, x0, ramp in ((name, name_x, [1, 2, 3, 4, 5, 6]), (issue, issue_x, [7, 8, 9])):
        light = shade(mask, 0, baseline)
        for y, row in enumerate(light):
            for x, v in enumerate(row):
                if v is None:
                    continue
                if ramp[0] == 7 and v > 0.93:
                    put(x0 + x, top + y, 6)  # the red metal's glints
                else:
                    put(x0 + x, top + y, ramp[dither(v, x0 + x, top + y, len(ramp))])

    # Small print in the page font, and the red rule along the bottom.
    small = text_mask("THE CHARTS, ADDRESSES & MESSAGES MAG   DECEMBER 1994   BY LUMEN DRIFT")
    sx = (WIDTH - len(small[0])) // 2
    for y, row in enumerate(small[2:14]):
        for x, v in enumerate(row):
            if v:
                put(sx + x, 108 + y, 5 if y < 5 else 4)
    for x in range(WIDTH):
        centre = abs(x - WIDTH / 2) / (WIDTH / 2)
        put(x, 125, 9 if centre < 0.55 else 8 if centre < 0.85 else 7)
        put(x, 126, 8 if centre < 0.7 else 7)

    write_indexed_png(os.path.join(DATA, "pictures", "header.png"), WIDTH, HEIGHT, pixels, magazine_palette())


if __name__ == "__main__":
    main()
