#!/usr/bin/env python3
"""Writes the pictures of the app frame (toolbar, home tabs, side menu and its header) as plain
PNGs drawn here, so nothing is copied from anywhere. Run it again after changing the list below."""
import math

from make_app_pictures import bar, cell, disc, star, level, sized, WHITE, CLEAR, write_all


RED = (214, 48, 49, 255)
GREY = (150, 150, 150, 255)
LIGHT = (201, 201, 201, 255)
DARK = (36, 37, 39, 255)
PRESSED = (26, 27, 29, 255)


def fill(colour):
    return lambda w, h: (lambda x, y: colour)


def rounded(colour, radius):
    def make(w, h):
        def pixel(x, y):
            cx = min(max(x, radius), w - 1 - radius)
            cy = min(max(y, radius), h - 1 - radius)
            return colour if math.hypot(x - cx, y - cy) <= radius else CLEAR
        return pixel
    return make


def hamburger(colour):
    def make(w, h):
        def pixel(x, y):
            for row in (0.2, 0.5, 0.8):
                if abs(y - h * row) <= 1.2 and 2 <= cell(x) <= w - 3:
                    return colour
            return CLEAR
        return pixel
    return make


def camera(body, lens):
    def make(w, h):
        def pixel(x, y):
            cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 0.5
            d = math.hypot(x - cx, y - cy)
            if d <= r * 0.35:
                return lens
            if d <= r:
                return body
            return CLEAR
        return pixel
    return make


def icon(colour, shape):
    """A small outlined glyph: 'bubble', 'mail', 'heart', 'gift', 'dice'."""
    def make(w, h):
        def pixel(x, y):
            u, v = x / max(1, w - 1), y / max(1, h - 1)
            if shape == "heart":
                X, Y = (u - 0.5) * 2.6, (0.45 - v) * 2.6
                inside = (X * X + Y * Y - 1) ** 3 - X * X * Y ** 3 <= 0
                return colour if inside else CLEAR
            if shape == "bubble":
                return colour if ((u - 0.5) ** 2 / 0.2 + (v - 0.45) ** 2 / 0.12) <= 1 or (0.3 < u < 0.4 and 0.6 < v < 0.8) else CLEAR
            if shape == "mail":
                edge = min(u, 1 - u, v - 0.25, 0.8 - v)
                diag = abs((v - 0.25) - 0.55 * (0.5 - abs(u - 0.5)) * 2 * 0.5) < 0.05
                return colour if 0.2 <= v <= 0.8 and (edge < 0.08 or diag) else CLEAR
            if shape == "gift":
                box = 0.15 <= u <= 0.85 and 0.35 <= v <= 0.85
                ribbon = abs(u - 0.5) < 0.06 or abs(v - 0.45) < 0.05
                return colour if box and (ribbon or min(u - 0.15, 0.85 - u, v - 0.35, 0.85 - v) < 0.07) else CLEAR
            if shape == "dice":
                sq = 0.15 <= u <= 0.85 and 0.15 <= v <= 0.85
                pip = any(math.hypot(u - a, v - b) < 0.09 for a, b in ((0.35, 0.35), (0.65, 0.65), (0.5, 0.5)))
                return (CLEAR if pip else colour) if sq else CLEAR
            return CLEAR
        return pixel
    return make


PICTURES = [
    # Toolbar.
    ("bg_down_bar", 8, 57, lambda w, h: (lambda x, y: bar((70, 70, 74, 255), (40, 40, 44, 255))(x, y, h))),
    ("zq_button_down_signin_nomal", 8, 47, lambda w, h: (lambda x, y: bar(RED, (170, 30, 36, 255))(x, y, h))),
    ("zq_button_down_signin_click", 8, 47, fill((150, 20, 26, 255))),
    ("zq_icon_slideView_1", 22, 20, hamburger(WHITE)),
    ("zq_icon_slideView_click", 22, 20, hamburger((255, 255, 255, 140))),
    ("button_camera_body", 42, 42, camera(RED, WHITE)),
    ("buttom_camera_body_click", 42, 42, camera((170, 30, 36, 255), WHITE)),
    ("zq_icon_tuijian", 30, 28, icon(WHITE, "dice")),
    ("icon_Prompt", 10, 10, sized(disc((255, 80, 60, 255)))),
    # Home tabs.
    ("bhometop", 8, 47, fill((250, 249, 247, 255))),
    ("home_top_bar", 8, 79, fill((250, 249, 247, 255))),
    ("zqtoptab", 50, 2, fill(RED)),
    ("zq_hall_button_city_nomarl", 16, 30, fill((240, 238, 234, 255))),
    ("zq_hall_button_city_click", 16, 30, fill((225, 222, 216, 255))),
    # Side menu.
    ("zq_bg_slideview_2", 8, 50, lambda w, h: (lambda x, y: (50, 51, 54, 255) if cell(y) == h - 1 else DARK)),
    ("zq_bg_slideview_1_click", 8, 50, fill(PRESSED)),
    ("button_sidebar_box", 18, 15, rounded((230, 60, 50, 255), 6)),
    ("zq_icon_no head", 80, 80, sized(disc((120, 120, 125, 255)))),
    ("zq_icon_commente_no prompt", 32, 40, icon(GREY, "bubble")),
    ("zq_icon_comment_prompt_click", 32, 40, icon(LIGHT, "bubble")),
    ("zq_icon_comment_prompt", 32, 40, icon(WHITE, "bubble")),
    ("zq_icon_mail_no prompt", 32, 40, icon(GREY, "mail")),
    ("zq_icon_mail_prompt_click", 32, 40, icon(LIGHT, "mail")),
    ("zq_icon_mail_prompt", 32, 40, icon(WHITE, "mail")),
    ("zq_icon_love_no prompt", 32, 40, icon(GREY, "heart")),
    ("zq_icon_love_prompt_click", 32, 40, icon(LIGHT, "heart")),
    ("zq_icon_love_prompt", 32, 40, icon((255, 110, 130, 255), "heart")),
    ("zq_icon_no_persent", 32, 40, icon(GREY, "gift")),
    ("zq_icon_persent_click", 32, 40, icon(LIGHT, "gift")),
    ("zq_icon_persent", 32, 40, icon(WHITE, "gift")),
    ("zq_icon_persent_no prompt", 32, 40, icon(GREY, "gift")),
    ("zq_icon_persent_prompt_click", 32, 40, icon(LIGHT, "gift")),
    ("zq_icon_persent_prompt", 32, 40, icon((255, 110, 130, 255), "gift")),
    ("zq_icon_star", 20, 20, sized(star((255, 190, 30, 255)))),
    ("zq_icon_1", 20, 20, sized(level((80, 160, 230, 255), 1))),
    ("zq_icon_2", 20, 20, sized(level((80, 160, 230, 255), 2))),
    ("zq_icon_3", 20, 20, sized(level((80, 160, 230, 255), 3))),
    ("zq_icon_recommend", 32, 32, sized(disc((255, 190, 30, 255)))),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
