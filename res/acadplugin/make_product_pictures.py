#!/usr/bin/env python3
"""Draws the plug-in's pictures as PNG files into this folder:
102 the product picture of the splash window and the about box (501 x 381,
256 colours: an 8-bit image with a 256-entry colour table): a scanned drawing
sheet on a blue ground, its lower right part turned into clean vectors, and
the plug-in's name in block letters.
128 the plug-in icon of the about box (32 x 32): a small sheet with a red
raster corner.
Run it again after changing a drawing: python3 make_pictures.py"""
import math
import struct
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png_rgb(name, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in pixels)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(name, 'wb') as f:
        f.write(png)


def palette256():
    """A 6 x 6 x 6 colour cube and 40 greys between its steps: 256 entries."""
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    steps = {v * 51 for v in range(6)}
    greys = [v for v in range(256) if v not in steps]
    for i in range(40):
        v = greys[int(i * (len(greys) - 1) / 39)]
        pal.append((v, v, v))
    return pal


def nearest(pal, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(pal)),
                            key=lambda i: sum((a - b) ** 2 for a, b in zip(pal[i], colour)))
    return cache[colour]


def write_png_indexed(name, pixels):
    pal = palette256()
    cache = {}
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + bytes(nearest(pal, p, cache) for p in row) for row in pixels)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0))
    png += chunk(b'PLTE', bytes(c for p in pal for c in p))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(name, 'wb') as f:
        f.write(png)


def put(c, x, y, colour):
    if 0 <= y < len(c) and 0 <= x < len(c[0]):
        c[y][x] = colour


def line(c, x0, y0, x1, y1, colour, width=1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        for d in range(width):
            put(c, x + d, y, colour)
            put(c, x, y + d, colour)


def rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(c, x, y, colour)


def circle(c, cx, cy, r, colour):
    for a in range(0, 720):
        t = a * math.pi / 360
        put(c, round(cx + r * math.cos(t)), round(cy + r * math.sin(t)), colour)


# Block letters, 5 x 7 cells.
GLYPHS = {
    'M': ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'V': ['10001', '10001', '10001', '10001', '01010', '01010', '00100'],
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'N': ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
    '6': ['01110', '10000', '10000', '11110', '10001', '10001', '01110'],
    '.': ['00000', '00000', '00000', '00000', '00000', '01100', '01100'],
    ' ': ['00000'] * 7,
}


def text(c, x, y, s, cell, colour):
    for ch in s:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, b in enumerate(bits):
                if b == '1':
                    rect(c, x + col * cell, y + row * cell, x + (col + 1) * cell - 1, y + (row + 1) * cell - 1, colour)
        x += 6 * cell


def product_picture():
    w, h = 501, 381
    c = [[(0, 0, 0)] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            t = (x + y) / (w + h)
            c[y][x] = (int(10 + 30 * t), int(40 + 70 * t), int(100 + 80 * t))
    # The sheet with its frame and title block.
    rect(c, 60, 40, 441, 281, (250, 250, 245))
    for x0, y0, x1, y1 in ((70, 50, 431, 50), (70, 271, 431, 271), (70, 50, 70, 271), (431, 50, 431, 271)):
        line(c, x0, y0, x1, y1, (20, 20, 20))
    rect(c, 331, 246, 431, 247, (20, 20, 20))
    line(c, 331, 246, 331, 271, (20, 20, 20))
    # The scanned half: a flange drawn with the grain of a scan.
    for y in range(60, 262):
        for x in range(80, 250):
            d = math.hypot(x - 165, y - 160)
            if abs(d - 70) < 2.2 or abs(d - 30) < 1.8 or (abs(d - 50) < 1.2 and (x + y) % 3 == 0):
                put(c, x, y, (40, 40, 40))
            elif (x * 7 + y * 13) % 97 == 0:
                put(c, x, y, (120, 120, 120))   # specks
    for k in range(6):
        t = k * math.pi / 3
        circle(c, round(165 + 50 * math.cos(t)), round(160 + 50 * math.sin(t)), 6, (40, 40, 40))
    # The vector half: the same flange in clean blue and red lines.
    blue, red = (0, 51, 204), (204, 0, 0)
    circle(c, 335, 160, 70, blue)
    circle(c, 335, 160, 30, blue)
    for k in range(6):
        t = k * math.pi / 3
        circle(c, round(335 + 50 * math.cos(t)), round(160 + 50 * math.sin(t)), 6, red)
    line(c, 255, 160, 415, 160, red)
    line(c, 335, 80, 335, 240, red)
    # The name and version below the sheet.
    text(c, 72, 300, 'MORVALEN', 5, (255, 255, 255))
    text(c, 330, 318, '6.6', 4, (255, 204, 0))
    return c


def icon():
    c = [[(192, 192, 192)] * 32 for _ in range(32)]
    rect(c, 4, 2, 26, 30, (255, 255, 255))
    for x0, y0, x1, y1 in ((4, 2, 25, 2), (4, 29, 25, 29), (4, 2, 4, 29), (25, 2, 25, 29)):
        line(c, x0, y0, x1, y1, (0, 0, 0))
    for y in range(18, 30):
        for x in range(14, 26):
            if (x + y) % 2 == 0:
                put(c, x, y, (204, 0, 0))
    line(c, 8, 8, 21, 8, (0, 51, 204))
    line(c, 8, 12, 18, 12, (0, 51, 204))
    return c


if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    write_png_indexed(os.path.join(here, '102.png'), product_picture())
    write_png_rgb(os.path.join(here, '128.png'), icon())
