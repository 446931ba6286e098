#!/usr/bin/env python3
"""Writes the voice and post screens' bundle pictures (the post screen's round play button, the
speaking frames of voice messages, the recording overlay with its dot and level bars, the hold-to-
talk button, the caption box, the first-upload hint and the sync-share icons) as plain PNGs drawn
here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, sized, write_all
from make_rank_pictures import round_button

RED = (191, 57, 37, 255)
GREY = (120, 120, 120, 255)
DARK = (40, 40, 40, 200)
SINA = (230, 60, 50, 255)
TENCENT = (40, 140, 220, 255)
WECHAT = (60, 180, 80, 255)


def speaker(waves):
    # A speaker cone with `waves` arcs in front of it, grey on clear.
    def pixel(x, y, w, h):
        cy = (h - 1) / 2
        if x <= 3 and abs(y - cy) <= 2:
            return GREY
        if 3 < x <= 6 and abs(y - cy) <= (x - 3) + 2:
            return GREY
        d = math.hypot(x - 4, y - cy)
        for k in range(waves):
            r = 6 + 3 * k
            if r - 0.7 <= d <= r + 0.7 and x > 6:
                return GREY
        return CLEAR
    return pixel


def overlay(x, y, w, h):
    # A dark rounded square with a white microphone in the middle.
    r = 12
    cx, cy = min(max(x, r), w - 1 - r), min(max(y, r), h - 1 - r)
    if math.hypot(x - cx, y - cy) > r:
        return CLEAR
    mx, my = (w - 1) / 2, (h - 1) / 2 - 6
    if abs(x - mx) <= 7 and abs(y - my) <= 14 and math.hypot(x - mx, max(0, abs(y - my) - 7)) <= 7:
        return WHITE
    if abs(x - mx) <= 1 and my + 14 <= y <= my + 22:
        return WHITE
    if my + 21 <= y <= my + 23 and abs(x - mx) <= 8:
        return WHITE
    return DARK


def dot(x, y, w, h):
    # A red dot at the top of the turning circle.
    if math.hypot(x - (w - 1) / 2, y - 8) <= 4:
        return RED
    return CLEAR


def bars(n):
    # Level bars to the right of the microphone, `n` of four lit.
    def pixel(x, y, w, h):
        for k in range(4):
            left, top = 70, 62 - 8 * k
            if left <= x <= left + 6 + 3 * k and top <= y <= top + 4:
                return WHITE if k < n else CLEAR
        return CLEAR
    return pixel


def hold_button(fill, edge):
    def pixel(x, y, w, h):
        r = 8
        cx, cy = min(max(x, r), w - 1 - r), min(max(y, r), h - 1 - r)
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return CLEAR
        return edge if d > r - 1.2 else fill
    return pixel


def microphone(x, y, w, h):
    mx, my = (w - 1) / 2, (h - 1) / 2 - 2
    if abs(x - mx) <= 3 and abs(y - my) <= 6:
        return RED
    if abs(x - mx) <= 0.6 and my + 6 <= y <= my + 9:
        return RED
    return CLEAR


def hint(x, y, w, h):
    # A dark band at the bottom with a white arrow pointing down at the record button.
    if y < h - 90:
        return CLEAR
    if abs(x - w / 2) <= 10 - (y - (h - 40)) * 0.5 and h - 40 <= y <= h - 20:
        return WHITE
    if abs(x - w / 2) <= 3 and h - 75 <= y < h - 40:
        return WHITE
    return (0, 0, 0, 150)


def share(colour, on):
    def pixel(x, y, w, h):
        d = math.hypot(x - (w - 1) / 2, y - (h - 1) / 2)
        r = min(w, h) / 2 - 1
        if d > r:
            return CLEAR
        return colour if on else (200, 200, 200, 255)
    return pixel


PICTURES = [
    ("zq_button_sound_normal", 60, 50, sized(round_button((255, 255, 255, 235), GREY))),
    ("zq_button_sound_clcik", 60, 50, sized(round_button((255, 235, 235, 235), RED))),
    ("zq_show_speak_1", 20, 20, sized(speaker(0))),
    ("zq_show_speak_2", 20, 20, sized(speaker(1))),
    ("zq_show_speak_3", 20, 20, sized(speaker(2))),
    ("zq_show_speak_4", 20, 20, sized(speaker(3))),
    ("zq_icon_big_recording", 100, 100, sized(overlay)),
    ("zq_icon_big_recording_dian", 100, 100, sized(dot)),
    ("zq_big button_sound recording_normal", 40, 40, sized(hold_button((250, 250, 250, 255), (200, 200, 200, 255)))),
    ("zq_big button_sound recording_click", 40, 40, sized(hold_button((235, 235, 235, 255), (170, 170, 170, 255)))),
    ("zq_icon_sound recording_normal", 20, 20, sized(microphone)),
    ("zq_bg_input", 40, 40, sized(hold_button(WHITE, (210, 210, 210, 255)))),
    ("zq_zq_tishi", 320, 200, sized(hint)),
] + [("sound-recording_%d" % n, 100, 100, sized(bars(n))) for n in range(1, 5)] + [
    ("zq_icon_%sshare_%d" % ("" if on else "un", kit), 35, 35, sized(share(colour, on)))
    for kit, colour in ((11, SINA), (13, WECHAT), (14, TENCENT)) for on in (True, False)
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
