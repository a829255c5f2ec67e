#!/usr/bin/env python3
"""Draws the tools' cursor icons (32 x 32, hard-edged RGBA PNG) into this folder.

Usage: make_cursors.py [folder]. Every icon is a pointer or a cross-hair at
its hot spot with a small picture of the tool at the lower right. The
monochrome cursor pictures (218, 231 to 233, 30024 to 30031) are opaque, black and
white on cyan, which their cursors take as transparent. The files are
committed; run this again after changing a picture.
"""
import math
import os
import struct
import sys
import zlib

N = 32
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
INK = (20, 40, 150, 255)      # the tool pictures
RED = (200, 20, 20, 255)
GREEN = (0, 140, 40, 255)
CYAN = (0, 255, 255, 255)     # transparent in the monochrome pictures


class Icon:
    def __init__(self):
        self.px = [[CLEAR] * N for _ in range(N)]

    def put(self, x, y, c):
        if 0 <= x < N and 0 <= y < N:
            self.px[y][x] = c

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

    def rect(self, l, t, r, b, c, fill=None):
        if fill:
            for y in range(t + 1, b):
                for x in range(l + 1, r):
                    self.put(x, y, fill)
        for x in range(l, r + 1):
            self.put(x, t, c)
            self.put(x, b, c)
        for y in range(t, b + 1):
            self.put(l, y, c)
            self.put(r, y, c)

    def circle(self, cx, cy, rad, c, fill=None, start=0.0, end=360.0):
        for y in range(N):
            for x in range(N):
                d = math.hypot(x - cx, y - cy)
                a = math.degrees(math.atan2(cy - y, x - cx)) % 360
                inside = start <= a <= end
                if fill and d < rad - 0.5:
                    self.put(x, y, fill)
                elif abs(d - rad) < 0.5 and inside:
                    self.put(x, y, c)

    def poly(self, pts, c, closed=True):
        for i in range(len(pts) - (0 if closed else 1)):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
            self.line(x0, y0, x1, y1, c)

    def fill_poly(self, pts, c):
        for y in range(N):
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(math.ceil(a)), int(math.floor(b)) + 1):
                    self.put(x, y, c)

    def outline(self):
        """A white edge around the black pixels, so that they show on dark drawings too."""
        black = [(x, y) for y in range(N) for x in range(N) if self.px[y][x] == BLACK]
        for (x, y) in black:
            for ex, ey in ((0, 1), (0, -1), (1, 0), (-1, 0)):
                if 0 <= x + ex < N and 0 <= y + ey < N and self.px[y + ey][x + ex] == CLEAR:
                    self.put(x + ex, y + ey, WHITE)

    def opaque(self):
        """The monochrome picture form: every clear pixel becomes cyan."""
        self.px = [[CYAN if p == CLEAR else p for p in row] for row in self.px]
        return self

    def png(self, path):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


def arm_points(hx, hy, arm):
    """The points of the four arms of a cross-hair, 2 to arm pixels from the hot spot."""
    for d in range(2, arm + 1):
        yield from ((hx - d, hy), (hx + d, hy), (hx, hy - d), (hx, hy + d))


def cross(ic, hx, hy, arm=7):
    """A cross-hair with a white edge, open at the hot spot."""
    for (x, y) in arm_points(hx, hy, arm):
        for ex, ey in ((0, 1), (0, -1), (1, 0), (-1, 0)):
            if ic.px[y + ey][x + ex] == CLEAR if 0 <= x + ex < N and 0 <= y + ey < N else False:
                ic.put(x + ex, y + ey, WHITE)
    for (x, y) in arm_points(hx, hy, arm):
        ic.put(x, y, BLACK)
    ic.put(hx, hy, BLACK)


def pointer(ic, hx, hy):
    """The arrow pointer with its tip at the hot spot."""
    pts = [(hx, hy), (hx, hy + 15), (hx + 4, hy + 11), (hx + 7, hy + 17), (hx + 9, hy + 16), (hx + 6, hy + 10),
           (hx + 11, hy + 10)]
    ic.fill_poly(pts, WHITE)
    ic.poly(pts, BLACK)


def plus(ic, x, y, c):
    ic.rect(x - 4, y - 4, x + 4, y + 4, BLACK, WHITE)
    ic.line(x - 2, y, x + 2, y, c)
    ic.line(x, y - 2, x, y + 2, c)


def minus(ic, x, y, c):
    ic.rect(x - 4, y - 4, x + 4, y + 4, BLACK, WHITE)
    ic.line(x - 2, y, x + 2, y, c)


def four_arrows(ic, x, y, c):
    ic.line(x - 5, y, x + 5, y, c)
    ic.line(x, y - 5, x, y + 5, c)
    for (ax, ay, bx, by) in ((x - 5, y, 2, 2), (x + 5, y, -2, 2), (x, y - 5, 2, 2), (x, y + 5, 2, -2)):
        if ay == y:
            ic.line(ax, ay, ax + bx, ay - 2, c)
            ic.line(ax, ay, ax + bx, ay + 2, c)
        else:
            ic.line(ax, ay, ax - 2, ay + by, c)
            ic.line(ax, ay, ax + 2, ay + by, c)


def hand(ic, hx, hy):
    """An open hand whose middle finger tip is at the hot spot."""
    for i, (fx, top) in enumerate(((hx - 6, hy + 3), (hx - 3, hy + 1), (hx, hy), (hx + 3, hy + 1))):
        ic.rect(fx, top, fx + 2, hy + 12, BLACK, WHITE)
    ic.fill_poly([(hx - 6, hy + 10), (hx + 6, hy + 10), (hx + 6, hy + 19), (hx - 4, hy + 19)], WHITE)
    ic.poly([(hx - 6, hy + 10), (hx - 6, hy + 15), (hx - 4, hy + 19), (hx + 5, hy + 19), (hx + 5, hy + 10)], BLACK,
            closed=False)
    ic.line(hx + 5, hy + 12, hx + 9, hy + 8, BLACK)      # thumb
    ic.line(hx + 6, hy + 14, hx + 10, hy + 10, BLACK)
    ic.line(hx + 9, hy + 8, hx + 10, hy + 10, BLACK)
    for x in range(hx - 5, hx + 5):
        for y in range(hy + 11, hy + 19):
            if ic.px[y][x] == CLEAR:
                ic.put(x, y, WHITE)


def glass(ic, hx, hy):
    """A magnifying glass whose lens is centred on the hot spot."""
    ic.circle(hx, hy, 7, BLACK, fill=WHITE)
    ic.circle(hx, hy, 6, BLACK)
    for d in range(0, 8):
        for w in (-1, 0, 1):
            ic.put(hx + 5 + d + w, hy + 5 + d, BLACK)


def pen(ic, hx, hy):
    """A pencil with its tip at the hot spot."""
    body = [(hx, hy), (hx + 2, hy - 5), (hx + 14, hy - 17), (hx + 17, hy - 14), (hx + 5, hy - 2)]
    ic.fill_poly(body, (250, 220, 120, 255))
    ic.poly(body, BLACK)
    ic.line(hx + 2, hy - 5, hx + 5, hy - 2, BLACK)


PICTURES = {}


def picture(*ids):
    def reg(f):
        for i in ids:
            PICTURES[i] = f
        return f
    return reg


@picture(362, 363, 364)
def area_point(ic, n):
    ic.rect(17, 18, 30, 30, INK, (200, 210, 240, 255))
    ic.put(23, 24, BLACK)
    if n == 363:
        plus(ic, 26, 6, GREEN)
    if n == 364:
        minus(ic, 26, 6, RED)


@picture(365, 366)
def rect_area(ic, n):
    ic.rect(17, 18, 30, 28, INK, (200, 210, 240, 255) if n == 365 else None)
    if n == 366:
        ic.line(18, 30, 29, 30, BLACK)


@picture(367, 368, 369)
def polygon(ic, n):
    pts = [(17, 29), (19, 18), (26, 17), (30, 24), (25, 30)]
    if n != 369:
        ic.fill_poly(pts, (200, 210, 240, 255))
    ic.poly(pts, INK)
    if n == 368:
        ic.line(17, 31, 30, 31, BLACK)


@picture(372, 373, 374, 375)
def select(ic, n):
    ic.rect(19, 20, 30, 30, INK)
    for x in range(19, 31, 2):
        ic.put(x, 20, WHITE)
    if n == 373:
        plus(ic, 26, 6, GREEN)
    elif n == 374:
        minus(ic, 26, 6, RED)
    elif n == 375:
        four_arrows(ic, 25, 25, BLACK)


@picture(377, 487)
def line_chain(ic, n):
    if n == 487:     # the second shape: the new entity joins the one under the cursor
        ic.circle(25, 25, 4, GREEN)
        ic.line(17, 30, 25, 25, INK)
        return
    ic.poly([(17, 30), (21, 20), (26, 27), (30, 17)], INK, closed=False)


@picture(378, 479)
def circle(ic, n):
    ic.circle(24, 24, 6, INK)
    if n == 378:
        ic.put(24, 24, INK)


@picture(379)
def rectangle(ic, n):
    ic.rect(17, 19, 30, 29, INK)


@picture(380)
def markup_arrow(ic, n):
    ic.line(17, 30, 29, 18, INK)
    ic.line(29, 18, 24, 18, INK)
    ic.line(29, 18, 29, 23, INK)


@picture(381)
def cloud(ic, n):
    for cx, cy in ((20, 25), (24, 21), (28, 24), (24, 28)):
        ic.circle(cx, cy, 3, INK, start=0, end=360)


@picture(385)
def bubble(ic, n):
    ic.rect(17, 17, 30, 26, INK)
    ic.line(20, 26, 19, 30, INK)
    ic.line(19, 30, 24, 26, INK)


@picture(386, 387)
def star(ic, n):
    k = 5 if n == 386 else 6
    pts = []
    for i in range(2 * k):
        r = 6 if i % 2 == 0 else 3
        a = math.pi / 2 + i * math.pi / k
        pts.append((round(24 + r * math.cos(a)), round(24 - r * math.sin(a))))
    ic.poly(pts, INK)


@picture(382)
def text(ic, n):
    ic.line(18, 18, 28, 18, INK)
    ic.line(18, 19, 28, 19, INK)
    ic.line(23, 18, 23, 30, INK)
    ic.line(22, 18, 22, 30, INK)


@picture(383)
def length(ic, n):
    ic.line(17, 24, 30, 24, INK)
    for x in (17, 30):
        ic.line(x, 21, x, 27, INK)
    for x in range(20, 30, 3):
        ic.line(x, 24, x, 22, INK)


@picture(384)
def scale(ic, n):
    ic.rect(17, 21, 30, 27, INK, WHITE)
    for x in range(19, 30, 2):
        ic.line(x, 21, x, 23 if x % 4 else 25, INK)


@picture(388, 389, 473, 474, 475)
def spare(ic, n):
    ic.rect(18, 19, 29, 29, INK)
    ic.line(18, 19, 29, 29, INK)


@picture(471, 472)
def rotate(ic, n):
    ic.circle(24, 24, 6, INK, start=30 if n == 471 else 200, end=300 if n == 471 else 470)
    if n == 472:
        ic.circle(24, 24, 6, INK, start=0, end=110)
    ic.line(29, 20, 30, 16, INK)
    ic.line(29, 20, 25, 19, INK)


@picture(476)
def raster_line(ic, n):
    for i in range(12):
        ic.put(18 + i, 29 - i, BLACK)
        ic.put(19 + i, 29 - i, BLACK)


@picture(477)
def eraser(ic, n):
    pts = [(17, 27), (25, 19), (30, 24), (22, 32)]
    ic.fill_poly(pts, (240, 150, 170, 255))
    ic.poly([(17, 27), (25, 19), (30, 24), (22, 31)], BLACK)


@picture(478)
def release(ic, n):
    ic.rect(20, 20, 30, 30, INK)
    ic.line(22, 25, 24, 28, GREEN)
    ic.line(24, 28, 29, 21, GREEN)


@picture(480)
def spare2(ic, n):
    ic.circle(24, 24, 5, INK)
    ic.line(17, 24, 31, 24, INK)


@picture(481, 482)
def arc(ic, n):
    ic.circle(24, 30, 8, INK, start=15, end=165)
    if n == 482:
        ic.circle(17, 29, 2, GREEN)


@picture(483, 484)
def bezier(ic, n):
    pts = []
    for i in range(13):
        t = i / 12
        x = (1 - t) ** 3 * 17 + 3 * (1 - t) ** 2 * t * 19 + 3 * (1 - t) * t * t * 28 + t ** 3 * 30
        y = (1 - t) ** 3 * 30 + 3 * (1 - t) ** 2 * t * 16 + 3 * (1 - t) * t * t * 32 + t ** 3 * 18
        pts.append((round(x), round(y)))
    ic.poly(pts, INK, closed=False)
    if n == 484:
        ic.circle(17, 29, 2, GREEN)


@picture(485)
def vertical(ic, n):
    ic.line(26, 17, 26, 31, INK)
    ic.line(26, 17, 24, 20, INK)
    ic.line(26, 17, 28, 20, INK)


@picture(486)
def horizontal(ic, n):
    ic.line(17, 27, 31, 27, INK)
    ic.line(31, 27, 28, 25, INK)
    ic.line(31, 27, 28, 29, INK)


@picture(488)
def orbit(ic, n):
    ic.circle(24, 24, 7, INK, start=20, end=340)
    ic.circle(24, 24, 2, INK)
    ic.line(30, 21, 31, 17, INK)


# Hot spots and the kind of pointer; the rest are cross-hairs at (11, 11).
HOT = {370: (13, 8), 489: (13, 8), 488: (13, 8), 371: (13, 12), 376: (10, 21), 485: (15, 14), 486: (16, 15)}
POINTERS = {372: (8, 8), 373: (8, 8), 374: (8, 8), 375: (8, 8), 472: (11, 11), 478: (11, 11)}


def draw(n):
    ic = Icon()
    if n in (370, 489):
        hand(ic, *HOT[n])
    elif n == 371:
        glass(ic, *HOT[n])
        ic.line(10, 12, 16, 12, INK)   # "+"
        ic.line(13, 9, 13, 15, INK)
    elif n == 376:
        pen(ic, *HOT[n])
    elif n == 488:
        hand(ic, *HOT[n])
        PICTURES[n](ic, n)
    else:
        if n in POINTERS:
            pointer(ic, *POINTERS[n])
        else:
            cross(ic, *HOT.get(n, (11, 11)))
        PICTURES[n](ic, n)
    return ic


# The monochrome cursor pictures --------------------------------------------------------

def polyline_key():
    """Bitmap 231: the small polyline key that the line tool's cursor carries at
    its top right (the cursor copies the picture's 8 x 16 pixels at 0, 0)."""
    ic = Icon()
    pts = [(1, 13), (2, 6), (5, 9), (6, 2)]
    ic.poly(pts, BLACK, closed=False)
    for (x, y) in pts:
        ic.put(x - 1, y, BLACK)
        ic.put(x + 1, y, BLACK)
    for y in range(16):
        for x in range(8):
            if ic.px[y][x] == CLEAR:
                ic.put(x, y, WHITE)
    return ic


def arrow_bitmap():
    """Bitmap 232: the plain arrow of the selection and rotate tools, tip at (11, 11)."""
    ic = Icon()
    pointer(ic, 11, 11)
    return ic


def line_bitmap():
    """Bitmap 233: the line tool's cross-hair at (11, 11) with a line at the lower right."""
    ic = Icon()
    cross(ic, 11, 11)
    ic.line(18, 29, 29, 18, BLACK)
    ic.outline()
    return ic


def side_bitmap(k):
    """Bitmaps 30024 + k: the double arrow of the move-side mode through (15, 15)
    at (8 - k) x 22.5 degrees, turning clockwise on the screen (y downwards):
    30024 horizontal, 30028 vertical."""
    ic = Icon()
    a = math.radians((8 - k) * 22.5)
    dx, dy = math.cos(a), math.sin(a)
    tips = [(15 + 11 * dx, 15 + 11 * dy), (15 - 11 * dx, 15 - 11 * dy)]
    ic.line(round(tips[1][0]), round(tips[1][1]), round(tips[0][0]), round(tips[0][1]), BLACK)
    for (tx, ty), sign in zip(tips, (1, -1)):
        for turn in (math.radians(35), -math.radians(35)):
            bx = tx - sign * 5 * (dx * math.cos(turn) - dy * math.sin(turn))
            by = ty - sign * 5 * (dx * math.sin(turn) + dy * math.cos(turn))
            ic.line(round(tx), round(ty), round(bx), round(by), BLACK)
    ic.outline()
    return ic


def ortho_bitmap():
    """Bitmap 218: the orthogonal adjustment's cross-hair at (11, 20), where its
    reference line starts, with a right angle and its square mark at the top right."""
    ic = Icon()
    cross(ic, 11, 20)
    ic.line(19, 2, 19, 13, BLACK)
    ic.line(19, 13, 30, 13, BLACK)
    ic.rect(19, 9, 23, 13, BLACK)
    ic.outline()
    return ic


BITMAPS = {218: ortho_bitmap, 231: polyline_key, 232: arrow_bitmap, 233: line_bitmap}
BITMAPS.update({30024 + k: (lambda k=k: side_bitmap(k)) for k in range(8)})


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for n in list(range(362, 390)) + list(range(471, 490)):
        draw(n).png(os.path.join(out, "%d.png" % n))
    for n, make in BITMAPS.items():
        make().opaque().png(os.path.join(out, "%d.png" % n))


if __name__ == "__main__":
    main()
