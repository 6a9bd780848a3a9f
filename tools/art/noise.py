"""Smooth value noise for the generators: deterministic, and periodic across the picture's width
where asked, so that a picture shown twice side by side has no seam."""
import math


def lattice_value(seed, i, j):
    """A fixed pseudo-random value in 0..1 for a lattice point."""
    h = (i * 374761393 + j * 668265263 + seed * 1442695041) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 0xFFFFFFFF


class ValueNoise:
    def __init__(self, seed, cell, period_x=None):
        self.seed = seed
        self.cell = cell
        self.cols = None if period_x is None else period_x // cell

    def lattice(self, i, j):
        return lattice_value(self.seed, i % self.cols if self.cols else i, j)

    def at(self, x, y):
        fx, fy = x / self.cell, y / self.cell
        i, j = math.floor(fx), math.floor(fy)
        tx, ty = fx - i, fy - j
        sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a, b = self.lattice(i, j), self.lattice(i + 1, j)
        c, d = self.lattice(i, j + 1), self.lattice(i + 1, j + 1)
        return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy


def fbm(seed, cells, period_x=None, falloff=0.5):
    """Sum of octaves, the largest cell first, each `falloff` times as strong as the one before;
    values 0..1."""
    layers = [ValueNoise(seed * 101 + k, cell, period_x) for k, cell in enumerate(cells)]
    weights = [falloff ** k for k in range(len(cells))]
    total = sum(weights)

    def at(x, y):
        return sum(w * l.at(x, y) for w, l in zip(weights, layers)) / total

    return at


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def ordered(value, x, y, levels):
    """value 0..1 to one of `levels` steps (0..levels-1) with a 4 x 4 ordered dither."""
    v = value * (levels - 1) + (BAYER4[y % 4][x % 4] + 0.5) / 16 - 0.5
    return min(levels - 1, max(0, int(round(v))))
