#!/usr/bin/env python3
"""Draws the bitmaps of the vectorisation dialogs as PNG files into this folder:
195 the swatch outline and 196 the swatch surround (16 x 16, black and white),
223 the colour list's state images (two 16 x 16 images: unchecked, checked;
cyan transparent), 517 the trace settings sheet's page icons (three
32 x 32 images side by side, magenta transparent).
Run it again after changing a drawing: python3 make_bitmaps.py"""
import struct
import zlib

MAGENTA = (255, 0, 255)
CYAN = (0, 255, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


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


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            c[y][x] = colour


def frame(c, x0, y0, x1, y1, colour):
    for x in range(x0, x1):
        c[y0][x] = colour
        c[y1 - 1][x] = colour
    for y in range(y0, y1):
        c[y][x0] = colour
        c[y][x1 - 1] = colour


# The swatch is the square 1..14: 196 is white around it (ORed: the surround
# turns white, and it is the mask: white is transparent), 195 black on its
# border (ANDed: the frame turns black).
surround = canvas(16, 16, WHITE)
rect(surround, 1, 1, 15, 15, BLACK)
write_png('196.png', surround)
outline = canvas(16, 16, WHITE)
frame(outline, 1, 1, 15, 15, BLACK)
write_png('195.png', outline)

# 223: image 0 an unchecked box, 1 a checked box (state image 1 shows image 0).
states = canvas(32, 16, CYAN)
for i in (0, 1):
    x = 16 * i
    rect(states, x + 2, 2, x + 14, 14, WHITE)
    frame(states, x + 2, 2, x + 14, 14, (60, 60, 60))
for k in range(4):  # the tick of image 1
    states[8 + k][16 + 4 + k] = BLACK
    states[9 + k][16 + 4 + k] = BLACK
for k in range(5):
    states[11 - k][16 + 8 + k] = BLACK
    states[10 - k][16 + 8 + k] = BLACK
write_png('223.png', states)

# 517: "Settings" a gear-like wheel, "Adjustments" three sliders,
# "Layer separation" three stacked sheets in colours.
icons = canvas(96, 32, MAGENTA)
BLUE = (30, 80, 160)
for y in range(32):
    for x in range(32):
        d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
        if 36 <= d2 <= 121 or (121 < d2 <= 196 and ((x // 5 + y // 5) % 2 == 0)):
            icons[y][x] = BLUE
for k, pos in enumerate((10, 20, 14)):
    y = 7 + 9 * k
    rect(icons, 32 + 4, y, 32 + 28, y + 2, (90, 90, 90))
    rect(icons, 32 + pos, y - 3, 32 + pos + 4, y + 5, BLUE)
for k, colour in enumerate(((200, 30, 30), (30, 150, 30), BLUE)):
    x0, y0 = 64 + 4 + 4 * k, 4 + 7 * k
    rect(icons, x0, y0, x0 + 18, y0 + 12, colour)
    frame(icons, x0, y0, x0 + 18, y0 + 12, BLACK)
write_png('517.png', icons)
