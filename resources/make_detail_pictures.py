#!/usr/bin/env python3
"""Writes the picture detail page's bundle pictures (owner bar background, reply button, number
badge, avatar placeholder, picture card, visitors' more button, row delete and report buttons,
gift button, owner's profile arrow) and the comment bar's (strip, input field, emoji and text keys, submit
button, close cross) as plain PNGs drawn here, so nothing is copied from anywhere. Run it again after changing
the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, write_all

RED = (226, 62, 72, 255)
GREY = (150, 150, 150, 255)


def owner_bar(x, y, w, h):
    # White with a soft grey frame, as a card's top edge.
    if cell(y) == 0 or cell(x) in (0, w - 1):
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
        x, y = cell(x), cell(y)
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
        return border if d > r - 1 or cell(x) in (0, w - 1) or cell(y) in (0, h - 1) else fill
    return pixel


def more_dots(x, y, w, h):
    # Three grey dots in a light ring: "more visitors".
    c = (w - 1) / 2
    d = math.hypot(x - c, y - c)
    if abs(d - (w / 2 - 1.5)) < 0.9:
        return (200, 200, 200, 255)
    if any(math.hypot(x - dx, y - c) < 2.2 for dx in (c - 7, c, c + 7)):
        return GREY
    return CLEAR


def bin_icon(colour):
    # A small bin in the middle of the 50-point row button.
    def pixel(x, y, w, h):
        cx = w / 2
        if abs(y - 16) < 1 and abs(x - cx) <= 9:
            return colour
        if abs(y - 13.5) < 1 and abs(x - cx) <= 3:
            return colour
        if 18 <= y <= 33 and abs(x - cx) <= 7 and (abs(abs(x - cx) - 7) < 1 or abs(y - 33) < 1 or abs(x - cx) < 0.6):
            return colour
        return CLEAR
    return pixel


def flag_icon(colour):
    # A small flag: reporting a comment.
    def pixel(x, y, w, h):
        if abs(x - 17) < 1 and 12 <= y <= 36:
            return colour
        if 12 <= y <= 23 and 17 <= x <= 33 - (y - 12) * 0.3:
            return colour
        return CLEAR
    return pixel


def gift_box(fill, ribbon):
    # A gift box over the button's label band.
    def pixel(x, y, w, h):
        cx = w / 2
        if 6 <= y <= 24 and abs(x - cx) <= 11:
            if abs(x - cx) < 1.5 or abs(y - 12) < 1.2:
                return ribbon
            return fill
        if 2 <= y < 6 and (abs(x - cx - 4) + abs(y - 4) < 3 or abs(x - cx + 4) + abs(y - 4) < 3):
            return ribbon
        if cell(y) >= h - 13:
            return (0, 0, 0, 90)
        return CLEAR
    return pixel


def person_arrow(colour):
    # A small person with an arrow, at the right end of the title: the owner's profile.
    def pixel(x, y, w, h):
        if math.hypot(x - 10, y - 10) < 4:
            return colour
        if 16 <= y <= 24 and abs(x - 10) <= (y - 14) * 0.8:
            return colour
        if abs(x - 22 - abs(y - 14.5) * -1) < 1.2 and abs(y - 14.5) <= 4 and x >= 18:
            return colour
        return CLEAR
    return pixel


def photo_frame(x, y, w, h):
    # The white card behind the big picture, a grey line at its edges.
    if cell(x) in (0, w - 1) or cell(y) in (0, h - 1):
        return (222, 222, 222, 255)
    return (255, 255, 255, 255)


def strip(x, y, w, h):
    return (220, 220, 222, 255) if cell(y) == 0 else (246, 246, 247, 255)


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
    ("icon_visitor_more", 30, 30, sized(more_dots)),
    ("icon_delete_comment_h", 50, 50, sized(bin_icon(RED))),
    ("icon_comment_report", 50, 50, sized(flag_icon(GREY))),
    ("zq_pic_giftgiving", 45, 38, sized(gift_box((236, 90, 110, 255), (255, 214, 90, 255)))),
    ("zq_pic_giftgiving_click", 45, 38, sized(gift_box((190, 60, 80, 255), (220, 180, 60, 255)))),
    ("btn_personal_info", 30, 29, sized(person_arrow(WHITE))),
    ("btn_personal_info_h", 30, 29, sized(person_arrow((255, 200, 200, 255)))),
    ("bg_imagereply_head", 40, 40, sized(photo_frame)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
