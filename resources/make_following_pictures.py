#!/usr/bin/env python3
"""Writes the anchors tab's bundle pictures (the online indicator's six frames, the video mark, the
gift counters' icons, the tile's cover and strips, the signed-out explanation) as plain PNGs drawn
here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, star, write_all

GREEN = (80, 210, 110, 255)
PINK = (236, 80, 110, 255)
CYAN = (90, 200, 240, 255)
ROSE = (214, 48, 70, 255)
BROWN = (184, 158, 149, 255)


def online(frame):
    # A green dot with a ring that widens over the six frames.
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        d = math.hypot(x - cx, y - cy)
        if d <= w * 0.22:
            return GREEN
        ring = w * 0.22 + (w * 0.26) * frame / 5
        if abs(d - ring) <= 1.2:
            return (GREEN[0], GREEN[1], GREEN[2], int(255 * (1 - frame / 6)))
        return CLEAR
    return pixel


def camera(x, y, w, h):
    body = w * 0.08 <= x <= w * 0.62 and h * 0.18 <= y <= h * 0.82
    lens = x > w * 0.62 and abs(y - (h - 1) / 2) <= (x - w * 0.62) * 0.9 and x <= w * 0.95
    return WHITE if body or lens else CLEAR


def heart(colour):
    def pixel(x, y, w, h):
        s = min(w, h) * 0.3
        u = (x - (w - 1) / 2) / s
        v = ((h * 0.45) - y) / s
        return colour if (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0 else CLEAR
    return pixel


def diamond(colour):
    def pixel(x, y, w, h):
        cx = (w - 1) / 2
        top = h * 0.35
        if h * 0.15 <= y <= top:
            return colour if abs(x - cx) <= w * 0.42 - (top - y) * 0.6 else CLEAR
        if top < y <= h * 0.9:
            return colour if abs(x - cx) <= w * 0.42 * (h * 0.9 - y) / (h * 0.9 - top) else CLEAR
        return CLEAR
    return pixel


def rose(x, y, w, h):
    cx, cy = (w - 1) / 2, h * 0.38
    d = math.hypot(x - cx, y - cy)
    if d <= w * 0.3:
        return (255, 140, 160, 255) if abs(d - w * 0.15) <= 1 else ROSE
    if abs(x - cx) <= 1 and y > cy:
        return GREEN
    return CLEAR


def cover(x, y, w, h):
    # A thin light frame over the anchor's picture.
    edge = min(cell(x), cell(y), w - 1 - cell(x), h - 1 - cell(y))
    return (255, 255, 255, 200) if edge < 2 else CLEAR


def fade(top_alpha, bottom_alpha):
    def pixel(x, y, w, h):
        t = y / max(1, h - 1)
        return (0, 0, 0, int(top_alpha + (bottom_alpha - top_alpha) * t))
    return pixel


def microphone(x, y, w, h):
    # A microphone in the middle: head, stem and foot.
    cx = (w - 1) / 2
    if math.hypot((x - cx) / 1.0, (y - h * 0.3) / 1.3) <= h * 0.18:
        return BROWN
    if abs(x - cx) <= 2 and h * 0.5 <= y <= h * 0.82:
        return BROWN
    if abs(y - h * 0.84) <= 2 and abs(x - cx) <= h * 0.16:
        return BROWN
    if abs(math.hypot(x - cx, y - h * 0.36) - h * 0.26) <= 1.5 and y >= h * 0.36:
        return BROWN
    return CLEAR


PICTURES = [(f"online{i + 1}", 26, 26, sized(online(i))) for i in range(6)] + [
    ("zq_icon_shipin", 36, 26, sized(camera)),
    ("zq_show_icon_like", 24, 24, sized(heart(PINK))),
    ("zq_show_icon_zuanshi", 24, 24, sized(diamond(CYAN))),
    ("zq_show_icon_meigui", 24, 24, sized(rose)),
    ("zq_show_cover", 300, 300, sized(cover)),
    ("zq_show_strip_top", 150, 27, sized(fade(150, 0))),
    ("zq_show_strip_bottom", 150, 19, sized(fade(0, 150))),
    ("zq_explain_mi", 320, 91, sized(microphone)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
