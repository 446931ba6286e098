#!/usr/bin/env python3
"""Writes the bundle pictures of the personal-detail page, the one-field editor and the invite
pages (row backgrounds, the empty avatar, the edit mark, the editor's field and box, its clear
button, the menu icons, the gender icons, the friend placeholder and the app icon) as plain PNGs
drawn here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, star, write_all

GREY = (160, 160, 160, 255)
LINE = (223, 229, 234, 255)
PAPER = (252, 251, 249, 255)
RED = (214, 48, 49, 255)
ORANGE = (240, 150, 40, 255)
BLUE = (70, 140, 220, 255)
PINK = (236, 96, 140, 255)


def box(fill, border, radius):
    def pixel(x, y, w, h):
        cx = min(max(x, radius), w - 1 - radius)
        cy = min(max(y, radius), h - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return CLEAR
        if d > radius - 1 or cell(x) in (0, w - 1) or cell(y) in (0, h - 1):
            return border
        return fill
    return pixel


def paper(x, y, w, h):
    return (250, 249, 247, 255) if (cell(x) // 4 + cell(y) // 4) % 2 else (246, 245, 242, 255)


def mark(x, y, w, h):
    # A small ">" in grey.
    mid = h / 2
    d = abs(y - mid)
    return GREY if abs(x - (w - 3 - d * (w - 4) / mid)) < 1.6 and 1 < y < h - 1 else CLEAR


def head(x, y, w, h):
    cx, cy = w / 2, h / 2
    if math.hypot(x - cx, y - cy * 0.8) < w * 0.2 or (y > h * 0.62 and math.hypot(x - cx, y - h) < w * 0.42):
        return (205, 205, 205, 255)
    return (236, 236, 236, 255)


def remove(x, y, w, h):
    c = disc((190, 190, 190, 255))(x, y, w, h)
    if c == CLEAR:
        return c
    u, v = x - w / 2, y - h / 2
    return WHITE if abs(u - v) < 1.2 and abs(u) < w * 0.25 or abs(u + v) < 1.2 and abs(u) < w * 0.25 else c


def magnifier(x, y, w, h):
    d = math.hypot(x - w * 0.42, y - h * 0.42)
    if abs(d - w * 0.28) < 1.2:
        return GREY
    return GREY if x > w * 0.6 and abs((x - w * 0.6) - (y - h * 0.6)) < 1.4 and y < h - 2 else CLEAR


def hint(x, y, w, h):
    return (255, 244, 214, 255) if 0 < cell(y) < h - 1 else (240, 210, 150, 255)


def icon(colour):
    # A white star on a disc of the colour.
    def pixel(x, y, w, h):
        inside = w // 4 <= x < w * 3 // 4 and h // 4 <= y < h * 3 // 4
        if inside and star(WHITE)(x - w // 4, y - h // 4, w // 2, h // 2) != CLEAR:
            return WHITE
        return disc(colour)(x, y, w, h)
    return pixel


PICTURES = [
    ("zq_bg_white", 8, 8, sized(paper)),
    ("zq_bg_information_the first", 300, 102, sized(box(WHITE, LINE, 6))),
    ("zq_bg_information_the last", 300, 55, sized(box(WHITE, LINE, 6))),
    ("bg_no head_70px", 70, 70, sized(head)),
    ("zq_icon_edit", 9, 15, sized(mark)),
    ("textone", 200, 24, sized(hint)),
    ("bg_Search", 60, 40, sized(box(WHITE, (200, 200, 200, 255), 6))),
    ("icon_search", 20, 20, sized(magnifier)),
    ("icon_remove_big", 18, 18, sized(remove)),
    ("search_dialog-box", 30, 30, sized(box(PAPER, (205, 205, 205, 255), 8))),
    ("zq_inwite_icon_yao", 35, 35, sized(icon(ORANGE))),
    ("zq_inwite_icon_recommend", 35, 35, sized(icon(RED))),
    ("portrait", 50, 50, sized(head)),
    ("ICON_114", 114, 114, sized(icon(RED))),
]


if __name__ == "__main__":
    write_all(PICTURES)
