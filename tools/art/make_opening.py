#!/usr/bin/env python3
"""Draws the opening picture (data/pictures/opening.png): 320 x 99 in 256 colours, the palette
stored in the PNG (the build takes its 8-bit components to 6 bits). The screen is first filled
with 200 copies of the picture's top row, so the background varies only across the width (soft
violet pillars): the picture's edges, top and bottom run on into the rest of the screen. On it,
"Quovel" in gold chrome and "#1" in red chrome with shadows, and two lines of small print.
Run by hand: python3 tools/art/make_opening.py"""
import math
import os

from artlib import DATA, blur_threshold, dilate, inside_distance, paste, scale2x, six_to_eight, text_mask, write_indexed_png

WIDTH, HEIGHT = 320, 99

# Palette ranges.
BG, BG_LEVELS = 0, 48          # the background, dark to light
SHADOW = 48                    # the background in shadow, same levels
GOLD, GOLD_LEVELS = 96, 64     # gold chrome, dark to white
RED, RED_LEVELS = 160, 48      # red chrome, dark to pale
GREY, GREY_LEVELS = 208, 47    # small print, dark to light
WHITE = 255                    # glints: full white, 63 63 63


def lerp(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def ramp(stops, n):
    """n colours along a list of (position 0..1, (r, g, b) 6-bit) stops."""
    out = []
    for i in range(n):
        t = i / (n - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                out.append(lerp(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0))
                break
    return out


def palette():
    bg = ramp([(0, (2, 1, 8)), (0.5, (12, 4, 24)), (1, (26, 12, 40))], BG_LEVELS)
    shadow = [tuple(v * 0.4 for v in c) for c in bg]
    gold = ramp([(0, (4, 2, 0)), (0.35, (36, 18, 4)), (0.7, (58, 44, 14)), (0.9, (63, 58, 36)), (1, (63, 63, 56))],
                GOLD_LEVELS)
    red = ramp([(0, (6, 0, 3)), (0.5, (40, 4, 14)), (0.85, (60, 26, 34)), (1, (63, 50, 54))], RED_LEVELS)
    grey = ramp([(0, (16, 14, 26)), (1, (58, 56, 63))], GREY_LEVELS)
    colours = bg + shadow + gold + red + grey + [(63, 63, 63)]
    assert len(colours) == 256
    return [tuple(six_to_eight(int(round(v))) for v in c) for c in colours]


def background_level(x):
    """The background across the width: brighter towards the middle, with soft pillars."""
    centre = 1 - abs(x - (WIDTH - 1) / 2) / (WIDTH / 2)
    pillars = 0.5 + 0.5 * math.cos(2 * math.pi * x / 40)
    fine = 0.5 + 0.5 * math.cos(2 * math.pi * x / 8)
    v = 0.15 + 0.55 * centre ** 1.3 + 0.22 * pillars ** 3 + 0.06 * fine
    return min(BG_LEVELS - 1, max(0, int(v * (BG_LEVELS - 1))))


def big_word(text, gap):
    """The text eight times as large as the page font, rounded, letters `gap` pixels apart."""
    letters = []
    for ch in text:
        mask = text_mask(ch, range(2, 13))
        columns = [x for x in range(8) if any(row[x] for row in mask)]
        mask = [[False] + row[columns[0]:columns[-1] + 1] + [False] for row in mask]
        for _ in range(3):
            mask = scale2x(mask)
        letters.append([row[8:-8] for row in blur_threshold(mask, 3)])
    return [sum((l[y] + [False] * gap for l in letters), [])[:-gap] for y in range(len(letters[0]))]


def chrome_light(mask, baseline, bevel):
    """0..1 light per ink pixel: a bevel lit from the top left, a chrome face with a horizon."""
    h, w = len(mask), len(mask[0])
    dist = inside_distance(mask, bevel)
    light = [[0.0] * w for _ in range(h)]
    for y in range(h):
        t = y / baseline
        if t < 0.58:
            face = 0.95 - 0.6 * t / 0.58
        elif t < 0.64:
            face = 0.12
        else:
            face = 0.45 + 0.5 * min(1.0, (t - 0.64) / 0.36)
        for x in range(w):
            if not mask[y][x]:
                continue
            d = dist[y][x]
            if d >= bevel:
                light[y][x] = face
                continue
            gx = (dist[y][min(w - 1, x + 1)] - dist[y][max(0, x - 1)]) / 2
            gy = (dist[min(h - 1, y + 1)][x] - dist[max(0, y - 1)][x]) / 2
            edge = 0.5 + 0.9 * (gx + gy) * 0.7071
            mix = d / bevel
            light[y][x] = max(0.0, min(1.0, edge * (1 - mix) + face * mix))
    return light


def halve(mask, light):
    """The eight-fold picture at half size: per pixel the coverage and the mean light."""
    h, w = len(mask) // 2, len(mask[0]) // 2
    cover = [[0.0] * w for _ in range(h)]
    mean = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            cells = [(2 * y + dy, 2 * x + dx) for dy in (0, 1) for dx in (0, 1)]
            ink = [light[a][b] for a, b in cells if mask[a][b]]
            cover[y][x] = len(ink) / 4
            mean[y][x] = sum(ink) / len(ink) if ink else 0.0
    return cover, mean


def main():
    level = [background_level(x) for x in range(WIDTH)]
    pixels = [BG + level[x] for _ in range(HEIGHT) for x in range(WIDTH)]

    def put(x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y * WIDTH + x] = c

    # The logo, drawn at eight times the font and halved: four times the font, smoothed edges.
    words = [("Quovel", 12, GOLD, GOLD_LEVELS), ("#1", 8, RED, RED_LEVELS)]
    masks = [big_word(text, gap) for text, gap, _, _ in words]
    space = 40
    total = sum(len(m[0]) for m in masks) // 2 + space // 2
    x0 = (WIDTH - total) // 2 - 2
    top = 20
    placed = []
    for (text, gap, base, levels), mask in zip(words, masks):
        cover, mean = halve(mask, chrome_light(mask, 80, 9.0))
        placed.append((x0, cover, mean, base, levels))
        x0 += len(cover[0]) + space // 2

    solid = [[False] * WIDTH for _ in range(HEIGHT)]
    for x, cover, _, _, _ in placed:
        paste(solid, [[c > 0 for c in row] for row in cover], x, top)
    shadow = [[False] * WIDTH for _ in range(HEIGHT)]
    paste(shadow, dilate(solid, 1), 4, 4)
    outline = dilate(solid, 1)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if shadow[y][x]:
                put(x, y, SHADOW + level[x])
            if outline[y][x]:
                put(x, y, SHADOW)
    for x, cover, mean, base, levels in placed:
        for y, row in enumerate(cover):
            for dx, c in enumerate(row):
                if c > 0:
                    v = mean[y][dx] * (0.35 + 0.65 * c)
                    put(x + dx, top + y, base + min(levels - 1, int(round(v * (levels - 1)))))

    # Glints at the top left of the name and the top right of the number.
    glints = []
    for (x, cover, _, _, _), lean in zip(placed, (0.4, -0.4)):
        ink = [(y + lean * dx, dx, y) for y, row in enumerate(cover) for dx, c in enumerate(row) if c >= 1]
        _, dx, y = min(ink)
        glints.append((x + dx + 2, top + y + 2))
    for gx, gy in glints:
        for d in range(-3, 4):
            put(gx + d, gy, WHITE if abs(d) < 2 else GOLD + GOLD_LEVELS - 1)
            put(gx, gy + d, WHITE if abs(d) < 2 else GOLD + GOLD_LEVELS - 1)

    # Small print above and below, in the page font.
    for text, y0 in (("LUMEN DRIFT PRESENTS", 4), ("CHARTS * ADS * MESSAGES - XMAS 1994", 80)):
        mask = text_mask(text, range(2, 12))
        width = len(mask[0])
        sx = (WIDTH - width) // 2
        for y, row in enumerate(mask):
            for x, v in enumerate(row):
                if v:
                    put(sx + x + 1, y0 + y + 1, SHADOW)
        for y, row in enumerate(mask):
            for x, v in enumerate(row):
                if v:
                    put(sx + x, y0 + y, GREY + int((GREY_LEVELS - 1) * (1 - 0.6 * y / len(mask))))

    assert all(pixels[x] == BG + level[x] for x in range(WIDTH)), "the top row must be the background alone"
    assert all(pixels[(HEIGHT - 1) * WIDTH + x] == BG + level[x] for x in range(WIDTH)), "so must the bottom row"
    write_indexed_png(os.path.join(DATA, "pictures", "opening.png"), WIDTH, HEIGHT, pixels, palette())


if __name__ == "__main__":
    main()
