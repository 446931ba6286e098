#!/usr/bin/env python3
"""Writes the pictures of giving to another user (the gift header's background, rose and diamonds,
its heading strip, the viewer's yellow row, the sheets' panel, count boxes, minus and plus, the
pay and cancel buttons, and the large rose and diamond) as plain PNGs drawn here, so nothing is
copied from anywhere. Run it again after changing the list below."""
from make_app_pictures import CLEAR, cell, write_all
from make_gift_pictures import circle, diamond, rose

RED = (214, 58, 62, 255)
DARK_RED = (168, 36, 44, 255)
PINK = (252, 232, 232, 255)
GREY = (200, 196, 190, 255)
DARK_GREY = (120, 116, 110, 255)
WHITE = (255, 255, 255, 255)
CREAM = (253, 248, 240, 255)
LINE = (226, 220, 212, 255)
YELLOW = (255, 244, 200, 255)
GREEN = (60, 170, 110, 255)
DARK_GREEN = (40, 130, 80, 255)


def flowers(w, h):
    def pixel(x, y):
        # Small petals scattered over a cream ground.
        x, y = cell(x), cell(y)
        if (x * 7 + y * 13) % 97 < 3 and (x // 23 + y // 19) % 3 == 0:
            return (246, 210, 214, 255)
        return CREAM
    return pixel


def three_diamonds(w, h):
    one = diamond(50, 50)

    def pixel(x, y):
        for cx, cy in ((w / 2 - 30, h / 2 + 6), (w / 2, h / 2 - 6), (w / 2 + 30, h / 2 + 6)):
            px, py = x - cx + 25, y - cy + 25
            if 0 <= px < 50 and 0 <= py < 50:
                c = one(px, py)
                if c != CLEAR:
                    return c
        return CLEAR
    return pixel


def strip(w, h):
    def pixel(x, y):
        return LINE if cell(y) in (0, h - 1) else (245, 240, 232, 255)
    return pixel


def yellow_row(w, h):
    def pixel(x, y):
        return (240, 222, 160, 255) if cell(y) >= h - 1 else YELLOW
    return pixel


def rounded(fill, edge, radius=10):
    def make(w, h):
        def pixel(x, y):
            for cx, cy in ((radius, radius), (w - 1 - radius, radius), (radius, h - 1 - radius),
                           (w - 1 - radius, h - 1 - radius)):
                if (x < radius or x > w - 1 - radius) and (y < radius or y > h - 1 - radius):
                    if abs(x - cx) <= radius and abs(y - cy) <= radius:
                        if not circle(cx, cy, radius, x, y):
                            return CLEAR
                        if not circle(cx, cy, radius - 1.5, x, y):
                            return edge
                        return fill
            if x < 1.5 or y < 1.5 or x > w - 2.5 or y > h - 2.5:
                return edge
            return fill
        return pixel
    return make


def sign(plus):
    def make(w, h):
        def pixel(x, y):
            cx, cy = w / 2, h / 2
            if not circle(cx, cy, 14, x, y):
                return CLEAR
            if abs(y - cy) < 2 and abs(x - cx) < 8:
                return WHITE
            if plus and abs(x - cx) < 2 and abs(y - cy) < 8:
                return WHITE
            return RED
        return pixel
    return make


PICTURES = [
    ("zq_present_bg_flower", 320, 135, flowers),
    ("zq_present_meigui", 125, 75, rose),
    ("zq_present_zuanshi_three", 125, 75, three_diamonds),
    ("zq_present_bg_1", 320, 20, strip),
    ("zq_present_cell_yellow", 320, 65, yellow_row),
    ("zq_present_bg_popup", 295, 400, rounded(WHITE, GREY, 12)),
    ("zq_present_meigui_1", 110, 80, rose),
    ("zq_present_bg_number", 130, 40, rounded(PINK, GREY, 8)),
    ("zq_present_button_chooseflower", 125, 40, rounded(PINK, GREY, 8)),
    ("zq_present_number_jian", 38, 35, sign(False)),
    ("zq_present_number_jia", 38, 35, sign(True)),
    ("zq_present_button_ok_nomail", 130, 45, rounded(GREEN, DARK_GREEN, 8)),
    ("zq_prsent_button_ok_click", 130, 45, rounded(DARK_GREEN, DARK_GREEN, 8)),
    ("zq_present_button_no_nomail", 130, 45, rounded((236, 232, 226, 255), GREY, 8)),
    ("zq_present_button_no_click", 130, 45, rounded(GREY, DARK_GREY, 8)),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
