#!/usr/bin/env python3
"""Writes the live room's pictures (the two halves' backgrounds, the input bar's keys and boxes,
the radial menu's items, the yellow bubble, the picture states, the horn of notices, the speaker
and the red top bar of a video room) as plain PNGs drawn here, so nothing is copied from anywhere.
Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all
from make_chat_pictures import bubble, rounded

WHITE = (255, 255, 255, 255)
GREY = (120, 120, 120, 255)
DARK = (80, 80, 80, 255)
RED = (214, 48, 49, 255)
YELLOW = (255, 236, 150, 255)
YELLOW_EDGE = (226, 190, 90, 255)
YELLOW_DOWN = (240, 212, 110, 255)
BORDER = (200, 200, 200, 255)


def wash(top, bottom, stripe):
    # A soft vertical wash with faint diagonal stripes.
    def make(w, h):
        def pixel(x, y):
            t = y / max(1, h - 1)
            c = [int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
            if (x + 2 * y + 0.5) % 40 < 2:
                c = [min(255, v + stripe) for v in c]
            return (c[0], c[1], c[2], 255)
        return pixel
    return make


def key(glyph, pressed):
    # A round key on the bar with a glyph drawn in grey (darker when pressed).
    ink = DARK if pressed else GREY
    def make(w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) / 2 - 1.5
        def pixel(x, y):
            dx, dy = x - cx, y - cy
            d = math.hypot(dx, dy)
            if abs(d - r) < 0.9:
                return ink
            if d > r:
                return CLEAR
            if glyph(dx / r, dy / r):
                return ink
            return (235, 235, 235, 255) if pressed else CLEAR
        return pixel
    return make


def smile(u, v):
    d = math.hypot(u, v)
    eyes = math.hypot(u + 0.3, v + 0.25) < 0.12 or math.hypot(u - 0.3, v + 0.25) < 0.12
    mouth = abs(math.hypot(u, v + 0.05) - 0.45) < 0.08 and v > 0.1
    return eyes or mouth or False if d < 0.8 else False


def keyboard_glyph(u, v):
    if abs(v - 0.35) < 0.08 and abs(u) < 0.4:
        return True
    for row in (-0.3, 0.0):
        for col in (-0.45, -0.15, 0.15, 0.45):
            if abs(u - col) < 0.09 and abs(v - row) < 0.09:
                return True
    return False


def speak_glyph(u, v):
    # A microphone: a capsule and its stand.
    if abs(u) < 0.2 and -0.55 < v < 0.15:
        return True
    if abs(math.hypot(u, v - 0.05) - 0.38) < 0.07 and v > 0.05:
        return True
    return abs(u) < 0.06 and 0.4 < v < 0.6


def plus_glyph(u, v):
    return (abs(u) < 0.09 and abs(v) < 0.5) or (abs(v) < 0.09 and abs(u) < 0.5)


def camera_glyph(u, v):
    if abs(math.hypot(u, v + 0.05) - 0.25) < 0.08:
        return True
    return (abs(u) < 0.55 and abs(v + 0.05) < 0.38) and (abs(abs(u) - 0.55) < 0.08 or abs(abs(v + 0.05) - 0.38) < 0.08)


def gift_glyph(u, v):
    box = abs(u) < 0.45 and -0.1 < v < 0.5
    edge = box and (abs(abs(u) - 0.45) < 0.08 or abs(v - 0.5) < 0.08 or abs(v + 0.1) < 0.08 or abs(u) < 0.07)
    bow = abs(math.hypot(u + 0.18, v + 0.3) - 0.14) < 0.06 or abs(math.hypot(u - 0.18, v + 0.3) - 0.14) < 0.06
    return edge or bow


def box(fill, edge, radius=6):
    return rounded(fill, radius, edge)


def menu_item(glyph, pressed):
    # A white disc with a red glyph; a darker disc when pressed.
    def make(w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) / 2 - 1
        def pixel(x, y):
            dx, dy = x - cx, y - cy
            d = math.hypot(dx, dy)
            if d > r:
                return CLEAR
            if d > r - 1.2:
                return RED
            if glyph(dx / (r * 0.6), dy / (r * 0.6)):
                return RED
            return (240, 220, 220, 255) if pressed else WHITE
        return pixel
    return make


def glyph_only(glyph, colour):
    def make(w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) / 2
        def pixel(x, y):
            return colour if glyph((x - cx) / (r * 0.6), (y - cy) / (r * 0.6)) else CLEAR
        return pixel
    return make


def picture_state(mark):
    def make(w, h):
        def pixel(x, y):
            if cell(x) < 2 or cell(y) < 2 or cell(x) > w - 3 or cell(y) > h - 3:
                return BORDER
            if mark == "dots" and abs(y - h * 0.5) < 3 and any(abs(x - w * f) < 3 for f in (0.35, 0.5, 0.65)):
                return WHITE
            if mark == "broken" and abs((x - w * 0.3) - (y - h * 0.2) * 0.4) < 1.6 and h * 0.2 < y < h * 0.8:
                return WHITE
            return (200, 190, 170, 255) if mark == "dots" else (200, 120, 120, 255)
        return pixel
    return make


def horn(w, h):
    # A small red loudspeaker of notices.
    def pixel(x, y):
        u, v = x / (w - 1), y / (h - 1)
        if 0.1 < u < 0.35 and 0.35 < v < 0.65:
            return RED
        if 0.35 <= u < 0.8 and abs(v - 0.5) < 0.15 + (u - 0.35) * 0.75:
            return RED
        if abs(math.hypot(u - 0.8, v - 0.5) - 0.15) < 0.05 and u > 0.85:
            return RED
        return CLEAR
    return pixel


def speaker(w, h):
    # The voice bubble's speaker: a dot and two arcs.
    def pixel(x, y):
        cx, cy = 2, (h - 1) / 2
        d = math.hypot(x - cx, y - cy)
        if d < 2.5:
            return DARK
        if abs(y - cy) < (x - cx) * 1.1 and (abs(d - 7) < 1.1 or abs(d - 12) < 1.1):
            return DARK
        return CLEAR
    return pixel


def top_bar(w, h):
    def pixel(x, y):
        return (192, 40, 43, 200) if cell(y) < h - 1 else (150, 20, 24, 220)
    return pixel


PICTURES = [
    ("zq_show_bg", 320, 240, wash((64, 46, 62, 255), (40, 30, 44, 255), 10)),
    ("zq_show_bg2", 320, 240, wash((250, 246, 240, 255), (238, 232, 222, 255), 4)),
    ("zq_show_comment_speak_normal", 30, 35, key(speak_glyph, False)),
    ("zq_show_comment_speak_click", 30, 35, key(speak_glyph, True)),
    ("zq_show_comment_emoji_normal", 30, 35, key(smile, False)),
    ("zq_show_comment_emoji_click", 30, 35, key(smile, True)),
    ("zq_show_comment_keyboard_normal", 30, 35, key(keyboard_glyph, False)),
    ("zq_show_comment_keyboard_click", 30, 35, key(keyboard_glyph, True)),
    ("zq_show_comment_+_nomarl", 30, 35, key(plus_glyph, False)),
    ("zq_show_comment_+_click", 30, 35, key(plus_glyph, True)),
    ("zq_show_comment_photo_nomarl", 30, 35, key(camera_glyph, False)),
    ("zq_show_comment_photo_click", 30, 35, key(camera_glyph, True)),
    ("zq_show_comment_gift_normal", 30, 35, key(gift_glyph, False)),
    ("zq_show_comment_gift_click", 30, 35, key(gift_glyph, True)),
    ("zq_show_bg_comment_box_input_normal", 182, 35, box(WHITE, BORDER)),
    ("zq_show_bg_comment_box_speak_normal", 182, 35, box((246, 246, 246, 255), BORDER)),
    ("zq_show_bg_comment_box_speak_click", 182, 35, box((220, 220, 220, 255), GREY)),
    ("zq_show_bg_comment_1", 44, 44, menu_item(lambda u, v: False, False)),
    ("zq_show_bg_comment_1_click", 44, 44, menu_item(lambda u, v: False, True)),
    ("zq_show_comment_photo", 24, 24, glyph_only(camera_glyph, RED)),
    ("zq_show_comment_expression", 24, 24, glyph_only(smile, RED)),
    ("bg_comment_chat_yellow", 60, 50, bubble(YELLOW, YELLOW_EDGE, True)),
    ("bg_comment_chat_yellow_click", 60, 50, bubble(YELLOW_DOWN, YELLOW_EDGE, True)),
    ("zq_live_pic_loading", 90, 90, picture_state("dots")),
    ("zq_live_pic_loadingwrong", 90, 90, picture_state("broken")),
    ("zq_show_horn", 20, 20, horn),
    ("bg_top bar_red_clarity", 320, 44, top_bar),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
