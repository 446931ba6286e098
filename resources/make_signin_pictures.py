#!/usr/bin/env python3
"""Writes the pictures of the sign-in screens (chooser, passport login, registration, SMS code,
fill-user-name) as plain PNGs drawn here, so nothing is copied from anywhere. Run it again after
changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, write_all

RED = (214, 48, 49, 255)
DARK_RED = (170, 30, 36, 255)
SINA = (230, 90, 40, 255)
SINA_DARK = (190, 62, 24, 255)
QQ = (40, 140, 220, 255)
QQ_DARK = (24, 104, 176, 255)
GREY = (150, 146, 140, 255)
LINE = (214, 210, 204, 255)
GREEN = (70, 170, 90, 255)


def rounded(fill, border=None, radius=6):
    def make(w, h):
        def pixel(x, y):
            cx = min(max(x, radius), w - 1 - radius)
            cy = min(max(y, radius), h - 1 - radius)
            d = math.hypot(x - cx, y - cy)
            if d > radius:
                return CLEAR
            if border is not None and (d > radius - 1.2 or cell(x) < 1 or cell(y) < 1 or cell(x) > w - 2 or cell(y) > h - 2):
                return border
            return fill(x, y, w, h) if callable(fill) else fill
        return pixel
    return make


def shaded(top, bottom):
    return lambda x, y, w, h: tuple(int(top[i] + (bottom[i] - top[i]) * y / max(1, h - 1)) for i in range(4))


def road(colour, dark, glyph):
    """A road button: a rounded bar with its sign in a white disc on the left."""
    base = rounded(shaded(colour, dark), radius=8)

    def make(w, h):
        inner = base(w, h)

        def pixel(x, y):
            p = inner(x, y)
            if p == CLEAR:
                return p
            cx, cy, r = 24, h / 2, h / 2 - 9
            d = math.hypot(x - cx, y - cy)
            if d <= r:
                return colour if glyph(x - cx, y - cy, r) else WHITE
            return p
        return pixel
    return make


def person(dx, dy, r):
    return math.hypot(dx, dy + r * 0.3) <= r * 0.32 or (dy > r * 0.15 and math.hypot(dx, dy - r * 0.75) <= r * 0.55)


def eye(dx, dy, r):
    return abs(math.hypot(dx, dy) - r * 0.45) <= 1.3 or math.hypot(dx - r * 0.1, dy) <= r * 0.18


def bubble(dx, dy, r):
    return math.hypot(dx, dy + r * 0.1) <= r * 0.55 and not math.hypot(dx, dy + r * 0.1) <= r * 0.38


def arrow_back(colour):
    def make(w, h):
        def pixel(x, y):
            cy = h / 2
            tip = w * 0.32
            if abs(y - cy) <= 1.4 and tip <= x <= w * 0.72:
                return colour
            dx = x - tip
            if 0 <= dx <= h * 0.3 and abs(abs(y - cy) - dx) <= 1.4:
                return colour
            return CLEAR
        return pixel
    return make


def bar(w, h):
    return lambda x, y: (246, 244, 240, 255) if cell(y) < h - 1 else LINE


def icon(w, h):
    """The product icon: a red rounded square holding a white camera lens and a sound wave."""
    base = rounded(shaded(RED, DARK_RED), radius=22)(w, h)

    def pixel(x, y):
        p = base(x, y)
        if p == CLEAR:
            return p
        cx, cy = w / 2, h / 2 - 4
        d = math.hypot(x - cx, y - cy)
        if d <= 12:
            return WHITE
        if abs(d - 26) <= 3:
            return WHITE
        if abs(d - 38) <= 2 and x > cx + 10:
            return (255, 255, 255, 180)
        return p
    return pixel


def loading(step):
    """One frame of the busy wheel: twelve spokes, the lit one moving round."""
    def make(w, h):
        def pixel(x, y):
            cx, cy = (w - 1) / 2, (h - 1) / 2
            d = math.hypot(x - cx, y - cy)
            if d < w * 0.22 or d > w * 0.48:
                return CLEAR
            ang = (math.degrees(math.atan2(y - cy, x - cx)) + 90) % 360
            spoke = round(ang / 30) % 12
            if abs(ang - round(ang / 30) * 30) > 9:
                return CLEAR
            age = (step - spoke) % 12
            return (255, 255, 255, max(50, 255 - age * 18))
        return pixel
    return make


def mark(kind, colour):
    def make(w, h):
        def pixel(x, y):
            cx, cy = (w - 1) / 2, (h - 1) / 2
            d = math.hypot(x - cx, y - cy)
            if d > w / 2 - 0.5:
                return CLEAR
            if kind == "warning":
                if abs(x - cx) <= 1 and (h * 0.22 <= y <= h * 0.6 or h * 0.7 <= y <= h * 0.8):
                    return WHITE
            elif kind == "pass":
                a, b, c = (w * 0.25, h * 0.5), (w * 0.45, h * 0.7), (w * 0.76, h * 0.32)
                for (x0, y0), (x1, y1) in ((a, b), (b, c)):
                    vx, vy = x1 - x0, y1 - y0
                    t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
                    if math.hypot(x - (x0 + t * vx), y - (y0 + t * vy)) <= 1.1:
                        return WHITE
            elif kind == "message":
                if w * 0.22 <= x <= w * 0.78 and h * 0.3 <= y <= h * 0.7:
                    on_edge = x < w * 0.22 + 1 or x > w * 0.78 - 1 or y < h * 0.3 + 1 or y > h * 0.7 - 1
                    diag = abs((y - h * 0.3) - abs(x - cx) * 0.6) <= 0.8 and y < h * 0.55
                    return WHITE if on_edge or diag else colour
            elif kind == "phone":
                if w * 0.34 <= x <= w * 0.66 and h * 0.2 <= y <= h * 0.8:
                    return WHITE if not (w * 0.38 <= x <= w * 0.62 and h * 0.28 <= y <= h * 0.66) else colour
            return colour
        return pixel
    return make


PICTURES = [
    ("zqbuttonsignintolvan", 200, 45, road(RED, DARK_RED, person)),
    ("zq_button_signin_tolvan_click", 200, 45, road(DARK_RED, DARK_RED, person)),
    ("zqbuttonsigninsina", 200, 45, road(SINA, SINA_DARK, eye)),
    ("zq_button_signin_sina_click", 200, 45, road(SINA_DARK, SINA_DARK, eye)),
    ("zqbuttonsigninqq", 200, 45, road(QQ, QQ_DARK, bubble)),
    ("zq_button_signin_qq_click", 200, 45, road(QQ_DARK, QQ_DARK, bubble)),
    ("blogintop", 320, 44, bar),
    ("zqiconsigninback", 48, 28, arrow_back((60, 56, 52, 255))),
    ("zqbuttonbgcn", 48, 28, rounded(WHITE, border=LINE, radius=5)),
    ("Icon", 110, 105, icon),
    ("zq_login_tab_select", 80, 30, rounded((255, 255, 255, 255), border=LINE, radius=6)),
    ("zq_button_passport_white", 40, 40, rounded(WHITE, border=LINE, radius=6)),
    ("zq_button_passport_back", 48, 29, rounded((255, 255, 255, 50), border=(255, 255, 255, 140), radius=5)),
    ("zq_button_passport_back_click", 48, 29, rounded((255, 255, 255, 110), border=WHITE, radius=5)),
    ("zq_passport_input_box", 40, 44, rounded(WHITE, border=LINE, radius=6)),
    ("zq_icon_passport_warning", 14, 14, mark("warning", RED)),
    ("zq_icon_passport_pass", 15, 15, mark("pass", GREEN)),
    ("zq_icon_passport_message", 14, 14, mark("message", GREY)),
    ("zq_icon_passport_phone", 14, 14, mark("phone", GREY)),
] + [("loading_%02d@2x" % (i + 1), 24, 24, loading(i)) for i in range(12)]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
