#!/usr/bin/env python3
"""Writes another user's gift page for the demo (gift/get_gift.php, `ordertype` all): the users
who gave to whoever is shown, ranked, 20 a page from `startid` -1, then the rest after the last
gtid, then "return_num" 0; each page carries the viewer's own standing (`observer_info`, the demo
user) and the diamond price. The givers are the hall's users (make_wall.py). The roses left
today, giving them, the price, the order and its report are answered by the demo server itself
(tools/demo-server/demo_gifts.cpp), which remembers them."""
import json

from demo_pages import write


NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
NOTES = ["送了99朵玫瑰", "送了一颗钻石", "送了66朵玫瑰", "送了一条项链", "送了520朵玫瑰", "送了一顶皇冠"]
FIRST_GTID = 3000001200


def giver(n):
    who = n % len(NAMES)
    wealthy = n % 4 == 1
    actor = {"uid": str(200 + who), "nick_name": NAMES[who], "head": str(4001 + who), "followed": "0",
             "pm_enable": "1", "contribution_level": str(8 - n // 4 if n < 28 else 1),
             "contribution_exp": str(5200 - 180 * n), "wealth_level": str(4 - n // 8 if wealthy and n < 32 else 0),
             "wealth": str(9800 - 300 * n) if wealthy else "0"}
    gift = {"gtid": str(FIRST_GTID - 7 * n), "time": "2024-05-%02d 20:%02d:00" % (28 - n % 27, (11 * n) % 60),
            "type": "rose", "uid": actor["uid"], "tuid": "0", "content": NOTES[n % len(NOTES)], "rank": str(n + 1)}
    return {"actor": actor, "gift": gift}


def main():
    observer = {"actor": {"uid": "10001", "nick_name": "小茉", "head": "4001", "followed": "0", "pm_enable": "0",
                          "contribution_level": "2", "contribution_exp": "36", "wealth_level": "0", "wealth": "0"},
                "gift": {"content": "你已送出3朵玫瑰", "rank": "31", "rank_info": "再送5朵就能超过上一名"}}
    rows = [giver(n) for n in range(26)]
    start = "-1"
    while rows:
        chunk, rows = rows[:20], rows[20:]
        write("gift/get_gift.php@startid=%s.json" % start,
              {"status": 0, "desc": "", "return_num": str(len(chunk)), "diamond_price": "6",
               "observer_info": observer, "data": chunk})
        start = chunk[-1]["gift"]["gtid"]
    write("gift/get_gift.php.json", {"status": 0, "desc": "", "return_num": "0", "diamond_price": "6", "data": []})


if __name__ == "__main__":
    main()
