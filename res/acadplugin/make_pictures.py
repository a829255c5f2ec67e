#!/usr/bin/env python3
"""Draws the plug-in's pictures (palette PNG files) into this folder.

Usage: make_pictures.py [folder]. The files are named by their resource id:
  139    the selection frame's pattern (8 x 8, four red and four white pixels a row,
         each row one pixel further right)
  141    the toolbar's ten button images (160 x 15, 16 pixels each, grey 198 is
         transparent)
  142    the same images lit, for the button under the pointer
  30000  the raster frame's pattern (as 139, blue and white)
  213    the properties tree's three images (48 x 16, 16 pixels each, white is
         transparent): the raster, a value, a group of sizes
(102 and 128, the product picture and the icon, are drawn by make_product_pictures.py.)
The files are committed; run this again after changing a picture.
"""
import math
import os
import struct
import sys
import zlib

GREY = (198, 198, 198)   # transparent in the button images
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
INK = (20, 40, 150)
RED = (200, 20, 20)
BLUE = (0, 0, 255)
GREEN = (0, 140, 40)
YELLOW = (230, 190, 40)
DARK = (70, 70, 70)


class Picture:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def circle(self, cx, cy, r, c):
        n = max(16, int(r * 8))
        for i in range(n):
            a = 2 * math.pi * i / n
            self.put(int(round(cx + r * math.cos(a))), int(round(cy + r * math.sin(a))), c)

    def save(self, path, colours=None):
        palette = colours or []
        index = {c: i for i, c in enumerate(palette)}
        rows = b""
        for row in self.px:
            line = bytearray([0])
            for c in row:
                if c not in index:
                    if len(palette) >= 256:
                        raise ValueError("more than 256 colours")
                    index[c] = len(palette)
                    palette.append(c)
                line.append(index[c])
            rows += bytes(line)
        while len(palette) < 256:   # the full table, as an 8-bit bitmap has
            palette.append((0, 0, 0))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 3, 0, 0, 0))
        png += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
        png += chunk(b"IDAT", zlib.compress(rows, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def pattern(colour):
    p = Picture(8, 8, WHITE)
    for y in range(8):
        for x in range(4):
            p.put((x + y) % 8, y, colour)
    return p


def buttons(lit):
    ink = (0, 60, 200) if lit else INK
    red = (240, 40, 40) if lit else RED
    p = Picture(160, 15, GREY)

    def sheet(ox):
        p.rect(ox + 3, 1, ox + 11, 13, WHITE)
        p.frame(ox + 3, 1, ox + 11, 13, BLACK)

    # 1 new raster, 2 insert raster, 3 save raster as
    sheet(0)
    p.rect(8, 0, 13, 5, YELLOW)
    sheet(16)
    p.line(16 + 1, 7, 16 + 9, 7, ink)
    p.line(16 + 6, 4, 16 + 9, 7, ink)
    p.line(16 + 6, 10, 16 + 9, 7, ink)
    p.rect(32 + 2, 2, 32 + 13, 13, ink)
    p.rect(32 + 4, 2, 32 + 11, 6, WHITE)
    p.rect(32 + 5, 9, 32 + 10, 13, DARK)
    # 4 select raster: an arrow on a sheet
    sheet(48)
    for k in range(7):
        p.line(48 + 5, 3 + k, 48 + 5 + k, 3 + k, BLACK)
    p.line(48 + 7, 9, 48 + 10, 13, BLACK)
    # 5 select area: a dashed rectangle
    for x in range(64 + 1, 64 + 15, 2):
        p.put(x, 2, BLACK)
        p.put(x, 12, BLACK)
    for y in range(2, 13, 2):
        p.put(64 + 1, y, BLACK)
        p.put(64 + 14, y, BLACK)
    # 6 raster pen
    p.line(80 + 3, 12, 80 + 12, 3, ink)
    p.line(80 + 4, 12, 80 + 13, 3, ink)
    p.put(80 + 2, 13, BLACK)
    # 7 raster lines
    p.line(96 + 1, 12, 96 + 14, 2, ink)
    p.line(96 + 1, 7, 96 + 14, 7, ink)
    # 8 raster eraser
    p.rect(112 + 3, 6, 112 + 12, 11, red)
    p.frame(112 + 3, 6, 112 + 12, 11, BLACK)
    p.line(112 + 1, 13, 112 + 14, 13, DARK)
    # 9 raster functions: a grid of pixels
    for y in range(2, 13, 3):
        for x in range(128 + 2, 128 + 14, 3):
            p.rect(x, y, x + 1, y + 1, ink if (x + y) % 2 else BLACK)
    # 10 settings: a wheel
    p.circle(144 + 7, 7, 5, DARK)
    p.circle(144 + 7, 7, 2, DARK)
    for a in range(0, 360, 45):
        r = math.radians(a)
        p.line(144 + 7 + int(round(5 * math.cos(r))), 7 + int(round(5 * math.sin(r))),
               144 + 7 + int(round(7 * math.cos(r))), 7 + int(round(7 * math.sin(r))), DARK)
    return p


def tree_images():
    p = Picture(48, 16, WHITE)
    # 0 the raster: a sheet with a scanned line across it
    p.rect(2, 1, 13, 14, (250, 250, 250))
    p.frame(2, 1, 13, 14, BLACK)
    p.line(4, 11, 11, 4, INK)
    p.line(4, 12, 12, 4, INK)
    # 1 a value: a small filled square
    p.rect(16 + 5, 5, 16 + 10, 10, INK)
    p.frame(16 + 5, 5, 16 + 10, 10, BLACK)
    # 2 a group of sizes: a ruler with its ticks
    p.rect(32 + 1, 5, 32 + 14, 10, YELLOW)
    p.frame(32 + 1, 5, 32 + 14, 10, DARK)
    for x in range(32 + 3, 32 + 14, 3):
        p.line(x, 5, x, 7, DARK)
    return p


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pattern(RED).save(os.path.join(folder, "139.png"))
    buttons(False).save(os.path.join(folder, "141.png"), [GREY])
    buttons(True).save(os.path.join(folder, "142.png"), [GREY])
    pattern(BLUE).save(os.path.join(folder, "30000.png"))
    tree_images().save(os.path.join(folder, "213.png"), [WHITE])


if __name__ == "__main__":
    main()
