#!/usr/bin/env python3
"""Writes the demo gift pages' data: the gifts the demo user received (gift/get_gift2.php by
`ordertype` time, free or paid) and sent (gift/get2.php by `type` rose or paid), 20 a page from
`startid` -1, then a shorter page after the last gtid, then "return_num" 0; the received counts
(around ten thousand roses); a paid gift still being sent; rows of the demo user and of users they
follow; and the three level-rule texts (misc/get_prompt.php by `reqtype`). The givers are the
hall's users (make_wall.py). Follows use follow/add.php and delete.php, already answered."""
import json

from demo_pages import chained_pages, envelope, write


ME = "10001"
NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
NOTES = ["送你一朵玫瑰", "今天也要开心", "照片太美了", "加油！", "喜欢你的声音", "周末快乐", "谢谢你的回复"]
FOLLOWED = {1, 4, 7}
# Record ids beyond 32 bits, as the server's grow.
FIRST_GTID = 3000000400


def actor(who):
    if who < 0:
        return {"uid": ME, "nick_name": "小茉", "head": "4001", "followed": "0", "pm_enable": "0",
                "contribution_level": "5", "contribution_exp": "860", "wealth_level": "3", "wealth": "1200"}
    return {"uid": str(200 + who), "nick_name": NAMES[who], "head": str(4001 + who),
            "followed": "1" if who in FOLLOWED else "0", "pm_enable": "1" if who % 3 else "0",
            "contribution_level": str(1 + who % 6), "contribution_exp": str(40 * (who + 1)),
            "wealth_level": str(who % 4), "wealth": str(150 * who), "title": "2" if who % 5 == 0 else "0"}


def row(n, gtid, kind, sent=False):
    # Every ninth row is the demo user's own (a gift to themselves); the others cycle the hall.
    who = -1 if n % 9 == 4 and not sent else n % len(NAMES)
    gift = {"gtid": str(gtid), "time": "2024-05-%02d %02d:%02d:00" % (28 - n % 27, 8 + n % 12, (7 * n) % 60),
            "type": kind, "uid": actor(who)["uid"] if not sent else ME,
            "tuid": ME if not sent else actor(who)["uid"], "content": NOTES[n % len(NOTES)], "rank": str(n + 1)}
    if sent and kind != "rose":
        price = [6, 30, 98, 198][n % 4]
        gift.update({"trade_price": str(price), "trade_wealth": str(price * 10),
                     "trade_status": "1" if n == 0 else "2"})
    return {"actor": actor(who), "gift": gift}


def pages(script, key, value, total, kind, sent=False, counts=None):
    rows = [row(n, FIRST_GTID - 3 * n, kind, sent) for n in range(total)]
    replies = []
    while rows:
        chunk, rows = rows[:20], rows[20:]
        reply = {"status": 0, "desc": "", "return_num": str(len(chunk)), "data": chunk}
        if counts is not None:
            reply["gift_list"] = counts
        replies.append(reply)
    chained_pages(replies, lambda start: "gift/%s@startid=%s+%s=%s.json" % (script, start, key, value),
                  lambda reply: reply["data"][-1]["gift"]["gtid"])


def main():
    counts = [{"type": "rose", "receive_num": "10240"}, {"type": "diamond", "receive_num": 38},
              {"type": "necklace", "receive_num": "6"}, {"type": "crown", "receive_num": "2"},
              {"type": "car", "receive_num": "1"}]
    pages("get_gift2.php", "ordertype", "time", 26, "rose", counts=counts)
    pages("get_gift2.php", "ordertype", "free", 23, "rose", counts=counts)
    pages("get_gift2.php", "ordertype", "paid", 8, "diamond", counts=counts)
    pages("get2.php", "type", "rose", 24, "rose", sent=True)
    pages("get2.php", "type", "paid", 7, "diamond", sent=True)
    for script in ("get_gift2.php", "get2.php"):
        write("gift/%s.json" % script, {"status": 0, "desc": "", "return_num": "0", "data": []})
    rules = {
        "fan": "粉丝等级由你送出的礼物决定。\n每送出一朵玫瑰，贡献值加1；\n付费礼物按价格计算贡献值。\n等级越高，头像旁的标识越醒目。",
        "star": "明星等级由你收到的礼物决定。\n收到一朵玫瑰，人气值加1；\n收到付费礼物，人气值按价格增加。",
        "wealth": "财富等级由你购买礼物的花费决定。\n每花费1元，财富值加10点。\n财富等级达到3级，名字前会显示富豪称号。",
    }
    for kind, text in rules.items():
        write("misc/get_prompt.php@reqtype=%s.json" % kind, envelope(text))


if __name__ == "__main__":
    main()
