#!/usr/bin/env python3
"""Writes the bundle pictures of the city picker, the stars grid, the nearby list and the shake
screen (caption strips, the locate button, tile frames and placeholders, the nearby row's buttons,
tags and counter icons, the signed-out and location-off pictures, the phone and its halves, the
heart and the result card) as plain PNGs drawn here, so nothing is copied from anywhere. Run it
again after changing the list below."""
import math

from make_app_pictures import CLEAR, WHITE, cell, disc, sized, write_all
from make_wall_pictures import heart, pin, placeholder

RED = (214, 48, 49, 255)
PINK = (236, 80, 110, 255)
GREY = (150, 150, 150, 255)
DARK = (60, 64, 72, 255)
LIGHT = (240, 238, 235, 255)
BLUE = (80, 150, 220, 255)


def rounded(fill, radius, ring=None, ring_colour=None):
    def pixel(x, y, w, h):
        cx = min(max(x, radius), w - 1 - radius)
        cy = min(max(y, radius), h - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return CLEAR
        X, Y = cell(x), cell(y)
        if ring and d > radius - ring or ring and (X < ring or Y < ring or X > w - 1 - ring or Y > h - 1 - ring):
            return ring_colour
        return fill
    return pixel


def strip(x, y, w, h):
    # The caption strip over a group of the city list: light, with a faint rule below.
    return (222, 220, 216, 255) if cell(y) == h - 1 else (236, 234, 230, 255)


def locate(colour):
    # A round arrow (locate again) in the middle of the button.
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = 9
        d = math.hypot(x - cx, y - cy)
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        if abs(d - r) <= 1.4 and not 280 < ang < 340:
            return colour
        ax, ay = cx + r * math.cos(math.radians(280)), cy + r * math.sin(math.radians(280))
        if abs(y - ay) <= 4 and 0 <= ax + 4 - x <= 8 - abs(y - ay) * 2:
            return colour
        return CLEAR
    return pixel


def light_bar(x, y, w, h):
    return (200, 200, 200, 255) if cell(y) == h - 1 else (248, 247, 245, 255)


def tile_frame(x, y, w, h):
    # Over a star's picture: a thin white border and a shade at the bottom for the role text.
    if cell(x) in (0, w - 1) or cell(y) in (0, h - 1):
        return (255, 255, 255, 230)
    t = y / max(1, h - 1)
    return (0, 0, 0, int(120 * (t - 0.78) / 0.22)) if t > 0.78 else CLEAR


def avatar_frame(x, y, w, h):
    # A round window over the avatar: clear inside, the row's background outside, a grey ring.
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, w / 2 - 1
    d = math.hypot(x - cx, y - cy)
    if d < r - 1.5:
        return CLEAR
    if d <= r:
        return (210, 206, 200, 255)
    return (250, 249, 247, 255)


def pill(colour):
    return rounded(colour, 7)


def action_button(mark, fill, ink):
    def pixel(x, y, w, h):
        base = rounded(fill, 6, 1, (0, 0, 0, 40))(x, y, w, h)
        if base == CLEAR:
            return CLEAR
        cx, cy = (w - 1) / 2, (h - 1) / 2
        if mark == "+" and (abs(x - cx) <= 1 and abs(y - cy) <= 7 or abs(y - cy) <= 1 and abs(x - cx) <= 7):
            return ink
        if mark == "-" and abs(y - cy) <= 1 and abs(x - cx) <= 7:
            return ink
        if mark == "mail":
            inside = abs(x - cx) <= 9 and abs(y - cy) <= 6
            edge = inside and (abs(x - cx) > 8 or abs(y - cy) > 5)
            flap = inside and abs((y - (cy - 6)) - abs(x - cx) * 0.6) < 1
            if edge or flap:
                return ink
        return base
    return pixel


def line(x, y, w, h):
    return (226, 224, 220, 255)


def picture_icon(colour):
    def pixel(x, y, w, h):
        X, Y = cell(x), cell(y)
        inside = 1 <= X <= w - 2 and 2 <= Y <= h - 3
        edge = inside and (X <= 2 or X >= w - 3 or Y <= 3 or Y >= h - 4)
        hill = inside and y >= h - 4 - max(0, 5 - abs(x - w * 0.45))
        return colour if edge or hill else CLEAR
    return pixel


def people_icon(colour):
    def pixel(x, y, w, h):
        if math.hypot(x - w / 2, y - h * 0.32) <= h * 0.22:
            return colour
        if y >= h * 0.6 and abs(x - w / 2) <= (y - h * 0.45) * 1.0 and y <= h - 1:
            return colour
        return CLEAR
    return pixel


def eye_icon(colour):
    def pixel(x, y, w, h):
        u, v = (x - (w - 1) / 2) / (w / 2), (y - (h - 1) / 2) / (h / 3.2)
        d = u * u + v * v
        if math.hypot(x - (w - 1) / 2, y - (h - 1) / 2) <= 2:
            return colour
        return colour if 0.6 <= d <= 1 else CLEAR
    return pixel


def signed_out(x, y, w, h):
    # The nearby tab for a signed-out user: a pin over a faint map grid.
    X, Y = cell(x), cell(y)
    bg = (244, 242, 238, 255) if (X // 20 + Y // 20) % 2 else (238, 235, 230, 255)
    px = pin(RED)(x - (w - 60) // 2, y - 120, 60, 80) if (w - 60) // 2 <= X < (w + 60) // 2 and 120 <= Y < 200 else CLEAR
    return px if px != CLEAR else bg


def location_off(x, y, w, h):
    # Over the first page when the list has no fix: a pale band with a crossed-out pin.
    bg = (255, 244, 230, 255) if cell(y) < h - 1 else (230, 210, 190, 255)
    px = pin(GREY)(x - 20, y - 8, 18, 24) if 20 <= cell(x) < 38 and 8 <= cell(y) < 32 else CLEAR
    if 16 <= x <= 42 and 6 <= y <= 34 and abs((x - 16) - (y - 6)) <= 1:
        return RED
    return px if px != CLEAR else bg


def shake_back(x, y, w, h):
    t = y / max(1, h - 1)
    a, b = (52, 56, 64), (28, 30, 36)
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3)) + (255,)


def phone(part):
    # The phone picture (whole, top half "a" or bottom half "b"): a rounded body, a screen, and
    # on the whole picture the shake marks on both sides.
    def pixel(x, y, w, h):
        full_h = h if part == "whole" else h * 2
        yy = y + (h if part == "b" else 0)
        bx0, bx1 = w * 0.22, w * 0.78
        body = bx0 <= x <= bx1 and 4 <= yy <= full_h - 5
        if body:
            cx = min(max(x, bx0 + 10), bx1 - 10)
            cy = min(max(yy, 14), full_h - 15)
            if math.hypot(x - cx, yy - cy) > 10:
                body = False
        if body:
            screen = bx0 + 7 <= x <= bx1 - 7 and 22 <= yy <= full_h - 30
            button = math.hypot(x - w / 2, yy - (full_h - 16)) <= 5
            if screen:
                return (120, 190, 235, 255)
            if button:
                return (200, 200, 205, 255)
            return (235, 235, 240, 255)
        if part == "whole":
            for side in (-1, 1):
                for k in (1, 2):
                    cx = w / 2 + side * (w * 0.28 + 6 * k)
                    d = math.hypot((x - cx) * 1.0, (yy - full_h / 2) * 0.35)
                    if abs(x - cx) <= 1.2 and abs(yy - full_h / 2) <= 14 * k and side * (x - w / 2) > 0:
                        return (200, 200, 205, 160)
                    del d
        return CLEAR
    return pixel


def sad(x, y, w, h):
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, w / 2 - 2
    d = math.hypot(x - cx, y - cy)
    if abs(d - r) <= 2:
        return (170, 175, 185, 255)
    if d < r:
        if math.hypot(x - (cx - r * 0.35), y - (cy - r * 0.2)) <= 4 or math.hypot(x - (cx + r * 0.35), y - (cy - r * 0.2)) <= 4:
            return (170, 175, 185, 255)
        mouth = math.hypot(x - cx, y - (cy + r * 0.75))
        if abs(mouth - r * 0.4) <= 1.6 and y < cy + r * 0.55:
            return (170, 175, 185, 255)
        return (70, 74, 84, 255)
    return CLEAR


def glow(x, y, w, h):
    # Behind the heart while the phone is open: a soft pink light, strongest in the middle.
    cx, cy = (w - 1) / 2, (h - 1) / 2
    d = math.hypot((x - cx) / (w / 2), (y - cy) / (h / 2))
    return (255, 120, 150, int(max(0.0, 1 - d) * 150))


def card(x, y, w, h):
    return rounded((0, 0, 0, 120), 8, 1, (255, 255, 255, 60))(x, y, w, h)


PICTURES = [
    ("zq_vicinity_bg_citychoose", 320, 20, sized(strip)),
    ("zq_city_normal", 50, 40, sized(locate((120, 120, 120, 255)))),
    ("zq_city_click", 50, 40, sized(locate(RED))),
    ("bg_top bar", 320, 44, sized(light_bar)),
    ("zqstarnohead190x190", 95, 95, sized(placeholder)),
    ("zqstarheadnew", 95, 95, sized(tile_frame)),
    ("zq_vicinity_not_login_pic", 320, 436, sized(signed_out)),
    ("zq_vicinity_pic", 320, 40, sized(location_off)),
    ("zq_vicinity_bg_pic_", 55, 55, sized(avatar_frame)),
    ("zq_vicinity_bg_nopic_", 55, 55, sized(disc((205, 205, 205, 255)))),
    ("zq_vicinity_bg_juli", 43, 16, sized(pill((120, 126, 136, 255)))),
    ("zq_icon_diliweizhi", 7, 10, sized(pin(WHITE))),
    ("zq_vicinity_button_mail_nomarl", 40, 30, sized(action_button("mail", WHITE, GREY))),
    ("zq_vicinity_button_mail_click", 40, 30, sized(action_button("mail", LIGHT, RED))),
    ("zq_vicinity_button_+_nomarl", 40, 30, sized(action_button("+", RED, WHITE))),
    ("zq_vicinity_button_+_click", 40, 30, sized(action_button("+", (170, 30, 36, 255), WHITE))),
    ("zq_vicinity_button_-_nomarl", 40, 30, sized(action_button("-", WHITE, GREY))),
    ("zq_vicinity_button_-_click", 40, 30, sized(action_button("-", LIGHT, RED))),
    ("zq_line_1px", 320, 1, sized(line)),
    ("zq_vicinity_icon_pic_", 15, 15, sized(picture_icon(GREY))),
    ("zq_vicinity_icon_like1_", 15, 15, sized(heart(PINK))),
    ("zq_vicinity_icon_like_", 17, 15, sized(people_icon(BLUE))),
    ("zq_vicinity_icon_look_", 15, 15, sized(eye_icon(GREY))),
    ("zq_yaobg", 320, 568, sized(shake_back)),
    ("zq_yao_pic", 140, 180, sized(phone("whole"))),
    ("zq_yao_pic_a", 140, 90, sized(phone("a"))),
    ("zq_yao_pic_b", 140, 90, sized(phone("b"))),
    ("zq_yao_pic_no", 110, 110, sized(sad)),
    ("zq_yao_pic_1", 240, 160, sized(glow)),
    ("icon_like", 54, 54, sized(heart(PINK))),
    ("zq_yao_bg_newone", 250, 70, sized(card)),
    ("zq_no head_100px", 100, 100, sized(disc((190, 190, 190, 255)))),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
