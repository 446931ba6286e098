#!/usr/bin/env python3
"""Writes the bundle pictures of the profile page, its photo grid and the relation lists (the
big-picture placeholder, the counts shade, level plates and badges, the grid's strips and
markers, the live-room banner, the tip bubble, the follow buttons and the empty-list pictures) as
plain PNGs drawn here, so nothing is copied from anywhere. Run it again after changing the list
below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, star, write_all
from make_wall_pictures import heart, placeholder

RED = (214, 48, 49, 255)
PINK = (236, 80, 110, 255)
GREY = (150, 150, 150, 255)
GOLD = (230, 170, 40, 255)
BLUE = (80, 150, 220, 255)
PURPLE = (150, 90, 200, 255)


def rounded(fill, radius, ring=0, ring_colour=None):
    def pixel(x, y, w, h):
        cx = min(max(x, radius), w - 1 - radius)
        cy = min(max(y, radius), h - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return CLEAR
        X, Y = cell(x), cell(y)
        if ring and (d > radius - ring or X < ring or Y < ring or X > w - 1 - ring or Y > h - 1 - ring):
            return ring_colour
        return fill
    return pixel


def gift_box(colour, cy_share=0.5, size=16):
    """A gift box with its ribbon and bow, centred across and at cy_share of the height."""
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, h * cy_share
        half = size / 2
        top = cy - half * 0.45
        # the lid, a little wider than the box
        if abs(x - cx) <= half and top <= y <= top + 3:
            return colour
        # the box below it, hollow but for the ribbon
        if abs(x - cx) <= half - 1.5 and top + 3 < y <= cy + half * 0.8:
            edge = abs(x - cx) >= half - 3 or y >= cy + half * 0.8 - 1.5
            if edge or abs(x - cx) <= 1:
                return colour
        # two loops of the bow on the lid
        for side in (-1, 1):
            if abs(math.hypot(x - (cx + side * 3), y - (top - 2.2)) - 2.2) <= 0.8:
                return colour
        return None
    return pixel


def on_button(ground, icon):
    def pixel(x, y, w, h):
        base = ground(x, y, w, h)
        if base == CLEAR:
            return base
        mark = icon(x, y, w, h)
        return mark if mark is not None else base
    return pixel


def flat(colour):
    return lambda x, y, w, h: colour


def shade(x, y, w, h):
    return (0, 0, 0, int(40 + 100 * y / max(1, h - 1)))


def frame(x, y, w, h):
    return (225, 222, 218, 255) if cell(x) in (0, w - 1) or cell(y) in (0, h - 1) else WHITE


def no_head(x, y, w, h):
    # A grey head and shoulders on a light ground.
    cx = (w - 1) / 2
    if math.hypot(x - cx, y - h * 0.38) <= w * 0.17:
        return (200, 200, 200, 255)
    if y > h * 0.6 and abs(x - cx) <= (y - h * 0.5) * 0.9:
        return (200, 200, 200, 255)
    return (236, 234, 230, 255)


def camera(x, y, w, h):
    cx, cy = (w - 1) / 2, (h - 1) / 2
    body = abs(x - cx) <= 7 and abs(y - cy) <= 4.5 and not (abs(x - cx) <= 5.5 and abs(y - cy) <= 3)
    lens = abs(math.hypot(x - cx, y - cy) - 2.2) <= 0.8
    return GREY if body or lens else CLEAR


def bubble_icon(colour):
    def pixel(x, y, w, h):
        X, Y = cell(x), cell(y)
        inside = 0 <= X < w and 0 <= Y < h * 0.75
        edge = inside and (X == 0 or X == w - 1 or Y == 0 or Y >= h * 0.75 - 1)
        tail = y >= h * 0.75 and abs(x - w * 0.3) <= (h - y) * 0.6
        return colour if edge or tail else CLEAR
    return pixel


def diamond(colour):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        return colour if abs(x - cx) / (w / 2) + abs(y - cy) / (h / 2) <= 1 else CLEAR
    return pixel


def strip(x, y, w, h):
    return (0, 0, 0, 110)


def voice_badge(x, y, w, h):
    return rounded((0, 0, 0, 140), 6)(x, y, w, h)


def contest(x, y, w, h):
    # A red corner ribbon with a star.
    if x < y * w / h:
        return CLEAR
    if w - 18 <= x < w - 2 and y < 16 and star(WHITE)(x - (w - 18), y, 16, 16) != CLEAR:
        return WHITE
    return RED


def banner_bg(x, y, w, h):
    if cell(y) == h - 1:
        return (220, 210, 205, 255)
    return (255, 246, 240, 255)


def horn(colour):
    def pixel(x, y, w, h):
        body = x <= w * 0.4 and abs(y - (h - 1) / 2) <= h * 0.2
        cone = w * 0.4 < x and abs(y - (h - 1) / 2) <= (x - w * 0.4) * 0.8 + h * 0.2 and x < w - 2
        return colour if body or cone else CLEAR
    return pixel


def video(colour):
    def pixel(x, y, w, h):
        box = x <= w * 0.65 and 2 <= y <= h - 3
        cone = x > w * 0.65 and abs(y - (h - 1) / 2) <= (x - w * 0.65) * 0.9
        return colour if box or cone else CLEAR
    return pixel


def tip(x, y, w, h):
    body = rounded((214, 48, 49, 235), 8)(x, y, w, h - 6) if y < h - 6 else CLEAR
    tail = y >= h - 6 and abs(x - w * 0.75) <= (h - y)
    return body if body != CLEAR else ((214, 48, 49, 235) if tail else CLEAR)


def empty_list(title_colour):
    # An empty list's background: a faint person in a circle near the top.
    def pixel(x, y, w, h):
        cx, cy = w / 2, 120
        d = math.hypot(x - cx, y - cy)
        if abs(d - 46) <= 1.5:
            return title_colour
        if math.hypot(x - cx, y - (cy - 10)) <= 14:
            return title_colour
        if cy + 6 <= y <= cy + 30 and abs(x - cx) <= (y - cy) * 1.0:
            return title_colour
        return (250, 249, 247, 255)
    return pixel


def gender(colour):
    return disc(colour)


PICTURES = [
    ("zq_profile_no head_big", 308, 309, sized(no_head)),
    ("zq_profile_bg_head", 310, 420, sized(frame)),
    ("zq_profile_bg_counts", 308, 44, sized(shade)),
    ("zq_profile_icon_like_white", 16, 12, sized(heart(WHITE))),
    ("zq_profile_icon_rose", 16, 12, sized(heart(PINK))),
    ("zq_profile_icon_diamond", 16, 12, sized(diamond((140, 210, 255, 255)))),
    ("zq_profile_bg_level", 110, 36, sized(rounded((255, 255, 255, 225), 6, 1, (220, 215, 210, 255)))),
    ("zq_profile_bg_level_dark", 110, 36, sized(rounded((60, 60, 70, 215), 6))),
    ("zq_profile_icon_moviestar", 70, 24, sized(rounded(GOLD, 8))),
    ("zq_profile_icon_star", 24, 14, sized(rounded(PINK, 6))),
    ("zq_profile_icon_caifu", 24, 14, sized(rounded(GOLD, 6))),
    ("zq_profile_icon_fans", 24, 14, sized(rounded(PURPLE, 6))),
    ("zq_profile_bg_zhubo", 60, 36, sized(rounded((214, 48, 49, 220), 10))),
    ("zq_profile_icon_zhubo_1", 40, 16, sized(rounded(GOLD, 7))),
    ("zq_profile_icon_zhubo", 20, 20, sized(rounded(RED, 6))),
    ("zq_profile_icon_photo", 11, 10, sized(camera)),
    ("zq_profile_icon_comment", 11, 10, sized(bubble_icon(GREY))),
    ("zq_profile_icon_like", 11, 10, sized(heart(GREY))),
    # The gift button's title sits in its lower half, under the box.
    ("zq_profile_button_gift", 48, 34, sized(on_button(rounded(PINK, 6), gift_box(WHITE, 0.36, 13)))),
    ("zq_profile_button_record", 48, 34,
     sized(on_button(rounded((235, 232, 228, 255), 6, 1, (210, 205, 200, 255)), gift_box(GREY)))),
    ("zq_profile_button_record_on", 48, 34, sized(on_button(rounded((255, 220, 225, 255), 6, 1, PINK), gift_box(PINK)))),
    ("zq_profile_button_detail", 66, 34, sized(rounded((245, 243, 240, 255), 6, 1, (210, 205, 200, 255)))),
    ("zq_profile_bg_smallpic", 100, 18, sized(strip)),
    ("icon_time display", 25, 15, sized(voice_badge)),
    ("zq_profile_bg_no pic", 100, 100, sized(placeholder)),
    ("zq_profile_icon_contest", 34, 33, sized(contest)),
    ("bg_join time", 90, 26, sized(rounded((238, 235, 230, 255), 6))),
    ("zq_profile_mail", 80, 40, sized(tip)),
    ("zq_profile_online_bg", 320, 92, sized(banner_bg)),
    ("zq_profile_online_horn", 21, 16, sized(horn(RED))),
    ("zq_icon_shipin_red", 21, 16, sized(video(RED))),
    ("zq_profile_online_btn_normal", 67, 25, sized(rounded(RED, 6))),
    ("zq_profile_online_btn_press", 67, 25, sized(rounded((170, 30, 36, 255), 6))),
    ("icon_boy_samll", 15, 15, sized(gender(BLUE))),
    ("icon_girl_samll", 15, 15, sized(gender(PINK))),
    ("button_red_normal", 20, 30, sized(rounded(RED, 5))),
    ("button_white_normal", 20, 30, sized(rounded(WHITE, 5, 1, (200, 190, 185, 255)))),
    ("button_white_click", 20, 30, sized(rounded((240, 232, 230, 255), 5, 1, (200, 190, 185, 255)))),
    ("zq_explain_no attention_1_5", 320, 300, sized(empty_list((215, 210, 205, 255)))),
    ("zq_explain_no attention_2_5", 320, 300, sized(empty_list((225, 200, 200, 255)))),
    ("zq_explain_no attention_3", 320, 300, sized(empty_list((205, 210, 220, 255)))),
    ("zq_explain_no attention_4", 320, 300, sized(empty_list((220, 205, 220, 255)))),
    ("zq_explain_novisit_5", 320, 300, sized(empty_list((205, 220, 210, 255)))),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
