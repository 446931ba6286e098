#!/usr/bin/env python3
"""Writes the pictures of the settings screen as plain PNGs drawn here, so nothing is copied from
anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all

RED = (214, 48, 49, 255)
WHITE = (255, 255, 255, 255)
GREY = (120, 120, 120, 255)
LIGHT = (236, 236, 236, 255)
BORDER = (190, 190, 190, 255)


def rounded(fill, radius, border=None):
    def make(w, h):
        def pixel(x, y):
            cx = min(max(x, radius), w - 1 - radius)
            cy = min(max(y, radius), h - 1 - radius)
            d = math.hypot(x - cx, y - cy)
            if d > radius:
                return CLEAR
            if border is not None and (d > radius - 1.2 or cell(x) < 1 or cell(y) < 1 or cell(x) > w - 2 or cell(y) > h - 2):
                return border
            return fill
        return pixel
    return make


def new_mark(w, h):
    base = rounded(RED, 7)(w, h)

    # A small white "N" inside the red lozenge.
    def pixel(x, y):
        colour = base(x, y)
        if colour == CLEAR:
            return colour
        left, right, top, bottom = w / 2 - 4, w / 2 + 3, 4, h - 5
        if top <= y <= bottom:
            if abs(x - left) < 1 or abs(x - right) < 1:
                return WHITE
            t = (y - top) / (bottom - top)
            if abs(x - (left + (right - left) * t)) < 1:
                return WHITE
        return colour
    return pixel


def power(w, h):
    # The sign-out mark: a ring open at the top with a bar through the gap.
    def pixel(x, y):
        cx, cy, r = (w - 1) / 2, (h - 1) / 2 + 1, min(w, h) / 2 - 1.5
        d = math.hypot(x - cx, y - cy)
        angle = math.degrees(math.atan2(x - cx, cy - y))
        if abs(d - r) < 1.1 and abs(angle) > 35:
            return GREY
        if abs(x - cx) < 1.1 and 1 <= y <= cy:
            return GREY
        return CLEAR
    return pixel


PICTURES = [
    ("icon_new", 27, 16, new_mark),
    ("zqiconoutoff", 19, 21, power),
    ("button_bind_normal", 51, 31, rounded(RED, 6)),
    ("button_unbind_normal", 51, 31, rounded(LIGHT, 6, BORDER)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
