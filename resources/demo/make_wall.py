#!/usr/bin/env python3
"""Writes the demo hall wall: a few dozen generated pictures and avatars (pictures/<id>.png),
short generated voice clips (pictures/<id>.m4a: plain tones, AAC through Debian's ffmpeg) and the wall, kiss and upload
replies (replies/photos/LOGIC/message/*.php.json). Everything is drawn or computed here with
Python's standard library, so nothing is copied from anywhere. Run it again after editing."""
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from make_app_pictures import png as shared_png, png_rows, smooth  # noqa: E402
from demo_pages import LOGIC, PICTURES, write  # noqa: E402
REPLIES = os.path.join(LOGIC, "message")

WALL_SIZE = 36
AVATARS = 12
CLIPS = 8

NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
CAPTIONS = ["今天的阳光刚刚好", "周末去看海", "新发型怎么样", "", "猜猜我在哪", "喝杯咖啡吧",
            "晚安 [微笑]", "好久不见", "下雨天也很美", "", "路边的小花", "第一次自拍"]
DISTRICTS = ["北京市朝阳区", "上海市徐汇区", "", "广州市天河区", "杭州市西湖区", ""]
# Some carry emoji tokens of the emoji table (resources/emoji.plist), drawn as pictures in the lines.
COMMENTS = ["好美啊[爱心]", "赞一个[强]", "在哪拍的？", "求合影[害羞]", "这光线绝了[太阳]", "哈哈哈[大笑]", "好可爱", "想去[玫瑰]"]


def png(width, height, pixel):
    return shared_png(width, height, pixel, channels=3)


def picture(width, height, a, b, seed):
    """A soft two-colour gradient with a round 'sun' and bands, different for every seed."""
    rnd = random.Random(seed)
    cx, cy, r = rnd.uniform(0.2, 0.8) * width, rnd.uniform(0.2, 0.5) * height, rnd.uniform(0.08, 0.18) * width
    band = rnd.randint(24, 60)

    def pixel(x, y):
        t = y / float(height)
        c = [a[i] + (b[i] - a[i]) * t for i in range(3)]
        if (x - cx) ** 2 + (y - cy) ** 2 < r * r:
            c = [255, 240, 200]
        elif y > height * 0.7 and (x // band + y // 12) % 2 == 0:
            c = [v * 0.85 for v in c]
        return bytes(int(max(0, min(255, v))) for v in c)
    return png(width, height, pixel)


def avatar(side, colour, seed):
    rnd = random.Random(seed)
    face = (rnd.randint(220, 255), rnd.randint(190, 220), rnd.randint(160, 200))

    def pixel(x, y):
        dx, dy = x - side / 2, y - side * 0.45
        if dx * dx + dy * dy < (side * 0.28) ** 2:
            return bytes(face)
        if y > side * 0.72 and abs(dx) < side * 0.4:
            return bytes(int(v * 0.8) for v in colour)
        return bytes(colour)
    # Edges sampled within each pixel: a profile header shows this picture ten times its size.
    return png_rows(smooth(pixel, side, side, 1), channels=3)


def clip(path, seconds, pitch):
    rate = 8000
    frames = bytearray()
    for n in range(int(rate * seconds)):
        t = n / rate
        env = min(1.0, t * 8, (seconds - t) * 8)
        v = 0.5 * env * math.sin(2 * math.pi * pitch * t * (1 + 0.05 * math.sin(2 * math.pi * 3 * t)))
        frames.append(int(128 + 127 * v))
    # The app's clips are AAC in an MPEG-4 file, 8000 Hz mono, as its recorder makes them.
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "clip.wav")
        with wave.open(raw, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(rate)
            w.writeframes(bytes(frames))
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", raw, "-ac", "1", "-ar", "8000", "-c:a", "aac",
                        "-b:a", "32k", "-map_metadata", "-1", "-fflags", "+bitexact", "-f", "ipod", path], check=True)


def main():
    rnd = random.Random(20240501)
    os.makedirs(PICTURES, exist_ok=True)
    os.makedirs(REPLIES, exist_ok=True)

    for i in range(AVATARS):
        colour = (rnd.randint(60, 200), rnd.randint(60, 200), rnd.randint(60, 200))
        with open(os.path.join(PICTURES, "%d.png" % (4001 + i)), "wb") as f:
            f.write(avatar(60, colour, i))

    for i in range(CLIPS):
        clip(os.path.join(PICTURES, "%d.m4a" % (5001 + i)), 1 + i % 3, 330 + 40 * i)

    items = []
    sizes = [(300, 400), (400, 300), (300, 300), (300, 360)]
    for i in range(WALL_SIZE):
        w, h = sizes[i % len(sizes)]
        a = (rnd.randint(40, 200), rnd.randint(40, 200), rnd.randint(90, 230))
        b = (rnd.randint(150, 255), rnd.randint(120, 230), rnd.randint(80, 200))
        pid = 3001 + i
        with open(os.path.join(PICTURES, "%d.png" % pid), "wb") as f:
            f.write(picture(w, h, a, b, pid))
        poster = i % AVATARS
        has_voice = i % 3 == 0
        replies = [] if i % 4 == 3 else [
            {"rid": "%d%02d" % (pid, k), "mid": str(pid), "uid": str(200 + (poster + k + 1) % AVATARS),
             "nick_name": NAMES[(poster + k + 1) % AVATARS], "content": COMMENTS[(i + k) % len(COMMENTS)],
             "create_time": "2024-05-%02d 1%d:%02d:00" % (1 + i % 28, k, (i * 7) % 60),
             "head": str(4001 + (poster + k + 1) % AVATARS)}
            for k in range(1 + i % 3)]
        reply_count = len(replies) + (4 if i % 5 == 0 and replies else 0)
        items.append({
            "mid": str(pid), "uid": str(200 + poster), "nick_name": NAMES[poster],
            "content": CAPTIONS[i % len(CAPTIONS)],
            "voice_dur": str(1 + i % 3) if has_voice else "0",
            "voice_contsign": str(5001 + (i // 3) % CLIPS) if has_voice else "",
            "district": DISTRICTS[i % len(DISTRICTS)],
            "is_realname": "1" if i % 4 == 0 else "0",
            "kiss_count": str([3, 27, 150, 9999, 12345, 0][i % 6]),
            "create_time": "2024-05-%02d 09:%02d:00" % (1 + i % 28, i % 60),
            "head": str(4001 + poster), "image_contsign": str(pid),
            "width": str(w), "height": str(h),
            "reply_count": str(reply_count), "reply": replies,
            "title": str([0, 1, 2, 3][i % 4]), "role": "-1", "pmi_enable": "1" if i % 6 == 0 else "0",
        })

    wall = {"status": 0, "desc": "", "refresh_count": "3", "pid": "110000", "provincename": "北京", "data": items}
    write("message/get_wall.php.json", wall)
    for name in ("add_kiss.php.json", "add.php.json"):
        with open(os.path.join(REPLIES, name), "w", encoding="utf-8") as f:
            json.dump({"status": 0, "desc": ""}, f)
            f.write("\n")


if __name__ == "__main__":
    main()
