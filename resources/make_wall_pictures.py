#!/usr/bin/env python3
"""Writes the hall wall's bundle pictures (card pieces, placeholders, badges, comment lines, upload
row buttons, the signed-out explanation) as plain PNGs drawn here, so nothing is copied from
anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, star, write_all


GREY = (200, 200, 200, 255)
LIGHT = (238, 238, 238, 255)
PINK = (236, 80, 110, 255)


def heart(colour):
    # A heart in the upper part of the kiss button; the counter label sits under it.
    def pixel(x, y, w, h):
        s = min(w, h) * 0.3
        u = (x - (w - 1) / 2) / s
        v = ((h * 0.42) - y) / s
        return colour if (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0 else CLEAR
    return pixel


def shadow(x, y, w, h):
    return (0, 0, 0, int(60 * (1 - y / max(1, h - 1))))


def placeholder(x, y, w, h):
    # Light grey with a darker frame in the middle, as a picture still on its way.
    cx, cy = w / 2, h / 2
    inside = abs(x - cx) < w * 0.18 and abs(y - cy) < h * 0.14
    edge = inside and (abs(x - cx) > w * 0.18 - 3 or abs(y - cy) > h * 0.14 - 3)
    return GREY if edge else LIGHT


def pin(colour):
    def pixel(x, y, w, h):
        cx, r = (w - 1) / 2, w / 2 - 0.5
        if math.hypot(x - cx, y - r) <= r:
            return WHITE if math.hypot(x - cx, y - r) <= r * 0.4 else colour
        return colour if y > r and abs(x - cx) <= (h - y) * r / (h - r) else CLEAR
    return pixel


def envelope(colour):
    def pixel(x, y, w, h):
        X, Y = cell(x), cell(y)
        if Y < h * 0.2 or Y > h * 0.8 or X < 1 or X > w - 2:
            return CLEAR
        on_flap = abs((y - h * 0.2) - abs(x - (w - 1) / 2) * 0.6) < 1
        border = Y < h * 0.2 + 1 or Y > h * 0.8 - 1 or X < 2 or X > w - 3
        return WHITE if on_flap and not border else colour
    return pixel


def bubble(x, y, w, h):
    # The comment line's background: a light strip with a faint bottom rule.
    return (228, 228, 228, 255) if cell(y) == h - 1 else (248, 248, 248, 255)


def retry(colour):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) * 0.3
        d = math.hypot(x - cx, y - cy)
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        if abs(d - r) <= 1.5 and not 300 < ang < 350:
            return colour
        # arrow head at the gap
        ax, ay = cx + r, cy - 5
        return colour if 0 <= ay - y + 4 and abs(x - ax) <= (y - ay + 4) * 0.8 and y <= ay + 4 else CLEAR
    return pixel


def cross(colour):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        u, v = x - cx, y - cy
        if max(abs(u), abs(v)) > min(w, h) * 0.25:
            return CLEAR
        return colour if abs(u - v) <= 1.5 or abs(u + v) <= 1.5 else CLEAR
    return pixel


def explanation(x, y, w, h):
    background = (250, 249, 247, 255)
    s = star((255, 190, 30, 255))(x - (w - 120) // 2, y - 120, 120, 120) if (w - 120) // 2 <= cell(x) < (w + 120) // 2 and 120 <= cell(y) < 240 else CLEAR
    return s if s != CLEAR else background


PICTURES = [
    ("bghead70px", 30, 30, sized(disc((0, 0, 0, 60), ring=2))),
    ("bnohead70", 70, 70, sized(disc(GREY))),
    ("bghead50px", 25, 25, sized(disc((0, 0, 0, 60), ring=2))),
    ("bnohead50", 50, 50, sized(disc(GREY))),
    ("enlargebg", 300, 300, sized(placeholder)),
    ("bShadowbg", 8, 9, sized(shadow)),
    ("iconlike", 60, 50, sized(heart(PINK))),
    ("zq_hall_icon_Position", 12, 16, sized(pin((102, 102, 102, 255)))),
    ("zq_icon_mailforpic", 18, 18, sized(envelope((230, 120, 30, 255)))),
    ("conmallstar", 20, 20, sized(star((236, 80, 110, 255)))),
    ("zqsmalltong", 20, 20, sized(disc((184, 115, 51, 255)))),
    ("zqconsyin", 20, 20, sized(disc((170, 170, 180, 255)))),
    ("zqmalljin", 20, 20, sized(disc((230, 185, 40, 255)))),
    ("bgCommentShow", 305, 41, sized(bubble)),
    ("CommentShowmore", 305, 30, sized(bubble)),
    ("uploadagain", 42, 44, sized(retry((214, 48, 49, 255)))),
    ("iconcancelupload", 42, 44, sized(cross((120, 120, 120, 255)))),
    ("zq_explain_star", 320, 400, sized(explanation)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
