#!/usr/bin/env python3
"""Writes the demo rankings: banner pictures, strip icons, person avatars and hot pictures
(pictures/<id>.png), the ranking home (toplist/get_main2.php) and the person and picture lists
(toplist/get2.php, one reply file per `reqtype` for the first page and per `startid` for the
next; any other page is empty). Everything is drawn here, nothing is copied. Run it again after
editing."""
import json
import os
import random

from demo_pages import LOGIC, envelope, write, write_picture
from make_wall import NAMES, avatar, picture, PICTURES

REPLIES = os.path.join(LOGIC, "toplist")

AVATARS = 24          # person avatars 8001..
HOT = 50              # hot pictures 6001..
BANNERS = 5           # banner pictures 7001..
ICONS = 3             # strip icons 7101..
LIST_TILES = 3        # "list" tiles 7201..
DISTRICTS = ["北京市朝阳区", "上海市徐汇区", "", "广州市天河区", "杭州市西湖区"]


def person(uid, rank):
    i = uid % AVATARS
    return {"uid": str(uid), "head": str(8001 + i), "nick_name": NAMES[i % len(NAMES)] + str(rank),
            "photo_count": str(3 + uid % 17), "kiss_count": str([12, 340, 9999, 12345, 0][uid % 5]),
            "signature": "", "sex": "1", "role": "0", "title": str([1, 2, 3, 0][rank % 4] if rank <= 3 else rank % 4),
            "ranking": str(rank), "pm_enable": "1", "gift_enable": "1", "pmi_enable": "1" if uid % 3 == 0 else "0"}


def hot_picture(mid, n):
    i = (mid - 20001) % HOT
    return {"mid": str(mid), "uid": str(300 + i % 12), "nick_name": NAMES[i % len(NAMES)], "content": "",
            "district": DISTRICTS[i % len(DISTRICTS)], "width": "600", "height": "800",
            "create_time": "2024-05-%02d 10:00:00" % (1 + i % 28),
            "voice_dur": str(2 + i % 3) if i % 3 == 0 else "0",
            "voice_contsign": str(5001 + i % 8) if i % 3 == 0 else "",
            "image_contsign": str(6001 + i), "reply_count": "2",
            "kiss_count": str([41, 230, 9999, 12345, 7][n % 5]), "pmi_enable": "1" if i % 4 == 0 else "0"}


def people_pages(reqtype, first_uid, sizes):
    """The first page under reqtype, each later one under the startid that asks for it."""
    uid, rank = first_uid, 1
    for page, size in enumerate(sizes):
        data = []
        for _ in range(size):
            data.append(person(uid, rank))
            uid, rank = uid + 1, rank + 1
        key = "reqtype=%s" % reqtype if page == 0 else "startid=%d" % start
        write("toplist/get2.php@%s.json" % key, envelope(data))
        start = uid - 1


def picture_pages(reqtype, first_mid, sizes):
    mid, n = first_mid, 0
    for page, size in enumerate(sizes):
        data = []
        for _ in range(size):
            data.append(hot_picture(mid, n))
            mid, n = mid + 1, n + 1
        key = "reqtype=%s" % reqtype if page == 0 else "startid=%d" % start
        write("toplist/get2.php@%s.json" % key, envelope(data))
        start = mid - 1


def main():
    rnd = random.Random(20240601)
    os.makedirs(PICTURES, exist_ok=True)
    os.makedirs(REPLIES, exist_ok=True)
    for i in range(AVATARS):
        colour = (rnd.randint(60, 200), rnd.randint(60, 200), rnd.randint(60, 200))
        write_picture(8001 + i, avatar(200, colour, 100 + i))
    for i in range(HOT):
        a = (rnd.randint(40, 200), rnd.randint(40, 200), rnd.randint(90, 230))
        b = (rnd.randint(150, 255), rnd.randint(120, 230), rnd.randint(80, 200))
        write_picture(6001 + i, picture(300, 400, a, b, 6001 + i))
    for i in range(BANNERS):
        a = (rnd.randint(120, 230), rnd.randint(60, 160), rnd.randint(60, 160))
        b = (rnd.randint(40, 120), rnd.randint(40, 120), rnd.randint(120, 220))
        write_picture(7001 + i, picture(620, 420, a, b, 7001 + i))
    for i in range(ICONS + LIST_TILES):
        pid = 7101 + i if i < ICONS else 7201 + i - ICONS
        colour = [(214, 48, 49), (236, 80, 110), (230, 150, 40), (80, 160, 230), (90, 180, 120), (150, 100, 200)][i]
        write_picture(pid, avatar(150, colour, pid))

    def icon(pid):
        return {"contsign": str(pid), "width": "150", "height": "150"}

    def banner_pic(i):
        return [{"contsign": str(7001 + i), "width": "620", "height": "420"}]

    charm = [person(10001 + k, k + 1) for k in range(10)]
    tiles = [hot_picture(20001 + k, k) for k in range(12)]
    home = {
        "status": "0", "desc": "",
        "banner": {"data": [
            {"type": "user", "name": "魅力榜", "reqtype": "charm", "pic": banner_pic(0), "data": [charm[0]]},
            {"type": "pic", "name": "热门美图", "reqtype": "hot", "pic": banner_pic(1), "data": [tiles[0]]},
            # Every item names its picture: the app shows an item without one as an empty grey page.
            {"type": "userdetail", "name": "本周之星", "pic": banner_pic(2),
             "data": [{"uid": "203", "nick_name": NAMES[3], "head": "4004"}]},
            {"type": "chatroom", "name": "直播间", "pic": banner_pic(3),
             "data": [{"uid": "301", "nick_name": NAMES[1], "head": "8002"}]},
            {"type": "voting", "tsid": "3", "name": "春季评选",
             "pic": {"contsign": "7005", "width": "620", "height": "1260"}},
        ]},
        "list": [
            {"type": "user", "name": "魅力榜", "reqtype": "charm", "icon": icon(7101), "data": charm},
            {"type": "pic", "name": "热门美图", "reqtype": "hot", "icon": icon(7102), "data": tiles},
            {"type": "list", "name": "更多榜单", "icon": icon(7103), "data": [
                {"name": "新人榜", "type": "user", "reqtype": "newstar", "icon": icon(7201)},
                {"name": "北京榜", "type": "pic", "reqtype": "bj", "icon": icon(7202)},
                {"name": "人气榜", "type": "user", "reqtype": "pop", "icon": icon(7203)},
            ]},
        ],
    }
    write("toplist/get_main2.php.json", home)
    write("toplist/get2.php.json", envelope([]))
    people_pages("charm", 10001, [60, 7])
    people_pages("newstar", 12001, [21])
    people_pages("pop", 13001, [30])
    picture_pages("hot", 20001, [40, 10])
    # The Beijing list shows the same kind of pictures from another part of the set.
    picture_pages("bj", 20051, [12])


if __name__ == "__main__":
    main()
