#!/usr/bin/env python3
"""Draws the page background (data/pictures/background.png): 320 x 340 in the dark violets 10-14
of the magazine's palette, a quiet marbled texture under the white text. It repeats seamlessly
across its width, since full pages show it twice side by side.
Run by hand: python3 tools/art/make_background.py"""
import math
import os

from artlib import DATA, magazine_palette, write_indexed_png
from noise import fbm, ordered

WIDTH, HEIGHT = 320, 340


def main():
    clouds = fbm(7, [80, 40, 20, 10], period_x=WIDTH)
    hue = fbm(19, [160, 40], period_x=WIDTH)
    veins = fbm(23, [64, 32, 16], period_x=WIDTH)
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            # Marble: bands along a slow diagonal wave, bent by the clouds.
            band = 0.5 + 0.5 * math.sin(2 * math.pi * (x / WIDTH * 2 + y / 170.0) + 6.0 * veins(x, y))
            v = 0.72 * clouds(x, y) + 0.28 * band ** 3
            level = ordered(min(1.0, max(0.0, (v - 0.28) / 0.62)), x, y, 4)  # dark .. light
            colour = [10, 11, 13, 14][level]
            if colour == 11 and ordered(min(1.0, max(0.0, (hue(x, y) - 0.4) * 3)), x + 1, y + 2, 2):
                colour = 12  # bluish haze among the purple
            pixels.append(colour)
    write_indexed_png(os.path.join(DATA, "pictures", "background.png"), WIDTH, HEIGHT, pixels, magazine_palette())


if __name__ == "__main__":
    main()
