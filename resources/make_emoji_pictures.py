#!/usr/bin/env python3
"""Writes the emoji table (emoji.plist) and its pictures, and the emoji keyboard's pictures (key
background, dots strip, the two page dots), all drawn here, so nothing is copied from anywhere.
Run it again after changing the lists below."""
import colorsys
import math
import os

from make_app_pictures import CLEAR, HERE, SCALE, cell, png, png_rows, smooth

SIDE = 30  # pixels: a 15-point picture in the text at scale 2, a 30-point key picture

# Token words in keyboard order. Faces first, then things; a few ASCII names too.
FACES = ["微笑", "大笑", "害羞", "亲亲", "得意", "调皮", "可爱", "酷", "困", "睡觉", "流汗", "尴尬",
         "发呆", "疑问", "嘘", "晕", "衰", "再见", "抠鼻", "鼓掌", "坏笑", "鄙视", "委屈", "快哭了",
         "阴险", "吓", "可怜", "哭", "生气", "惊讶", "偷笑", "白眼", "傲慢", "饥饿", "撇嘴", "色",
         "呲牙", "难过", "抓狂", "吐", "憨笑", "大兵", "奋斗", "咒骂", "疑惑", "冷汗", "擦汗", "哈欠",
         "左哼哼", "右哼哼", "Hi", "OK"]
THINGS = ["爱心", "心碎", "玫瑰", "凋谢", "太阳", "月亮", "星星", "礼物", "蛋糕", "咖啡", "啤酒", "西瓜",
          "强", "弱", "胜利", "拳头", "闪电", "炸弹", "雪花", "音乐", "气球", "红包", "钻石", "加油",
          "相机", "电话", "信封", "NO"]

YELLOW = (255, 204, 51, 255)
INK = (90, 60, 20, 255)
RED = (230, 60, 70, 255)
WHITE = (255, 255, 255, 255)


def inside_disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def face(i):
    """A round face whose eyes, mouth and tint follow the index, so every key differs."""
    eyes = i % 4           # dots, arcs, lines, hearts
    mouth = (i // 4) % 5   # smile, open, flat, frown, round
    hue = (i * 0.013) % 0.08
    r, g, b = colorsys.hsv_to_rgb(0.11 + hue, 0.8, 1.0)
    skin = (int(r * 255), int(g * 255), int(b * 255), 255)
    blush = i % 3 == 0

    def pixel(x, y, w, h):
        c = (w - 1) / 2
        if not inside_disc(x, y, c, c, w / 2 - 0.5):
            return CLEAR
        for ex in (w * 0.33, w * 0.67):
            ey = h * 0.38
            if eyes == 0 and inside_disc(x, y, ex, ey, 2.2):
                return INK
            if eyes == 1 and abs(math.hypot(x - ex, y - ey - 2) - 3) < 0.8 and y < ey + 1:
                return INK
            if eyes == 2 and abs(y - ey) < 0.9 and abs(x - ex) < 3:
                return INK
            if eyes == 3:
                u, v = (x - ex) / 2.6, (ey - y) / 2.6
                if (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0:
                    return RED
        mx, my = c, h * 0.66
        if mouth == 0 and abs(math.hypot(x - mx, y - (my - 5)) - 6) < 0.9 and y > my - 2:
            return INK
        if mouth == 1 and (x - mx) ** 2 / 25 + (y - my) ** 2 / 9 <= 1 and y >= my - 1:
            return INK
        if mouth == 2 and abs(y - my) < 0.9 and abs(x - mx) < 5:
            return INK
        if mouth == 3 and abs(math.hypot(x - mx, y - (my + 6)) - 5) < 0.9 and y < my + 2:
            return INK
        if mouth == 4 and abs(math.hypot(x - mx, y - my) - 2.5) < 0.9:
            return INK
        if blush and any(inside_disc(x, y, bx, h * 0.55, 2.2) for bx in (w * 0.2, w * 0.8)):
            return (250, 140, 140, 255)
        return skin
    return pixel


def heart(colour, broken=False):
    def pixel(x, y, w, h):
        u = (x - (w - 1) / 2) / (w * 0.36)
        v = ((h * 0.45) - y) / (w * 0.36)
        if (u * u + v * v - 1) ** 3 - u * u * v ** 3 > 0:
            return CLEAR
        if broken and abs((x - w / 2) - 2 * math.sin(y / 2.0)) < 0.9:
            return WHITE
        return colour
    return pixel


def star(colour, points=5):
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        ang = math.atan2(y - cy, x - cx)
        lim = (w / 2 - 1) * (0.5 + 0.5 * abs(math.cos(points / 2 * (ang + math.pi / 2))))
        return colour if math.hypot(x - cx, y - cy) <= lim else CLEAR
    return pixel


def sun(x, y, w, h):
    c = (w - 1) / 2
    d = math.hypot(x - c, y - c)
    if d <= w * 0.25:
        return (255, 170, 0, 255)
    ang = math.atan2(y - c, x - c)
    if w * 0.3 < d < w * 0.47 and abs(math.sin(4 * ang)) < 0.25:
        return (255, 170, 0, 255)
    return CLEAR


def moon(x, y, w, h):
    c = (w - 1) / 2
    if inside_disc(x, y, c, c, w * 0.42) and not inside_disc(x, y, c + 6, c - 4, w * 0.36):
        return (250, 210, 60, 255)
    return CLEAR


def badge(colour, mark):
    """A rounded tile in a colour with a simple white mark, for the things."""
    def pixel(x, y, w, h):
        m, r = 2, 6
        lo, hi = m + r, w - 1 - m - r
        if not (m <= x <= w - 1 - m and m <= y <= h - 1 - m):
            return CLEAR
        cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return CLEAR
        return WHITE if mark(x, y, w, h) else colour
    return pixel


def marks(k):
    shapes = [
        lambda x, y, w, h: abs(x - w / 2) < 2 and abs(y - h / 2) < 8,                       # bar
        lambda x, y, w, h: abs(y - h / 2) < 2 and abs(x - w / 2) < 8,                       # dash
        lambda x, y, w, h: abs(math.hypot(x - w / 2, y - h / 2) - 6) < 1.5,                 # ring
        lambda x, y, w, h: abs(x - w / 2) + abs(y - h / 2) < 7,                             # diamond
        lambda x, y, w, h: (abs(x - w / 2) < 2 or abs(y - h / 2) < 2) and
        abs(x - w / 2) < 8 and abs(y - h / 2) < 8,                                           # plus
        lambda x, y, w, h: abs((x - w / 2) - (y - h / 2)) < 2 and abs(x - w / 2) < 7,        # slash
    ]
    return shapes[k % len(shapes)]


def thing(i, word):
    special = {"爱心": heart(RED), "心碎": heart(RED, broken=True), "太阳": sun, "月亮": moon,
               "星星": star((255, 190, 30, 255)), "雪花": star((120, 190, 240, 255), 6),
               "玫瑰": heart((200, 30, 80, 255)), "钻石": star((90, 200, 230, 255), 4)}
    if word in special:
        return special[word]
    r, g, b = colorsys.hsv_to_rgb((i * 0.137) % 1.0, 0.6, 0.85)
    return badge((int(r * 255), int(g * 255), int(b * 255), 255), marks(i))


def plist(entries):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<array>"]
    for tid, name, picture in entries:
        out += ["\t<dict>",
                "\t\t<key>name</key>", "\t\t<string>[%s]</string>" % name,
                "\t\t<key>png</key>", "\t\t<string>%s</string>" % picture,
                "\t\t<key>id</key>", "\t\t<integer>%d</integer>" % tid,
                "\t</dict>"]
    out += ["</array>", "</plist>", ""]
    return "\n".join(out)


def write(name, w, h, pixel):
    # name.png and its smoothed name@2x.png (twice the pixels).
    drawn = lambda x, y: pixel(x, y, w, h)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png(w, h, drawn))
    with open(os.path.join(HERE, name[:-len(".png")] + "@2x.png"), "wb") as f:
        f.write(png_rows(smooth(drawn, w, h, SCALE)))


def main():
    entries = []
    for i, word in enumerate(FACES + THINGS):
        picture = "emoji_%03d.png" % (i + 1)
        draw = face(i) if i < len(FACES) else thing(i, word)
        write(picture, SIDE, SIDE, draw)
        entries.append((i + 1, word, picture))
    with open(os.path.join(HERE, "emoji.plist"), "w", encoding="utf-8") as f:
        f.write(plist(entries))
    # The keyboard: a light key field with a faint grid, a darker dots strip, and the dots.
    write("emoji_keyboard_bg.png", 45, 50,
          lambda x, y, w, h: (236, 236, 238, 255) if cell(x) < w - 1 and cell(y) < h - 1 else (226, 226, 229, 255))
    write("emoji_dots_bg.png", 8, 16, lambda x, y, w, h: (236, 236, 238, 255))
    write("icon_expression_switch_select.png", 7, 7,
          lambda x, y, w, h: (110, 110, 115, 255) if inside_disc(x, y, 3, 3, 3.4) else CLEAR)
    write("icon_expression_switch_normal.png", 7, 7,
          lambda x, y, w, h: (200, 200, 204, 255) if inside_disc(x, y, 3, 3, 3.4) else CLEAR)


if __name__ == "__main__":
    main()
