#!/usr/bin/env python3
"""Writes the demo picture detail data: the detail of every hall picture (by `mid`, read from the
wall that make_wall.py wrote), three pages of comments with emoji tokens and answers (by
`startid`, then an empty page), seven visitors of a picture, the remaining votes and the plain
answers of deleting and reporting a comment. Run it after make_wall.py."""
import json
import os

from demo_pages import LOGIC, envelope, write


NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
# Tokens of the emoji table (resources/emoji.plist).
TEXTS = ["好美啊[爱心]", "赞一个[强]", "在哪拍的？", "求合影[害羞]", "这光线绝了[太阳]", "哈哈哈[大笑]",
         "好可爱", "想去[玫瑰]", "今天也要开心[微笑]", "这张可以做头像了", "[强][强][强]", "路过看看"]
PAGES = 3
PAGE_SIZE = 20
FIRST_RID = 990000
VISITORS = 7


def comment(n):
    who = n % len(NAMES)
    row = {"rid": str(FIRST_RID - n), "uid": str(200 + who), "nick_name": NAMES[who],
           "content": TEXTS[n % len(TEXTS)], "create_time": "2024-05-%02d 1%d:%02d:00" % (1 + n % 28, n % 10, n % 60),
           "head": str(4001 + who), "title": str(n % 4 if n % 5 == 0 else 0), "role": "1" if n % 9 == 4 else "0",
           "is_realname": "1" if n % 3 == 0 else "0"}
    if n % 4 == 1:  # an answer to the comment before it
        row["to_nick_name"] = NAMES[(n - 1) % len(NAMES)]
    return row


def comments():
    cursor = "-1"
    for page in range(PAGES):
        rows = [comment(page * PAGE_SIZE + k) for k in range(PAGE_SIZE)]
        write("reply/get.php@startid=%s.json" % cursor, {"status": 0, "desc": "", "return_num": str(len(rows)), "data": rows})
        cursor = rows[-1]["rid"]
    # Past the third page, and for any other cursor: no more comments.
    write("reply/get.php.json", {"status": 0, "desc": "", "return_num": "0", "data": []})


def details():
    with open(os.path.join(LOGIC, "message", "get_wall.php.json"), encoding="utf-8") as f:
        wall = json.load(f)["data"]
    for i, item in enumerate(wall):
        write("message/get_detail.php@mid=%s.json" % item["mid"], {
            "status": 0, "desc": "", "kiss_count": item["kiss_count"],
            "reply_count": str(PAGES * PAGE_SIZE), "view_count": str(88 + 7 * i),
            "msg_create_time": item["create_time"], "owner_head": item["head"],
            "owner_nick_name": item["nick_name"], "owner_uid": item["uid"],
            "district": item["district"] or "北京市海淀区", "gift_enable": "1",
            "content": item["content"], "voice_dur": item["voice_dur"], "voice_contsign": item["voice_contsign"],
            "votevalible": "false"})
    # Any other picture: a poster with a voice clip and a place.
    write("message/get_detail.php.json", {
        "status": 0, "desc": "", "kiss_count": "2345", "reply_count": str(PAGES * PAGE_SIZE), "view_count": "321",
        "msg_create_time": "2024-05-01 09:00:00", "owner_head": "4001", "owner_nick_name": NAMES[0],
        "owner_uid": "200", "district": "北京市朝阳区", "gift_enable": "1", "content": "今天的阳光刚刚好",
        "voice_dur": "2", "voice_contsign": "5001", "votevalible": "false"})


def visitors():
    rows = [{"uid": str(300 + k), "user_name": "visitor%d" % k, "nick_name": NAMES[(k + 3) % len(NAMES)],
             "head": str(4001 + (k + 3) % len(NAMES)), "title": str(k % 4), "role": "0",
             "is_realname": "1" if k % 2 else "0"} for k in range(VISITORS)]
    write("visitor/get.php@reqtype=msg.json", envelope(rows))


def main():
    comments()
    details()
    visitors()
    write("gift/get_remain.php.json", {"status": 0, "desc": "", "remain": "3"})
    write("reply/delete.php.json", {"status": 0, "desc": ""})
    write("misc/report.php.json", {"status": 0, "desc": ""})


if __name__ == "__main__":
    main()
