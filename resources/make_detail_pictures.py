#!/usr/bin/env python3
"""Writes the picture detail page's bundle pictures (owner bar background, reply button, number
badge, avatar placeholder) and the comment bar's (strip, input field, emoji and text keys, submit
button, close cross) as plain PNGs drawn here, so nothing is copied from anywhere. Run it again after changing
the list below."""
import math

from make_app_pictures import CLEAR, WHITE, disc, sized, write_all

RED = (226, 62, 72, 255)
GREY = (150, 150, 150, 255)


def owner_bar(x, y, w, h):
    # White with a soft grey frame, as a card's top edge.
    if y == 0 or x == 0 or x == w - 1:
        return (225, 225, 225, 255)
    return (255, 255, 255, 242)


def reply_bubble(x, y, w, h):
    # A speech bubble outline in the middle of the 50-point button.
    cx, cy = w / 2, h * 0.45
    rx, ry = w * 0.26, h * 0.18
    d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
    if 0.72 <= d <= 1.0:
        return GREY
    # the tail under the left side
    if cy + ry * 0.7 <= y <= cy + ry * 1.6 and abs(x - (cx - rx * 0.45) - (y - cy - ry * 0.7) * 0.6) < 1.2:
        return GREY
    return CLEAR


def cross(colour):
    def pixel(x, y, w, h):
        cx, cy = w - 12, h / 2
        u, v = x - cx, y - cy
        return colour if abs(u) <= 6 and abs(v) <= 6 and (abs(u - v) < 1.2 or abs(u + v) < 1.2) else CLEAR
    return pixel


def smiley(colour):
    def pixel(x, y, w, h):
        c = (w - 1) / 2
        d = math.hypot(x - c, y - c)
        if abs(d - (w / 2 - 1.5)) < 0.9:
            return colour
        if any(math.hypot(x - ex, y - h * 0.4) < 1.4 for ex in (w * 0.35, w * 0.65)):
            return colour
        if abs(math.hypot(x - c, y - (h * 0.45)) - w * 0.25) < 0.8 and y > h * 0.55:
            return colour
        return CLEAR
    return pixel


def keys(colour):
    def pixel(x, y, w, h):
        inside = 2 <= x <= w - 3 and 5 <= y <= h - 6
        edge = inside and (x in (2, w - 3) or y in (5, h - 6))
        dot = inside and (y - 8) % 4 == 0 and (x - 5) % 4 == 0 and y < h - 8
        return colour if edge or dot else CLEAR
    return pixel


def rounded(fill, border):
    def pixel(x, y, w, h):
        r = 5
        cx, cy = min(max(x, r), w - 1 - r), min(max(y, r), h - 1 - r)
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return CLEAR
        return border if d > r - 1 or x in (0, w - 1) or y in (0, h - 1) else fill
    return pixel


def strip(x, y, w, h):
    return (220, 220, 222, 255) if y == 0 else (246, 246, 247, 255)


PICTURES = [
    ("zq_bg_photo_coment", 310, 40, sized(owner_bar)),
    ("icon_reply_h", 50, 50, sized(reply_bubble)),
    ("badge", 20, 20, sized(disc(RED))),
    ("bgnohead144", 144, 144, sized(disc((210, 210, 210, 255)))),
    ("bg_comment_bar", 320, 50, sized(strip)),
    ("bg_input_field", 20, 20, sized(rounded(WHITE, (200, 200, 204, 255)))),
    ("icon_emoji_btn", 25, 25, sized(smiley(GREY))),
    ("icon_text_btn", 25, 25, sized(keys(GREY))),
    ("button_red_ok_normal", 48, 29, sized(rounded(RED, RED))),
    ("button_red_ok_click", 48, 29, sized(rounded((180, 40, 50, 255), (180, 40, 50, 255)))),
    ("icon_reply_delete", 70, 35, sized(cross(WHITE))),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
