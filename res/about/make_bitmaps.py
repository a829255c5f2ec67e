#!/usr/bin/env python3
"""Draws the About dialog's pictures as PNG files into this folder:
625 the product picture (500 x 180): a drawing sheet with a flange in plan,
its bolt circle and dimension lines on a blue ground; one bolt hole lies on
the spot (426, 78)-(446, 100) whose right double click starts the credits.
626 the credits' closing picture (64 x 64): a green sheet mark on black,
which the credits zoom up before "The End!".
Run it again after changing a drawing: python3 make_bitmaps.py"""
import math
import struct
import zlib


def write_png(name, pixels):
    h = len(pixels)
    w = len(pixels[0])
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(name, 'wb') as f:
        f.write(png)


def put(c, x, y, colour):
    if 0 <= y < len(c) and 0 <= x < len(c[0]):
        c[y][x] = colour


def line(c, x0, y0, x1, y1, colour):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(c, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), colour)


def circle(c, cx, cy, r, colour, filled=False):
    for y in range(cy - r - 1, cy + r + 2):
        for x in range(cx - r - 1, cx + r + 2):
            d = math.hypot(x - cx, y - cy)
            if (filled and d <= r) or (not filled and abs(d - r) < 0.6):
                put(c, x, y, colour)


def rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(c, x, y, colour)


def product_picture():
    w, h = 500, 180
    c = [[(0, 0, 0)] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            t = x / (w - 1)
            c[y][x] = (int(20 + 10 * t), int(50 + 60 * t), int(110 + 50 * t))
    grid = (60, 110, 170)
    for x in range(0, w, 20):
        line(c, x, 0, x, h - 1, grid)
    for y in range(0, h, 20):
        line(c, 0, y, w - 1, y, grid)
    white = (240, 245, 250)
    # Title block at the left.
    for x0, y0, x1, y1 in ((16, 16, 180, 164), (16, 120, 180, 164), (16, 142, 180, 142), (98, 120, 98, 164)):
        line(c, x0, y0, x1, y0, white)
        line(c, x0, y1, x1, y1, white)
        line(c, x0, y0, x0, y1, white)
        line(c, x1, y0, x1, y1, white)
    # A section through a shaft in the title block's field.
    rect(c, 40, 50, 156, 90, (200, 215, 235))
    for k in range(40, 197, 8):   # hatching at 45 degrees, inside the section only
        for i in range(41):
            x, y = k - i, 50 + i
            if 40 <= x < 156:
                put(c, x, y, (90, 120, 170))
    # The flange in plan: outer and inner circles, the bolt circle and six holes.
    cx, cy = 346, 90
    circle(c, cx, cy, 80, white)
    circle(c, cx, cy, 79, white)
    circle(c, cx, cy, 30, white)
    for a in range(0, 360, 4):
        r = 55
        put(c, round(cx + r * math.cos(math.radians(a))), round(cy + r * math.sin(math.radians(a))), (250, 200, 90))
    for k in range(6):
        a = math.radians(k * 60)
        circle(c, round(cx + 55 * math.cos(a)), round(cy + 55 * math.sin(a)), 8, white)
    # The hole at 0 degrees sits on the credits' spot: a filled hole there.
    circle(c, 436, 89, 7, (250, 200, 90), filled=True)
    # Centre lines and a dimension line.
    line(c, cx - 90, cy, cx + 90, cy, (250, 200, 90))
    line(c, cx, cy - 88, cx, cy + 88, (250, 200, 90))
    line(c, cx - 80, 172, cx + 80, 172, white)
    for sx in (cx - 80, cx + 80):
        line(c, sx, 166, sx, 177, white)
    return c


def closing_picture():
    n = 64
    green = (0, 255, 0)
    c = [[(0, 0, 0)] * n for _ in range(n)]
    for i in range(4, 60):
        for t in (4, 5, 58, 59):
            put(c, i, t, green)
            put(c, t, i, green)
    # An "M" of strokes inside the frame.
    for dx in range(3):
        line(c, 14 + dx, 50, 14 + dx, 14, green)
        line(c, 48 + dx, 50, 48 + dx, 14, green)
        line(c, 14 + dx, 14, 31 + dx, 36, green)
        line(c, 48 + dx, 14, 31 + dx, 36, green)
    return c


if __name__ == '__main__':
    write_png('625.png', product_picture())
    write_png('626.png', closing_picture())
