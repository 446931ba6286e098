#!/usr/bin/env python3
"""Writes the demo profiles: the demo user's own detail and those of the wall's posters (by
`tuid`), each user's photo list (get_wall.php with reqtype=private: a first page by `uid` and
`startid=-1`, then an empty page after the last photo), the following, followers and visitors
lists (one short page each, then nothing), a nickname search and the follow and report answers.
Run it after make_wall.py, whose users and pictures it reuses."""
import json

from demo_pages import envelope, write


NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
SIGNS = ["喜欢拍照的普通人", "周末在路上", "", "今天也要加油", "海边的风", "安静地生活", "Hello", "吃货一枚",
         "紫色控", "七月生", "", "下雨天听歌"]
DISTRICTS = ["北京市朝阳区", "上海市徐汇区", "", "广州市天河区", "杭州市西湖区", ""]
OWN = "10001"
WALL = 36
AVATARS = 12


def envelope(data=None, **extra):
    reply = {"status": 0, "desc": ""}
    reply.update(extra)
    if data is not None:
        reply["return_num"] = len(data)
        reply["data"] = data
    return reply


def photo(pid, uid, i):
    sizes = [(300, 400), (400, 300), (300, 300), (300, 360)]
    w, h = sizes[(pid - 3001) % len(sizes)]
    voice = (pid - 3001) % 3 == 0
    return {"mid": str(pid), "uid": uid, "image_contsign": str(pid), "width": str(w), "height": str(h),
            "voice_dur": str(1 + (pid - 3001) % 3) if voice else "0",
            "voice_contsign": str(5001 + ((pid - 3001) // 3) % 8) if voice else "",
            "content": "", "create_time": "2024-05-%02d 09:00:00" % (1 + i % 28),
            "district": DISTRICTS[i % len(DISTRICTS)], "incurrentts": 1 if i == 1 else 0}


def user_row(k, followed):
    return {"uid": str(200 + k), "nick_name": NAMES[k], "head": str(4001 + k), "signature": SIGNS[k],
            "sex": "1" if k % 4 == 1 else "0", "followed": "1" if followed else "0", "title": str(k % 4),
            "role": "0", "is_realname": "1" if k % 3 == 0 else "0"}


def detail(k):
    uid = str(200 + k)
    man = k % 4 == 1
    d = {"uid": uid, "user_name": "user%d" % k, "nick_name": NAMES[k], "head": str(4001 + k),
         "sex": "1" if man else "0", "signature": SIGNS[k], "follower_count": str([128, 9999, 25000, 3][k % 4]),
         "goddes_count": str(10 + k), "view_count": str(300 + 17 * k), "kiss_count": str(40 + 9 * k),
         "reply_count": str(5 + k), "photo_count": "3", "followed": "1" if k % 3 == 0 else "0",
         "pm_enable": "1", "create_time": "2024-03-%02d 10:00:00" % (1 + k), "title": str(k % 4),
         "role": "2" if k == 6 else "0", "is_realname": "1" if k % 3 == 0 else "0",
         "received_rose": str(12 * k), "credit_level": str(k + 3), "credit_exp": str(1000 + 130 * k),
         "contribution_level": str(k % 12), "contribution_exp": str(50 * k), "wealth_level": str(k % 7),
         "wealth": str(800 * k), "gift_enable": "1", "gfdiamond_enabled": "1" if k % 2 == 0 else "0",
         "received_diamond": str(k), "anchor_role": "1" if k in (4, 8) else "0", "anchor_level": "5",
         "anchor_title": "新星主播", "is_anchor": "1" if k in (4, 8) else "0",
         "chat_room_enble": "1" if k in (4, 8) else "0", "online": "1" if k == 4 else "0",
         "total_online": "12800" if k == 4 else "36", "is_video_anchor": "0", "prompt1": "TA的魅力值很高",
         "sex_editable": "1"}
    if k == 8:
        d.update({"is_video_anchor": "1", "video_online": "1", "cur_online": "58", "limit": "200"})
    return d


def main():
    # The demo user's own detail, with the keys the profile parser reads.
    own = {"uid": OWN, "user_name": "demo", "nick_name": "小茉", "head": "2001", "sex": "0",
           "signature": "今天也要开心", "follower_count": "12", "goddes_count": "5", "view_count": "7",
           "kiss_count": "560", "reply_count": "42", "photo_count": "16", "title": "2", "role": "3",
           "is_realname": "1", "rose_can_be_sent": "5", "create_time": "2024-01-08 12:00:00",
           "received_rose": "66", "credit_level": "12", "credit_exp": "5230", "contribution_level": "3",
           "contribution_exp": "120", "gift_enable": "1", "gfdiamond_enabled": "1", "received_diamond": "2",
           "pm_enable": "1", "sex_editable": "1"}
    write("user/get_detail.php.json", envelope(**own))
    for k in range(AVATARS):
        write("user/get_detail.php@tuid=%d.json" % (200 + k), envelope(**detail(k)))

    # Photo lists: the wall's pictures of each poster; the demo user has the first sixteen.
    lists = {OWN: list(range(3001, 3017))}
    for k in range(AVATARS):
        lists[str(200 + k)] = [3001 + i for i in range(WALL) if i % AVATARS == k]
    for uid, pids in lists.items():
        write("message/get_wall.php@uid=%s+startid=-1.json" % uid,
              envelope([photo(pid, uid, i) for i, pid in enumerate(pids)]))
        write("message/get_wall.php@reqtype=private+startid=%d.json" % pids[-1], envelope([]))

    # Relation lists: one page, then an empty one.
    write("follow/get.php@start=0+reqtype=follower.json",
          envelope([user_row(k, k % 3 == 0) for k in range(AVATARS)]))
    write("follow/get.php@start=0+reqtype=godess.json", envelope([user_row(k, True) for k in range(0, AVATARS, 3)]))
    write("follow/get.php.json", envelope([]))
    write("visitor/get.php@reqtype=usr.json", envelope([user_row(k, False) for k in (2, 5, 7, 10)]))
    write("misc/search.php@start=0.json", envelope([user_row(k, k == 3) for k in (3, 7)]))
    write("misc/search.php.json", envelope([]))
    write("follow/add.php.json", envelope())
    write("follow/delete.php.json", envelope())
    write("misc/report.php.json", envelope())


if __name__ == "__main__":
    main()
