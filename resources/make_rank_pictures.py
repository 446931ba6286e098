#!/usr/bin/env python3
"""Writes the ranking screens' bundle pictures (tile backgrounds and placeholders, the frames laid
over the avatars, the kiss and rank badges, the voice button, the place pin) as plain PNGs drawn
here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, write_all
from make_wall_pictures import heart, pin, placeholder

LIGHT = (236, 236, 236, 255)
PINK = (236, 80, 110, 255)
RED = (214, 48, 49, 255)


def tile(x, y, w, h):
    # A light card with a faint frame, the look of a tile whose picture is still coming.
    edge = cell(x) < 2 or cell(y) < 2 or cell(x) > w - 3 or cell(y) > h - 3
    return (250, 249, 247, 255) if edge else LIGHT


def shade(x, y, w, h):
    # The frame over an avatar: clear at the top, darkening towards the bottom where the
    # nickname and counts sit, with a thin white border.
    if cell(x) in (0, w - 1) or cell(y) in (0, h - 1):
        return (255, 255, 255, 200)
    t = y / max(1, h - 1)
    top = (0, 0, 0, int(70 * max(0.0, 0.25 - t) / 0.25))
    return top if t < 0.25 else (0, 0, 0, int(130 * max(0.0, t - 0.6) / 0.4))


def label_back(x, y, w, h):
    return (0, 0, 0, 110)


def round_button(fill, ring):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) / 2 - 1
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return CLEAR
        if d > r - 2:
            return ring
        # a small speaker mark on the left half
        if abs(y - cy) <= 4 and cx - 12 <= x <= cx - 8:
            return ring
        if abs(y - cy) <= (x - (cx - 8)) * 0.9 + 4 and cx - 8 <= x <= cx - 3:
            return ring
        return fill
    return pixel


PICTURES = [
    ("zq_star_bg_moren", 78, 75, sized(tile)),
    ("zq_star_bg_difang", 78, 20, sized(label_back)),
    ("zqstarpicbg154", 77, 77, sized(placeholder)),
    ("bg_thefirst_head", 310, 200, sized(shade)),
    ("bg_thesecond1_head", 152, 120, sized(shade)),
    ("bg_thesecond_head", 100, 100, sized(shade)),
    ("bg_thefirst_nohead", 310, 200, sized(placeholder)),
    ("bg_thesecond1_nohead", 152, 120, sized(placeholder)),
    ("bg_thesecond_nohead", 100, 100, sized(placeholder)),
    ("zq_star_hotpic_bg", 152, 206, sized(placeholder)),
    ("zq_icon_white_love", 12, 20, sized(heart(WHITE))),
    ("zqiconranking", 20, 20, sized(disc(RED))),
    ("zq_star_retu_like", 35, 28, sized(heart(PINK))),
    ("zq_profile_icon_Position", 10, 14, sized(pin(WHITE))),
    ("zq_button_hallsound_normal", 50, 50, sized(round_button((255, 255, 255, 235), (120, 120, 120, 255)))),
    ("zq_button_hallsound_click", 50, 50, sized(round_button((255, 235, 235, 235), RED))),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
