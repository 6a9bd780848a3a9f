#!/usr/bin/env python3
"""Converts a freely licensed 8x16 bitmap font in code page 437 order into data/font/page_font.txt,
the editable source of the magazine's page font (16 rows of 8 '#'/'.' per glyph).

Run by hand, once; the text file is what is committed and edited afterwards:

    apt-get install xfonts-terminus-dos
    python3 tools/art/convert_font.py > data/font/page_font.txt

The glyphs come from Terminus Font, bold 16-pixel face in its IBM 437 encoding
(/usr/share/fonts/X11/misc/ter-u16b_ibm437.pcf.gz, SIL Open Font License 1.1, see NOTICE). The
two codes the face leaves empty (07h and 0Eh) are drawn here in the same style.
"""
import gzip
import struct
import sys

PCF = "/usr/share/fonts/X11/misc/ter-u16b_ibm437.pcf.gz"

# Glyphs the face lacks, drawn for this font: 07h the bullet (the hole of 08h), 0Eh two notes.
HAND_DRAWN = {
    0x07: ["........"] * 6 + ["...##...", "..####..", "..####..", "...##..."] + ["........"] * 6,
    0x0E: ["........"] * 2 + [".#######", ".##...##", ".#######"] + [".##...##"] * 5 +
          ["###..###", "##...##."] + ["........"] * 4,
}

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100

PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_unicode():
    """The code point of every byte, 01h-1Fh and 7Fh as the PC's picture characters."""
    table = [0] + [ord(c) for c in PICTURES]
    for b in range(0x20, 0x100):
        table.append(0x2302 if b == 0x7F else 0xA0 if b == 0xFF else ord(bytes([b]).decode("cp437")))
    return table


class Reader:
    def __init__(self, data, offset, fmt):
        self.data, self.pos, self.big = data, offset, bool(fmt & 4)

    def take(self, code, size):
        v = struct.unpack_from((">" if self.big else "<") + code, self.data, self.pos)[0]
        self.pos += size
        return v

    def i16(self):
        return self.take("h", 2)

    def i32(self):
        return self.take("i", 4)

    def u8(self):
        return self.take("B", 1)


def read_pcf(path):
    data = gzip.open(path).read()
    if data[:4] != b"\x01fcp":
        sys.exit(f"{path}: not a PCF font")
    count = struct.unpack_from("<i", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<4i", data, 8 + 16 * i)
        tables[kind] = (fmt, offset)

    def open_table(kind):
        fmt, offset = tables[kind]
        fmt = struct.unpack_from("<i", data, offset)[0]
        return fmt, Reader(data, offset + 4, fmt)

    kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in tables else PCF_ACCELERATORS
    fmt, r = open_table(kind)
    r.pos += 8
    font_ascent, font_descent = r.i32(), r.i32()

    fmt, r = open_table(PCF_METRICS)
    metrics = []
    if fmt & PCF_COMPRESSED_METRICS:
        for _ in range(r.i16()):
            lsb, rsb, width, asc, desc = (r.u8() - 0x80 for _ in range(5))
            metrics.append((lsb, rsb, width, asc, desc))
    else:
        for _ in range(r.i32()):
            lsb, rsb, width, asc, desc, _attr = (r.i16() for _ in range(6))
            metrics.append((lsb, rsb, width, asc, desc))

    fmt, r = open_table(PCF_BITMAPS)
    glyphs = r.i32()
    offsets = [r.i32() for _ in range(glyphs)]
    sizes = [r.i32() for _ in range(4)]
    base = r.pos
    pad = 1 << (fmt & 3)
    unit = 1 << ((fmt >> 4) & 3)
    msb_bits = bool(fmt & 8)
    msb_bytes = bool(fmt & 4)
    bitmaps = data[base:base + sizes[fmt & 3]]

    def glyph_rows(g):
        lsb, rsb, width, asc, desc = metrics[g]
        w = rsb - lsb
        stride = (w + 8 * pad - 1) // (8 * pad) * pad
        rows = [0] * 16
        for y in range(asc + desc):
            line = bytearray(bitmaps[offsets[g] + y * stride: offsets[g] + (y + 1) * stride])
            if msb_bits != msb_bytes and unit > 1:
                for k in range(0, len(line), unit):
                    line[k:k + unit] = line[k:k + unit][::-1]
            if not msb_bits:
                line = bytearray(int(f"{b:08b}"[::-1], 2) for b in line)
            bits = int.from_bytes(line, "big") >> (8 * stride - w)
            cell_y = font_ascent - asc + y
            if 0 <= cell_y < 16:
                rows[cell_y] = (bits << (8 - w - lsb)) & 0xFF if lsb + w <= 8 else bits >> (lsb + w - 8)
        return rows

    fmt, r = open_table(PCF_BDF_ENCODINGS)
    min2, max2, min1, max1, _default = (r.i16() for _ in range(5))
    index = [r.take("H", 2) for _ in range((max2 - min2 + 1) * (max1 - min1 + 1))]
    font = {}
    for code in range(256):
        if min1 == 0 and min2 <= code <= max2 and index[code - min2] != 0xFFFF:
            font[code] = glyph_rows(index[code - min2])
    return font


def main():
    terminus = read_pcf(PCF)
    table = cp437_unicode()
    out = sys.stdout
    out.write("# The page font: 256 glyphs of 8 x 16 pixels in code page 437 order, '#' ink, '.' paper.\n")
    out.write("# The build adds the ninth column: C0h-DFh repeat their eighth column there, all others\n")
    out.write("# leave it blank.\n")
    out.write("# Derived from Terminus Font (bold, 16 pixels) by Dimitar Toshkov Zhekov, SIL Open Font\n")
    out.write("# License 1.1 (see NOTICE), and under that licence as a whole; the glyphs marked 'drawn for\n")
    out.write("# Quovel' were added here. The font is not called by the original's reserved name.\n")
    for code in range(256):
        rows = terminus.get(code)
        source = ""
        if code in (0x00, 0x20, 0xFF):
            rows = [0] * 16
        elif rows is None or not any(rows):
            rows = [int(row.replace("#", "1").replace(".", "0"), 2) for row in HAND_DRAWN[code]]
            source = " drawn for Quovel"
        shown = chr(table[code]) if code not in (0x00, 0x20, 0xFF) else "(blank)"
        out.write(f"\nglyph {code:02X}h {shown}{source}\n")
        for bits in rows:
            out.write("".join("#" if bits & (0x80 >> x) else "." for x in range(8)) + "\n")


if __name__ == "__main__":
    main()
