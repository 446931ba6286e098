#!/usr/bin/env python3
"""Writes the gift pages' pictures (the six gift kinds, the count header's background, the tab
buttons, the empty-list box, the small gift marks of sent rows, the rules page's error picture
and the large avatar placeholder) as plain PNGs drawn here, so nothing is copied from anywhere.
Run it again after changing the list below."""
import math

from make_app_pictures import CLEAR, cell, write_all

RED = (214, 58, 62, 255)
DARK_RED = (168, 36, 44, 255)
PINK = (246, 196, 200, 255)
GREEN = (92, 160, 84, 255)
BLUE = (96, 170, 230, 255)
GOLD = (232, 178, 48, 255)
GREY = (200, 196, 190, 255)
WHITE = (255, 255, 255, 255)
CREAM = (250, 244, 236, 255)
LINE = (226, 220, 212, 255)
BROWN = (184, 158, 149, 255)


def circle(cx, cy, r, x, y):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rose(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        cx, cy = w / 2, h * 0.36
        if circle(cx, cy, 12 * s, x, y):
            ring = math.hypot(x - cx, y - cy) / (12 * s)
            return DARK_RED if 0.45 < ring < 0.58 or 0.8 < ring < 0.9 else RED
        if abs(x - cx) < 1.6 * s and cy < y < h * 0.92:
            return GREEN
        if circle(cx - 7 * s, h * 0.68, 4 * s, x, y) or circle(cx + 7 * s, h * 0.6, 4 * s, x, y):
            return GREEN
        return CLEAR
    return pixel


def diamond(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        cx, top, mid, bottom, half = w / 2, h / 2 - 16 * s, h / 2 - 6 * s, h / 2 + 18 * s, 18 * s
        if top <= y <= mid:
            inset = (mid - y) * 0.6
            if abs(x - cx) <= half - inset:
                return WHITE if abs(x - cx) < 3 * s else BLUE
        if mid < y <= bottom:
            if abs(x - cx) <= half * (bottom - y) / (bottom - mid):
                return BLUE if (x - cx) * (y - mid) >= 0 else (150, 205, 245, 255)
        return CLEAR
    return pixel


def necklace(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        cx, cy, r = w / 2, h * 0.25, 18 * s
        for i in range(13):
            a = math.pi * i / 12
            if circle(cx + r * math.cos(a), cy + r * math.sin(a), 2.2 * s, x, y):
                return GOLD
        if circle(cx, cy + r + 6 * s, 5 * s, x, y):
            return RED
        return CLEAR
    return pixel


def crown(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        left, right, base, top = w / 2 - 20 * s, w / 2 + 20 * s, h / 2 + 12 * s, h / 2 - 14 * s
        if left <= x <= right and base - 7 * s <= y <= base:
            return GOLD
        if left <= x <= right and top <= y < base - 7 * s:
            t = (x - left) / (right - left) * 4
            peak = top + abs(t - round(t)) * 2 * (base - 7 * s - top)
            if y >= peak:
                return GOLD
        for t in range(5):
            if circle(left + t * 10 * s, top - 2 * s, 2.5 * s, x, y):
                return RED
        return CLEAR
    return pixel


def car(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        cx, cy = w / 2, h / 2
        if circle(cx - 12 * s, cy + 10 * s, 5 * s, x, y) or circle(cx + 12 * s, cy + 10 * s, 5 * s, x, y):
            return (60, 60, 60, 255)
        if abs(x - cx) <= 22 * s and cy - 2 * s <= y <= cy + 9 * s:
            return RED
        if abs(x - cx) <= 12 * s - max(0, (cy - 2 * s - y)) * 0.6 and cy - 12 * s <= y < cy - 2 * s:
            return (170, 215, 240, 255) if abs(x - cx) < 10 * s - (cy - 2 * s - y) * 0.6 else RED
        return CLEAR
    return pixel


def house(w, h):
    s = min(w, h) / 50

    def pixel(x, y):
        cx, cy = w / 2, h / 2
        if cy - 2 * s <= y <= cy + 16 * s and abs(x - cx) <= 15 * s:
            if abs(x - cx) < 4 * s and y > cy + 5 * s:
                return (120, 80, 50, 255)
            return CREAM if abs(x - cx) < 14 * s and y < cy + 15 * s else BROWN
        if cy - 18 * s <= y < cy - 2 * s and abs(x - cx) <= (y - (cy - 18 * s)) * 1.2:
            return RED
        return CLEAR
    return pixel


def header_background(w, h):
    def pixel(x, y):
        if cell(y) % 73 in (70, 71) and 10 < cell(x) < w - 10:
            return LINE
        return (253, 250, 245, 255)
    return pixel


def white_strip(w, h):
    def pixel(x, y):
        return LINE if cell(y) >= h - 1 else WHITE
    return pixel


def tab(fill, edge, left):
    def make(w, h):
        def pixel(x, y):
            r = 6
            cx = r if left else w - 1 - r
            rounded_side = x < r if left else x > w - 1 - r
            if rounded_side and (y < r or y > h - 1 - r):
                cy = r if y < r else h - 1 - r
                if not circle(cx, cy, r, x, y):
                    return CLEAR
            X, Y = cell(x), cell(y)
            border = Y in (0, h - 1) or (X == 0 if left else X == w - 1) or (X == w - 1 if left else X == 0)
            return edge if border else fill
        return pixel
    return make


def gift_box(w, h):
    def pixel(x, y):
        cx, top, bottom, half = w / 2, h * 0.25, h * 0.6, 40
        inside = abs(x - cx) <= half and top <= y <= bottom
        if inside:
            if abs(x - cx) < 4 or abs(y - (top + 12)) < 3:
                return (230, 200, 190, 255)
            return (242, 228, 222, 255) if abs(x - cx) < half - 2 and bottom - y > 2 and y - top > 2 else BROWN
        if circle(cx - 10, top - 6, 8, x, y) != circle(cx - 10, top - 6, 5, x, y):
            return BROWN
        if circle(cx + 10, top - 6, 8, x, y) != circle(cx + 10, top - 6, 5, x, y):
            return BROWN
        return CLEAR
    return pixel


def error_picture(w, h):
    def pixel(x, y):
        cx, cy = w / 2, h * 0.45
        d = math.hypot(x - cx, y - cy)
        if 34 <= d <= 38:
            return GREY
        if abs(x - cx) < 3 and cy - 20 <= y <= cy + 6:
            return GREY
        if circle(cx, cy + 16, 3.5, x, y):
            return GREY
        return CLEAR
    return pixel


def head_placeholder(w, h):
    def pixel(x, y):
        cx, cy = w / 2, h / 2
        if not circle(cx, cy, w / 2, x, y):
            return CLEAR
        if circle(cx, cy - h * 0.1, w * 0.18, x, y) or (y > cy + h * 0.12 and circle(cx, cy + h * 0.5, w * 0.34, x, y)):
            return WHITE
        return GREY
    return pixel


PICTURES = [
    ("zq_present_meigui_middle", 80, 50, rose),
    ("zq_present_zuanshi_middle", 80, 50, diamond),
    ("zq_present_xianglian", 80, 50, necklace),
    ("zq_present_huanguan", 80, 50, crown),
    ("zq_present_che", 80, 50, car),
    ("zq_present_fangzi", 80, 50, house),
    ("zq_present_meigui_small", 45, 40, rose),
    ("zq_present_zuanshi_small", 45, 40, diamond),
    ("bg_mutable_gift", 320, 165, header_background),
    ("zq_present_cell_white", 320, 52, white_strip),
    ("zq_present_tab_left", 101, 32, tab(WHITE, GREY, True)),
    ("zq_present_tab_right", 101, 32, tab(WHITE, GREY, False)),
    ("zq_present_tab_left_h", 101, 32, tab(PINK, RED, True)),
    ("zq_present_tab_right_h", 101, 32, tab(PINK, RED, False)),
    ("zq_present_nav_tab_left", 101, 30, tab(DARK_RED, WHITE, True)),
    ("zq_present_nav_tab_right", 101, 30, tab(DARK_RED, WHITE, False)),
    ("zq_present_nav_tab_left_h", 101, 30, tab((236, 110, 110, 255), WHITE, True)),
    ("zq_present_nav_tab_right_h", 101, 30, tab((236, 110, 110, 255), WHITE, False)),
    ("zq_present_jiazai2", 320, 200, gift_box),
    ("zq_explain_wrong", 320, 200, error_picture),
    ("Head_big", 80, 80, head_placeholder),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
