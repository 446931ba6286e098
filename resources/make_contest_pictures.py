#!/usr/bin/env python3
"""Writes the voting contest's bundle pictures (the panel and bar backgrounds, the join, vote,
change, quit and introduction buttons, the frame over an entry picture, its placeholder, the
review and rejection marks, the banner placeholder) as plain PNGs drawn here, so nothing is copied
from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, sized, write_all
from make_wall_pictures import placeholder

PINK = (236, 80, 110, 255)
DARK_PINK = (200, 50, 85, 255)
ORANGE = (245, 150, 40, 255)
DARK_ORANGE = (210, 115, 20, 255)
GREY = (150, 150, 150, 255)
DARK_GREY = (110, 110, 110, 255)
GREEN = (60, 170, 90, 255)
RED = (214, 48, 49, 255)


def pill(fill):
    # A rounded button face with a lighter top half.
    def pixel(x, y, w, h):
        r = h / 2 - 0.5
        cx = min(max(x, r), w - 1 - r)
        if math.hypot(x - cx, y - (h - 1) / 2) > r + 0.5:
            return CLEAR
        if y < h / 2:
            return tuple(min(255, c + 25) for c in fill[:3]) + (255,)
        return fill
    return pixel


def band(top, bottom):
    def pixel(x, y, w, h):
        t = y / max(1, h - 1)
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
    return pixel


def panel(x, y, w, h):
    # A dark rounded card for the viewer's own entry.
    r = 16
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    if math.hypot(x - cx, y - cy) > r:
        return CLEAR
    t = y / max(1, h - 1)
    return (int(70 - 20 * t), int(40 - 10 * t), int(60 - 15 * t), 230)


def frame(x, y, w, h):
    # A white edge over the picture, clear inside; the lower corner darkens under the clip button.
    x, y = cell(x), cell(y)
    if x < 2 or y < 2 or x > w - 3 or y > h - 3:
        return WHITE
    return CLEAR


def head_back(x, y, w, h):
    x, y = cell(x), cell(y)
    if x < 3 or y < 3 or x > w - 4 or y > h - 4:
        return (255, 255, 255, 255)
    return (220, 220, 220, 255)


def mark(colour, kind):
    def pixel(x, y, w, h):
        cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 1
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return CLEAR
        u, v = (x - cx) / r, (y - cy) / r
        if kind == "clock":
            if d > r - 3 or (abs(u) < 0.08 and -0.6 < v < 0.05) or (abs(v) < 0.08 and 0 < u < 0.45):
                return WHITE
        else:
            if abs(u - v) < 0.14 and abs(u) < 0.5 or abs(u + v) < 0.14 and abs(u) < 0.5:
                return WHITE
        return colour
    return pixel


def chevron(colour):
    # The vote strip's pointer after its text: a thick arrow head to the right.
    def pixel(x, y, w, h):
        u = x / max(1, w - 1)
        v = abs(y - (h - 1) / 2) / ((h - 1) / 2)
        edge = 0.15 + 0.7 * (1 - v)
        return colour if edge - 0.45 <= u <= edge else CLEAR
    return pixel


PICTURES = [
    ("zq_huodong_icon@2x", 10, 15, sized(chevron(PINK))),
    ("zq_huodong_bg@2x", 320, 40, sized(band((250, 235, 240, 255), (240, 215, 225, 255)))),
    ("zq_huodong_bg_mypic@2x", 308, 150, sized(panel)),
    ("zq_huodong_bg_head@2x", 100, 100, sized(head_back)),
    ("zq_huodong_bg_show@2x", 152, 152, sized(frame)),
    ("zq_huodong_bg_show_no@2x", 152, 152, sized(placeholder)),
    ("zq_huodong_bg_pic@2x", 320, 148, sized(placeholder)),
    ("zq_huodong_button_join_normal@2x", 107, 32, sized(pill(PINK))),
    ("zq_huodong_button_join_click@2x", 107, 32, sized(pill(DARK_PINK))),
    ("zq_huodong_button_vote_normal@2x", 48, 22, sized(pill(PINK))),
    ("zq_huodong_button_vote_click@2x", 48, 22, sized(pill(DARK_PINK))),
    ("zq_huodong_button_suggest_normal@2x", 70, 30, sized(pill(ORANGE))),
    ("zq_huodong_button_suggest_click@2x", 70, 30, sized(pill(DARK_ORANGE))),
    ("zq_huodong_button_changepic_normal@2x", 70, 30, sized(pill(PINK))),
    ("zq_huodong_button_changepic_click@2x", 70, 30, sized(pill(DARK_PINK))),
    ("zq_huodong_button_bowout_normal@2x", 70, 30, sized(pill(GREY))),
    ("zq_huodong_button_bowout_click@2x", 70, 30, sized(pill(DARK_GREY))),
    ("mark_audit@2x", 46, 46, sized(mark(GREEN, "clock"))),
    ("mark_fail@2x", 46, 46, sized(mark(RED, "cross"))),
]


def main():
    # "@2x" pictures are read at scale 2: drawn at twice their size in points.
    write_all([(name, w * 2, h * 2, make) for name, w, h, make in PICTURES])


if __name__ == "__main__":
    main()
