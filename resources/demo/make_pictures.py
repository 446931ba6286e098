#!/usr/bin/env python3
"""Writes the demo server's placeholder pictures (pictures/<id>.png): plain PNGs drawn here,
so nothing is copied from anywhere. Run it again after changing the list below."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from make_app_pictures import png as shared_png  # noqa: E402

# id, width, height, two corner colours, stripe colour
PICTURES = [
    ("1001", 640, 480, (236, 110, 90), (250, 200, 120), (255, 255, 255)),
    ("1002", 480, 640, (70, 130, 200), (150, 220, 230), (20, 40, 80)),
    ("1003", 310, 310, (90, 170, 110), (230, 240, 160), (40, 90, 50)),
    ("2001", 120, 120, (180, 120, 210), (250, 220, 250), (90, 50, 120)),  # an avatar
]


def png(width, height, pixel):
    return shared_png(width, height, pixel, channels=3)


def painter(width, height, a, b, stripe):
    def pixel(x, y):
        t = (x + y) / float(width + height)
        if (x // 40 + y // 40) % 2 == 0 and (x + y) % 40 < 4:
            return stripe
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
    return pixel


def main():
    out = os.path.join(HERE, "pictures")
    os.makedirs(out, exist_ok=True)
    for pid, w, h, a, b, s in PICTURES:
        with open(os.path.join(out, pid + ".png"), "wb") as f:
            f.write(png(w, h, painter(w, h, a, b, s)))


if __name__ == "__main__":
    main()
