#!/usr/bin/env python3
"""Writes the demo message centre's data: the replies to the demo user and the likes of their
pictures (one endpoint, notification/get.php, chosen by `reqtype` and `start`: a first page each,
then "return_num" 0), the conversations (privatemessage/get_talker.php by `startid`: a first page,
then "return_num" 0), and the plain answers of answering and deleting a reply, blacklisting its
author and deleting a conversation. The rows show the hall's users and pictures (make_wall.py).
Run it after make_wall.py."""
import json

from demo_pages import write


ME = "10001"
NAMES = ["小鹿", "阿晴", "Momo", "糖糖", "夏天", "林间", "Lulu", "芒果", "阿紫", "七七", "Kiki", "雨桐"]
# Tokens of the emoji table (resources/emoji.plist).
REPLIES = ["好美啊[爱心]", "赞一个[强]", "在哪拍的？求地址", "求合影[害羞]", "这光线绝了[太阳]",
           "哈哈哈[大笑] 太有趣了，下次一起去吧", "好可爱", "想去[玫瑰]", "今天也要开心[微笑]",
           "这张可以做头像了", "[强][强][强]", "路过看看，顺便留个言，照片真的拍得很用心[爱心]"]
MESSAGES = ["周末有空吗？[微笑]", "谢谢你的玫瑰[玫瑰]", "那张照片在哪里拍的？", "好的，明天见",
            "[大笑][大笑]", "收到啦", "下次带上你的相机", "晚安[月亮]"]
FIRST_PAGE = 12
CONVERSATIONS = 8


def picture(n):
    # The hall's pictures 3001-3036, alternately wide and tall.
    return {"mid": str(3001 + n % 36), "image_contsign": str(3001 + n % 36),
            "width": "600" if n % 2 == 0 else "400", "height": "400" if n % 2 == 0 else "600"}


def reply_row(n):
    who = n % len(NAMES)
    row = {"rid": str(880000 - n), "uid": str(200 + who), "nick_name": NAMES[who], "content": REPLIES[n % len(REPLIES)],
           "create_time": "2024-05-%02d 1%d:%02d:00" % (28 - n % 28, n % 10, (7 * n) % 60), "head": str(4001 + who),
           "title": "2" if n % 5 == 0 else "0", "role": "1" if n % 7 == 3 else "0", "is_realname": "1" if n % 3 == 0 else "0"}
    row.update(picture(n))
    return row


def like_row(n):
    who = (n + 5) % len(NAMES)
    row = {"rid": str(770000 - n), "uid": str(200 + who), "nick_name": NAMES[who], "content": "喜欢了你的照片",
           "create_time": "2024-05-%02d 0%d:%02d:00" % (27 - n % 27, n % 10, (11 * n) % 60), "head": str(4001 + who),
           "title": "0", "role": "0"}
    row.update(picture(n + 3))
    return row


def conversation(n):
    who = (n + 2) % len(NAMES)
    mine = n % 3 == 1
    last = {"rid": str(660000 - n), "uid": ME if mine else str(200 + who), "content": MESSAGES[n % len(MESSAGES)],
            "create_time": "2024-05-%02d 2%d:%02d:00" % (28 - n, n % 4, (13 * n) % 60), "class": "0"}
    if n == 5:  # a photo message
        last.update({"class": "2", "pid": "5501", "content": ""})
    return {"user": {"uid": str(200 + who), "nick_name": NAMES[who], "head": str(4001 + who), "role": "0",
                     "title": "1" if n % 4 == 0 else "0"},
            "last_pm": last}


def main():
    page = lambda rows: {"status": 0, "desc": "", "return_num": str(len(rows)), "data": rows}
    end = {"status": 0, "desc": "", "return_num": "0", "data": []}
    write("notification/get.php@reqtype=reply+start=0.json", page([reply_row(n) for n in range(FIRST_PAGE)]))
    write("notification/get.php@reqtype=kiss+start=0.json", page([like_row(n) for n in range(FIRST_PAGE)]))
    write("notification/get.php.json", end)
    write("privatemessage/get_talker.php@startid=-1.json", page([conversation(n) for n in range(CONVERSATIONS)]))
    write("privatemessage/get_talker.php.json", end)
    for path in ("privatemessage/add_blacklist.php.json", "privatemessage/deleteall.php.json"):
        write(path, {"status": 0, "desc": ""})


if __name__ == "__main__":
    main()
