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
    return (250, 249, 247, 255) if (x + y) % 8 else (236, 232, 226, 255)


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


def write_all(pictures):
    for name, w, h, make in pictures:
        with open(os.path.join(HERE, name + ".png"), "wb") as f:
            f.write(png(w, h, make(w, h)))


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
