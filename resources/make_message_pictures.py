#!/usr/bin/env python3
"""Writes the message centre's pictures (the three empty-list pictures, the conversation row's
speech bubbles, the thumbnail's frame and placeholder, the dark back arrow) as plain PNGs drawn
here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all

GREY = (200, 200, 200, 255)
DARK = (90, 90, 90, 255)
LINE = (210, 206, 200, 255)
MINE = (255, 226, 214, 255)
THEIRS = (255, 255, 255, 255)


def empty_comment(w, h):
    # A large speech bubble with three dots, in light grey, centred in the upper part.
    def pixel(x, y):
        cx, cy, rx, ry = w / 2, h * 0.42, 52, 34
        d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
        if 0.82 <= d <= 1.0:
            return GREY
        if cy + ry * 0.75 <= y <= cy + ry + 16 and abs(x - (cx - 24) + (y - cy - ry) * 0.8) < 2:
            return GREY
        if abs(y - cy) < 4 and any(abs(x - (cx + dx)) < 4 for dx in (-20, 0, 20)):
            return GREY
        return CLEAR
    return pixel


def empty_message(w, h):
    # An envelope outline.
    def pixel(x, y):
        left, right, top, bottom = w / 2 - 56, w / 2 + 56, h * 0.42 - 36, h * 0.42 + 36
        inside = left <= x <= right and top <= y <= bottom
        if not inside:
            return CLEAR
        if x - left < 3 or right - x < 3 or y - top < 3 or bottom - y < 3:
            return GREY
        # the flap: two lines from the top corners to the middle
        t = (x - left) / (right - left)
        flap = top + (1 - abs(2 * t - 1)) * 40
        if abs(y - flap) < 2:
            return GREY
        return CLEAR
    return pixel


def empty_kiss(w, h):
    # A heart outline.
    def pixel(x, y):
        u = (x - w / 2) / 48
        v = -(y - h * 0.42) / 48 + 0.25
        f = (u * u + v * v - 1) ** 3 - u * u * v ** 3
        if -0.06 < f < 0.0:
            return GREY
        return CLEAR
    return pixel


def bubble(fill, tail_left):
    # A rounded speech bubble with a small tail at the upper side the speaker sits on.
    def make(w, h):
        r = 6

        def pixel(x, y):
            left = 5 if tail_left else 0
            right = w - 1 if tail_left else w - 6
            if (tail_left and x < left) or (not tail_left and x > right):
                # the tail, pointing at the avatar, 8 to 16 pixels from the top
                dx = (left - x) if tail_left else (x - right)
                if 8 + dx <= y <= 16 - dx:
                    return fill
                return CLEAR
            cx = min(max(x, left + r), right - r)
            cy = min(max(y, r), h - 1 - r)
            d = math.hypot(x - cx, y - cy)
            if d > r:
                return CLEAR
            if d > r - 1:
                return LINE
            return fill
        return pixel
    return make


def frame(w, h):
    # A thin light frame around the thumbnail.
    def pixel(x, y):
        x, y = cell(x), cell(y)
        if x < 2 or y < 2 or x > w - 3 or y > h - 3:
            return (255, 255, 255, 255)
        if x < 3 or y < 3 or x > w - 4 or y > h - 4:
            return LINE
        return CLEAR
    return pixel


def placeholder(w, h):
    # Light grey with a small mountain and sun, the look of "a picture comes here".
    def pixel(x, y):
        if math.hypot(x - w * 0.7, y - h * 0.3) < 5:
            return (250, 250, 250, 255)
        if y > h * 0.75 - abs(x - w * 0.4) * 0.8 and y < h - 6:
            return (215, 215, 215, 255)
        return (235, 235, 235, 255)
    return pixel


def back_arrow(w, h):
    def pixel(x, y):
        cy, tip = h / 2, w * 0.3
        if abs(abs(y - cy) - (x - tip)) < 1.4 and tip <= x <= tip + 9:
            return DARK
        return CLEAR
    return pixel


PICTURES = [
    ("bg_no_comment_tips", 320, 200, empty_comment),
    ("bg_no_msg_tips", 320, 200, empty_message),
    ("bg_no_kiss_tips", 320, 200, empty_kiss),
    ("bg_private_cell_left", 30, 28, bubble(THEIRS, True)),
    ("bg_private_cell_right", 30, 28, bubble(MINE, False)),
    ("zq_bg_pic", 50, 50, frame),
    ("pic_small_one", 50, 50, placeholder),
    ("zq_icon_back_black", 48, 29, back_arrow),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
