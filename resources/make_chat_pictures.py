#!/usr/bin/env python3
"""Writes the pictures of the private conversation and the blacklist (chat bubbles, time tag,
background, tips strip, photo states, edit buttons) as plain PNGs drawn here, so nothing is
copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all

RED = (214, 48, 49, 255)
DARK_RED = (170, 30, 36, 255)
WHITE = (255, 255, 255, 255)
GREY = (150, 150, 150, 255)
LIGHT = (236, 236, 236, 255)
BORDER = (200, 200, 200, 255)
GREEN = (172, 226, 124, 255)
GREEN_EDGE = (132, 190, 92, 255)
CREAM = (255, 246, 205, 255)
CREAM_EDGE = (228, 206, 140, 255)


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


def bubble(fill, edge, tail_left):
    # A rounded bubble with a small tail near the top, on the head's side.
    def make(w, h):
        body = rounded(fill, 8, edge)
        def pixel(x, y):
            bx = x - 6 if tail_left else x
            if 0 <= bx < w - 6:
                c = body(w - 6, h)(bx, y)
                if c != CLEAR:
                    return c
            # The tail: a small triangle 12 to 22 points from the top.
            tx = x if tail_left else w - 1 - x
            if 12 <= y <= 22 and tx < 7 and tx >= abs(y - 17) * 1.2:
                return edge if tx < 1.5 or abs(tx - abs(y - 17) * 1.2) < 1 else fill
            return CLEAR
        return pixel
    return make


def background(w, h):
    # A warm paper tone with faint diagonal lines.
    def pixel(x, y):
        line = (x + y + 0.5) % 24 < 1
        return (238, 234, 226, 255) if line else (246, 243, 236, 255)
    return pixel


def cross(colour, size):
    def make(w, h):
        def pixel(x, y):
            cx, cy = (w - 1) / 2, (h - 1) / 2
            dx, dy = x - cx, y - cy
            if abs(dx) <= size and abs(dy) <= size and (abs(dx - dy) < 1.3 or abs(dx + dy) < 1.3):
                return colour
            return CLEAR
        return pixel
    return make


def camera(w, h):
    def pixel(x, y):
        cx, cy = (w - 1) / 2, (h - 1) / 2 + 1
        if abs(x - cx) <= 11 and abs(y - cy) <= 7:
            d = math.hypot(x - cx, y - cy)
            if d < 3:
                return CLEAR
            if d < 5:
                return GREY
            return GREY if (abs(x - cx) > 9.8 or abs(y - cy) > 5.8) else CLEAR
        if abs(x - cx) <= 4 and cy - 10 <= y <= cy - 7:
            return GREY
        return CLEAR
    return pixel


def photo_state(fill, mark):
    # A square photo frame in a tone, with a mark: "wait" dots, a broken corner, or flames.
    def make(w, h):
        def pixel(x, y):
            if cell(x) < 2 or cell(y) < 2 or cell(x) > w - 3 or cell(y) > h - 3:
                return BORDER
            if mark == "dots" and abs(y - h * 0.75) < 2 and any(abs(x - w * f) < 2 for f in (0.35, 0.5, 0.65)):
                return WHITE
            if mark == "broken" and abs((x - w * 0.3) - (y - h * 0.2) * 0.4) < 1.2 and h * 0.2 < y < h * 0.8:
                return WHITE
            if mark == "burnt":
                cx, cy = w / 2, h * 0.7
                d = math.hypot(x - cx, (y - cy) * 0.7)
                if d < w * 0.18:
                    return (255, 170, 60, 255)
            return fill
        return pixel
    return make


def dot(w, h):
    def pixel(x, y):
        return RED if math.hypot(x - (w - 1) / 2, y - (h - 1) / 2) <= w / 2 - 0.5 else CLEAR
    return pixel


def bar(top, bottom):
    def make(w, h):
        def pixel(x, y):
            if cell(y) == 0:
                return BORDER
            t = y / max(1, h - 1)
            return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
        return pixel
    return make


PICTURES = [
    ("bg_chat_gray", 60, 50, bubble(WHITE, BORDER, False)),
    ("bg_chat_green", 60, 50, bubble(GREEN, GREEN_EDGE, True)),
    ("bg_private_time", 20, 20, rounded((0, 0, 0, 70), 9)),
    ("bg_private_detail", 48, 48, background),
    ("zq_mail_bg_prompt", 320, 55, rounded(CREAM, 4, CREAM_EDGE)),
    ("zq_mail_icon_delete", 55, 45, cross((150, 120, 70, 255), 6)),
    ("zq_mail_icon_camera", 26, 26, camera),
    ("zq_show_bg_comment", 320, 44, bar((250, 250, 250, 255), (232, 232, 232, 255))),
    ("zq_mail_pic_loading", 60, 60, photo_state((190, 190, 190, 255), "dots")),
    ("zq_mail_pic_loadingwrong", 60, 60, photo_state((200, 120, 120, 255), "broken")),
    ("zq_mail_default_burn_photo", 60, 60, photo_state((90, 90, 90, 255), "burnt")),
    ("zq_show_dian", 8, 8, dot),
    ("button_cancel", 50, 30, rounded(DARK_RED, 5, (140, 20, 26, 255))),
    ("button_cancel_h", 50, 30, rounded((130, 18, 24, 255), 5)),
    ("button_delete_all", 40, 30, rounded(RED, 6)),
    ("button_delete_all_h", 40, 30, rounded(DARK_RED, 6)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
