#!/usr/bin/env python3
"""Writes the pictures of the first-login screen as plain PNGs drawn here, so nothing is copied
from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all

RED = (214, 48, 49, 255)
WHITE = (255, 255, 255, 255)
RING = (190, 186, 180, 255)
BORDER = (226, 222, 216, 255)


def card(w, h):
    radius = 8

    def pixel(x, y):
        cx = min(max(x, radius), w - 1 - radius)
        cy = min(max(y, radius), h - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return CLEAR
        if d > radius - 1.2 or cell(x) < 1 or cell(y) < 1 or cell(x) > w - 2 or cell(y) > h - 2:
            return BORDER
        return WHITE
    return pixel


def choice(selected):
    def make(w, h):
        def pixel(x, y):
            cx, cy = (w - 1) / 2, (h - 1) / 2
            d = math.hypot(x - cx, y - cy)
            outer = min(w, h) / 2 - 6
            if selected:
                if d <= outer:
                    return RED
                return CLEAR
            if abs(d - outer) < 1.2:
                return RING
            return CLEAR
        return pixel
    return make


PICTURES = [
    ("bg_firstlogin_head", 290, 165, card),
    ("zq_firstlogin_sex_normal", 40, 40, choice(False)),
    ("zq_firstlogin_sex_select", 40, 40, choice(True)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
