#!/usr/bin/env python3
"""Writes the demo data of the city picker, the stars grid, the nearby list and the shake screen:
star and nearby avatars (pictures/9001..), the city list (message/get_pid.php), the located city
(misc/locate.php), the hall wall for each listed city (message/get_wall.php by `pid`), the stars
(star/get.php by `startid`, with a role table), the people nearby (misc/nearby.php by `startid`,
two pages and an end), the follow replies (follow/add.php, follow/delete.php) and a shake match
(misc/rollitbaby.php). Everything is drawn or written here, nothing is copied. Run it again after
editing; run make_wall.py first (the city walls reuse its pictures)."""
import copy
import json
import os
import random

from demo_pages import LOGIC, chained_pages, envelope, write
from make_wall import NAMES, PICTURES, avatar


AVATARS = 30          # star and nearby avatars 9001..
STARS = [60, 6]       # the star pages
NEARBY = [20, 7]      # the nearby pages
CITIES = [
    ("热门城市", [("110000", "北京"), ("310000", "上海"), ("440100", "广州")]),
    ("华东", [("330100", "杭州"), ("320100", "南京")]),
    ("西南", [("510100", "成都")]),
]
LOCATED = ("310000", "上海")
ROLES = {"1": "歌手", "2": "演员", "3": "模特", "4": "主持人"}
SIGNATURES = ["今天也要开心", "喜欢唱歌和旅行", "摄影爱好者", "", "周末去看海", "认真生活"]
DISTANCES = ["350米", "800米", "1.2千米", "2千米", "3.5千米", "-1", "5千米", "12千米"]


def name(i):
    return NAMES[i % len(NAMES)] + ("" if i < len(NAMES) else str(i // len(NAMES)))


def star(n):
    return {"uid": str(50001 + n), "head": str(9001 + n % AVATARS), "nick_name": name(n),
            "signature": SIGNATURES[n % len(SIGNATURES)], "role": str(n % 5), "sex": "1"}


def neighbour(n):
    return {"uid": str(60001 + n), "head": str(9001 + (n * 7) % AVATARS), "nick_name": name(n + 3),
            "signature": SIGNATURES[(n + 2) % len(SIGNATURES)], "role": str([0, 2, 0, 0, 3][n % 5]),
            "title": str([0, 0, 1, 2, 3, 0][n % 6]), "is_realname": "1" if n % 4 == 1 else "0",
            "photo_count": str([3, 12, 48, 7, 105][n % 5]), "kiss_count": str([12, 340, 9999, 12345, 87][n % 5]),
            "follower_count": str([5, 61, 230, 1800, 23456][n % 5]), "view_count": str([40, 520, 3100, 980, 150000][n % 5]),
            "distance": DISTANCES[n % len(DISTANCES)], "followed": "1" if n % 3 == 1 else "0",
            "pm_enable": "0" if n % 4 == 3 else "1"}


def pages(path, people, sizes, first):
    """The first page under startid=-1, each later one under the startid that asks for it; any
    other startid gets the empty page, so the list ends."""
    replies, n = [], 0
    for size in sizes:
        replies.append(envelope([people(n + k) for k in range(size)], **first))
        n += size
    chained_pages(replies, lambda start: "%s@startid=%s.json" % (path, start), lambda reply: reply["data"][-1]["uid"])
    write("%s.json" % path, envelope([], **first))


def main():
    rnd = random.Random(20240615)
    for i in range(AVATARS):
        colour = (rnd.randint(70, 210), rnd.randint(70, 210), rnd.randint(70, 210))
        with open(os.path.join(PICTURES, "%d.png" % (9001 + i)), "wb") as f:
            f.write(avatar(190, colour, 900 + i))

    write("message/get_pid.php.json", {"status": 0, "desc": "", "sections": [
        {"name": group, "item": [{"pid": pid, "name": city} for pid, city in cities]} for group, cities in CITIES]})
    write("misc/locate.php.json", {"status": 0, "desc": "", "pid": LOCATED[0], "provincename": LOCATED[1]})
    with open(os.path.join(LOGIC, "message", "get_wall.php.json"), encoding="utf-8") as f:
        wall = json.load(f)
    # Each city's wall is its own: the pictures taken there first, the others after them in a
    # turn of the hall's order that differs from city to city, so a city chosen shows.
    for index, pid, city in ((i, pid, city) for i, (pid, city) in enumerate(c for _, cs in CITIES for c in cs)):
        reply = copy.deepcopy(wall)
        reply["pid"], reply["provincename"] = pid, city
        turn = (index * 5 + 1) % len(wall["data"])
        turned = wall["data"][turn:] + wall["data"][:turn]
        reply["data"] = [copy.deepcopy(item) for item in
                         sorted(turned, key=lambda item: not item.get("district", "").startswith(city))]
        write("message/get_wall.php@pid=%s.json" % pid, reply, indent=None)

    pages("star/get.php", star, STARS, {"role": ROLES})
    pages("misc/nearby.php", neighbour, NEARBY, {})
    write("follow/add.php.json", {"status": 0, "desc": ""})
    write("follow/delete.php.json", {"status": 0, "desc": ""})
    write("misc/rollitbaby.php.json", {"status": 0, "desc": "", "uid": "60042", "nick_name": "夏天",
                                       "head": "9012", "signature": "摇到我了，打个招呼吧", "distance": "2500"})


if __name__ == "__main__":
    main()
