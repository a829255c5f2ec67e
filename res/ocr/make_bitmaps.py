#!/usr/bin/env python3
"""Draws the bitmaps of the OCR sheet as PNG files into this folder:
515 the page icons (three 32 x 32 images side by side, magenta transparent),
30000 the 8 x 8 frame pattern, 30001 open, 30002 save, 30007 delete,
30008 next, 30009 previous, 130 first, 133 last (16 x 16, magenta transparent).
Run it again after changing a drawing: python3 make_bitmaps.py"""
import struct
import zlib

MAGENTA = (255, 0, 255)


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


def canvas(w, h, colour=MAGENTA):
    return [[colour] * w for _ in range(h)]


def rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            c[y][x] = colour


def triangle(c, x0, x1, yc, half, colour, pointing_right):
    # A filled triangle between columns x0 and x1 pointing left or right.
    n = x1 - x0
    for i in range(n):
        x = x0 + i
        reach = half * (n - i) // n if pointing_right else half * (i + 1) // n
        for y in range(yc - reach, yc + reach + 1):
            c[y][x] = colour


BLUE = (30, 80, 160)
DARK = (40, 40, 40)
RED = (200, 30, 30)

# 130 first, 30009 previous, 30008 next, 133 last
first = canvas(16, 16); rect(first, 3, 3, 5, 13, BLUE); triangle(first, 5, 13, 8, 5, BLUE, False)
prev = canvas(16, 16); triangle(prev, 4, 12, 8, 5, BLUE, False)
nxt = canvas(16, 16); triangle(nxt, 4, 12, 8, 5, BLUE, True)
last = canvas(16, 16); triangle(last, 3, 11, 8, 5, BLUE, True); rect(last, 11, 3, 13, 13, BLUE)
write_png('130.png', first)
write_png('30009.png', prev)
write_png('30008.png', nxt)
write_png('133.png', last)

# 30007 delete: a red cross
cross = canvas(16, 16)
for i in range(3, 13):
    for d in (0, 1):
        cross[i][min(15, i + d)] = RED
        cross[i][max(0, 15 - i - d)] = RED
write_png('30007.png', cross)

# 30001 open: a folder
folder = canvas(16, 16, MAGENTA)
rect(folder, 1, 4, 7, 6, (200, 160, 60)); rect(folder, 1, 6, 15, 14, (230, 190, 80)); rect(folder, 1, 13, 15, 14, DARK)
write_png('30001.png', folder)

# 30002 save: a disk
disk = canvas(16, 16)
rect(disk, 2, 2, 14, 14, BLUE); rect(disk, 4, 2, 12, 7, (235, 235, 235)); rect(disk, 5, 10, 11, 14, (180, 180, 180))
write_png('30002.png', disk)

# 30000 the frame pattern: alternating black and white, 8 x 8
pattern = [[(0, 0, 0) if (x + y) % 2 == 0 else (255, 255, 255) for x in range(8)] for y in range(8)]
write_png('30000.png', pattern)

# 515: start (a text line with a magnifier), settings (sliders), training (a letter with a pen)
icons = canvas(96, 32)
for x0 in (0, 32, 64):
    rect(icons, x0 + 2, 2, x0 + 30, 30, (250, 250, 250))
# start: three text rows
for y in (8, 14, 20):
    rect(icons, 5, y, 22, y + 3, DARK)
rect(icons, 20, 18, 28, 26, BLUE)
# settings: two sliders
for y, k in ((10, 18), (20, 10)):
    rect(icons, 36, y, 60, y + 2, DARK)
    rect(icons, 32 + k, y - 3, 32 + k + 4, y + 5, BLUE)
# training: a big A
for y in range(6, 26):
    half = (y - 6) // 2
    icons[y][80 - half] = DARK; icons[y][80 + half] = DARK
    icons[y][81 - half] = DARK; icons[y][81 + half] = DARK
rect(icons, 75, 18, 87, 20, DARK)
write_png('515.png', icons)
