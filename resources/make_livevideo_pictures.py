#!/usr/bin/env python3
"""Writes the live video's pictures (the audience counter's pill, the reload panel's button and
its circling-arrow icon) as plain PNGs drawn here, so nothing is copied from anywhere. The video's
placeholder is the live room's "zq_show_bg". Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, write_all
from make_chat_pictures import rounded

WHITE = (255, 255, 255, 255)
ARROW = (214, 48, 49, 255)


def refresh_icon(w, h):
    # A circling arrow: three quarters of a ring and a head at its open end.
    cx, cy = (w - 1) / 2, (h - 1) / 2
    r = min(w, h) / 2 - 3
    def pixel(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        a = math.degrees(math.atan2(dy, dx)) % 360
        if abs(d - r) < 1.3 and not (300 < a < 360):
            return ARROW
        # The head: a small triangle pointing down at the ring's open end (angle 300).
        hx, hy = cx + r * math.cos(math.radians(300)), cy + r * math.sin(math.radians(300))
        u, v = x - hx, y - hy
        if -0.5 <= v <= 4 and abs(u) <= 4 - v:
            return ARROW
        return CLEAR
    return pixel


PICTURES = [
    ("zq_bg_xiuchang_online", 90, 22, rounded((0, 0, 0, 120), 10)),
    ("zq_button_reload", 80, 45, rounded((255, 255, 255, 235), 12, (200, 200, 200, 255))),
    ("icon_refresh_vedio", 20, 20, refresh_icon),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
