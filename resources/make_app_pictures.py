#!/usr/bin/env python3
"""Writes the app core's bundle pictures (bars, buttons, badges, markers) as plain PNGs drawn here,
so nothing is copied from anywhere. Run it again after changing the list below."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

RED = (214, 48, 49, 255)
DARK_RED = (170, 30, 36, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def cell(v):
    """The 1x pixel that coordinate v falls in: pixel n is the unit square centred on n. A test on
    cell(x) draws a straight edge on whole points, so a 1-point line is 2 pixels at 2x."""
    return math.floor(v + 0.5)


def png(width, height, pixel, channels=4):
    """PNG bytes of a picture whose pixel(x, y) gives RGBA (channels 4) or RGB (channels 3)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if channels == 4 else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def bar(top, bottom):
    def pixel(x, y, h):
        t = y / max(1, h - 1)
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
    return pixel


def disc(colour, ring=None):
    def pixel(x, y, w, h):
        cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 0.5
        d = math.hypot(x - cx, y - cy)
        if ring is not None and d <= r and d >= r - ring:
            return colour
        if ring is None and d <= r:
            return colour
        return CLEAR
    return pixel


def arrow(colour, pointing_left=True):
    def pixel(x, y, w, h):
        cy = h / 2
        tip = w * 0.3
        if abs(y - cy) <= 1.5 and tip <= x <= w * 0.75:
            return colour
        # the two strokes of the head
        dx = x - tip
        if 0 <= dx <= h * 0.35 and abs(abs(y - cy) - dx) <= 1.5:
            return colour
        return CLEAR
    return pixel if pointing_left else (lambda x, y, w, h: pixel(w - 1 - x, y, w, h))


def tick(colour):
    def pixel(x, y, w, h):
        a = (w * 0.2, h * 0.5)
        b = (w * 0.42, h * 0.72)
        c = (w * 0.8, h * 0.28)
        for (x0, y0), (x1, y1) in ((a, b), (b, c)):
            vx, vy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
            if math.hypot(x - (x0 + t * vx), y - (y0 + t * vy)) <= 1.6:
                return colour
        return CLEAR
    return pixel


def dots(colour):
    def pixel(x, y, w, h):
        for cx in (w * 0.25, w * 0.5, w * 0.75):
            if math.hypot(x - cx, y - h / 2) <= 2.2:
                return colour
        return CLEAR
    return pixel


def lines(colour):
    def pixel(x, y, w, h):
        if w * 0.25 <= x <= w * 0.75 and any(abs(y - h * f) <= 1 for f in (0.3, 0.5, 0.7)):
            return colour
        return CLEAR
    return pixel


def star(colour):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        ang = math.atan2(y - cy, x - cx)
        r = math.hypot(x - cx, y - cy)
        limit = (min(w, h) / 2 - 0.5) * (0.55 + 0.45 * abs(math.cos(2.5 * (ang + math.pi / 2))))
        return colour if r <= limit else CLEAR
    return pixel


def level(colour, n):
    def pixel(x, y, w, h):
        base = disc(colour)(x, y, w, h)
        if base == CLEAR:
            return CLEAR
        # n white bars across the badge
        for i in range(n):
            xs = w * (i + 1) / (n + 1)
            if abs(x - xs) <= 0.8 and h * 0.3 <= y <= h * 0.7:
                return WHITE
        return base
    return pixel


def pattern(x, y, w, h):
    # A thin diagonal every 8 points (x + y a multiple of 8 at 1x).
    return (250, 249, 247, 255) if (x + y + 0.5) % 8 >= 1 else (236, 232, 226, 255)


def sized(fn):
    return lambda w, h: (lambda x, y: fn(x, y, w, h))


PICTURES = [
    ("bg_top bar_red", 320, 44, lambda w, h: (lambda x, y: bar(RED, DARK_RED)(x, y, h))),
    ("zq_bar_148h", 320, 74, lambda w, h: (lambda x, y: bar(RED, DARK_RED)(x, y, h))),
    ("zq_back2liveroom_bg", 320, 33, lambda w, h: (lambda x, y: bar((60, 60, 60, 230), (30, 30, 30, 230))(x, y, h))),
    ("zq_icon_back", 48, 29, sized(arrow(WHITE))),
    ("zq_icon_back_click", 48, 29, sized(arrow((255, 255, 255, 150)))),
    ("zq_icon_more", 44, 44, sized(dots(WHITE))),
    ("zq_icon_ok_white", 44, 44, sized(tick(WHITE))),
    ("button_home_menu_normal", 48, 29, sized(lines(WHITE))),
    ("button_home_menu_click", 48, 29, sized(lines((255, 255, 255, 150)))),
    ("bg", 16, 16, sized(pattern)),
    ("bg_head_70px", 70, 70, sized(disc((0, 0, 0, 60), ring=3))),
    ("zqiconbigstar", 18, 18, sized(star((255, 190, 30, 255)))),
    ("zqiconbig1", 18, 18, sized(level((80, 160, 230, 255), 1))),
    ("zqiconbig2", 18, 18, sized(level((80, 160, 230, 255), 2))),
    ("zqiconbig3", 18, 18, sized(level((80, 160, 230, 255), 3))),
    ("zq_icon_star_V", 18, 18, sized(disc((230, 120, 30, 255)))),
] + [
    ("online_big%d" % i, 20, 20, sized(disc((90, 220, 90, 45 + 35 * i), ring=None)))
    for i in range(1, 7)
]


# Twice the pixels a side, for the 2x screen: what the phone app ships beside each picture.
SCALE = 2
# Samples a side in a pixel that an edge crosses; 16 in all.
SAMPLES = 4
# Neighbours whose sampled colours differ by more than this (any channel) mark an edge.
EDGE = 3


def smooth(pixel, w, h, k):
    """Rows of RGBA for a picture of w x h points drawn k pixels a point, anti-aliased.

    pixel(x, y) is the 1x drawing: pixel (x, y) is the unit square centred on (x, y), so a 2x
    pixel covers a quarter of it. Each pixel takes the colour at its centre; where that differs
    from a neighbour's (an edge), it takes the mean of SAMPLES x SAMPLES samples in premultiplied
    colour, so edges blend and nothing bleeds from clear pixels."""
    W, H = w * k, h * k
    half = 0.5 / k - 0.5
    centre = [[pixel(X / k + half, Y / k + half) for X in range(W)] for Y in range(H)]
    edge = [[False] * W for _ in range(H)]

    def differ(a, b):
        return a != b and max(abs(p - q) for p, q in zip(a, b)) > EDGE

    for Y in range(H):
        line, marks = centre[Y], edge[Y]
        for X in range(W - 1):
            if differ(line[X], line[X + 1]):
                marks[X] = marks[X + 1] = True
        if Y + 1 < H:
            below, below_marks = centre[Y + 1], edge[Y + 1]
            for X in range(W):
                if differ(line[X], below[X]):
                    marks[X] = below_marks[X] = True
    offsets = [(i + 0.5) / (k * SAMPLES) - 0.5 for i in range(SAMPLES)]
    for Y in range(H):
        line, marks = centre[Y], edge[Y]
        for X in range(W):
            if marks[X]:
                line[X] = mean([pixel(X / k + dx, Y / k + dy) for dy in offsets for dx in offsets])
    return centre


def mean(samples):
    """The mean of RGBA (or RGB) colours, weighted by alpha, rounded to bytes."""
    if len(samples[0]) == 3:
        n = len(samples)
        return tuple(int(sum(s[i] for s in samples) / n + 0.5) for i in range(3))
    alpha = sum(s[3] for s in samples)
    if alpha == 0:
        return CLEAR
    colour = tuple(int(sum(s[i] * s[3] for s in samples) / alpha + 0.5) for i in range(3))
    return colour + (int(alpha / len(samples) + 0.5),)


def png_rows(rows, channels=4):
    # A gradient sampled just outside its picture runs past its end colours: clamp to bytes.
    def byte(v):
        return min(255, max(0, int(v)))
    for row in rows:
        for i, c in enumerate(row):
            if min(c) < 0 or max(c) > 255 or any(not isinstance(v, int) for v in c):
                row[i] = tuple(byte(v) for v in c)
    return png(len(rows[0]), len(rows), lambda x, y: rows[y][x], channels)


_JOBS = []


def _render(i):
    """The files of job i: (file name, PNG bytes) pairs."""
    name, w, h, make = _JOBS[i]
    pixel = make(w, h)
    if name.endswith("@2x"):
        # Already drawn at 2x (w x h are its pixels): only smoothed.
        return [(name + ".png", png_rows(smooth(pixel, w, h, 1)))]
    return [(name + ".png", png(w, h, pixel)),
            (name + "@2x.png", png_rows(smooth(pixel, w, h, SCALE)))]


def write_all(pictures, folder=HERE):
    """Writes name.png (w x h pixels, drawn pixel by pixel as before) and name@2x.png (twice the
    pixels, edges smoothed) for each (name, w, h, make); make(w, h) gives pixel(x, y). A name that
    ends in "@2x" is written once, smoothed, at its own size."""
    _JOBS[:] = list(pictures)
    # Three at a time; the workers are forked, so they see the pictures' drawing functions.
    import multiprocessing
    if "fork" in multiprocessing.get_all_start_methods():
        with multiprocessing.get_context("fork").Pool(min(3, os.cpu_count() or 1)) as pool:
            results = pool.map(_render, range(len(_JOBS)), chunksize=1)
    else:
        results = [_render(i) for i in range(len(_JOBS))]
    for files in results:
        for file_name, data in files:
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
