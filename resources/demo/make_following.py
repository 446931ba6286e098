#!/usr/bin/env python3
"""Writes the demo data of the following feed and the anchors tab: the follow wall's pages
(message/get_wall.php by `reqtype` follow and `startid`: two pages made of hall pictures, then an
empty page), a dozen anchor uids (star/get_anchor_list2.php), their users in every live state
(user/get_infos.php) and their tile pictures (pictures/9101..9112). Everything is drawn or written
here, nothing is copied. Run it again after editing; run make_wall.py first (the feed shows the
wall's pictures, so their detail pages answer too)."""
import json
import os

from make_wall import NAMES, PICTURES, avatar
from demo_pages import LOGIC, envelope, write


FOLLOW_PAGES = [20, 12]
SIGNATURES = ["今晚八点聊天室见", "唱歌给你听", "视频直播中，快来", "", "周末不见不散", "新人主播求关注"]
# (chat-room anchor, room open, in the room, video anchor, broadcasting)
STATES = [
    (1, 1, 1, 0, 0),  # chat room open, anchor there
    (0, 0, 0, 1, 1),  # video live
    (1, 1, 0, 0, 0),  # chat room open, anchor away
    (0, 0, 0, 1, 0),  # video offline
    (1, 0, 0, 0, 0),  # chat room closed
    (0, 0, 0, 0, 0),  # neither kind of anchor
]


def follow_pages():
    with open(os.path.join(LOGIC, "message", "get_wall.php.json"), encoding="utf-8") as f:
        hall = json.load(f)["data"]
    # Newest first: the wall's pictures from the last one back.
    items = list(reversed(hall))
    first, second = items[:FOLLOW_PAGES[0]], items[FOLLOW_PAGES[0]:sum(FOLLOW_PAGES)]
    page = lambda data: envelope(data)
    write("message/get_wall.php@reqtype=follow+startid=-1.json", page(first))
    write("message/get_wall.php@reqtype=follow+startid=%s.json" % first[-1]["mid"], page(second))
    write("message/get_wall.php@reqtype=follow.json", page([]))


def anchor(n):
    audio, enabled, online, video, live = STATES[n % len(STATES)]
    uid = str(70001 + n)
    user = {
        "uid": uid, "nick_name": NAMES[n % len(NAMES)] + "主播", "head": str(9101 + n),
        "signature": SIGNATURES[n % len(SIGNATURES)], "role": "0",
        "kiss_count": str([120, 10234, 9999, 56, 230000, 7][n % 6]),
        "received_diamond": str([3, 45, 12000, 0, 880, 16][n % 6]),
        "received_rose": str([18, 260, 5, 99999, 0, 1][n % 6]),
        "is_anchor": str(audio), "chat_room_enble": str(enabled), "online": str(online),
        "is_video_anchor": str(video), "video_online": str(live),
        "total_online": str([23456, 980, 15, 3, 120, 0][n % 6]),
        "cur_online": str(12 + 5 * n) if live else "0", "limit": "50" if video else "0",
        "anchor_level": str(1 + n % 5), "anchor_role": "<null>" if n % 4 == 0 else str(n % 3),
        "anchor_title": ["", "新秀", "红人"][n % 3],
    }
    return user


def main():
    follow_pages()
    users = [anchor(n) for n in range(12)]
    write("star/get_anchor_list2.php.json", envelope([u["uid"] for u in users]))
    write("user/get_infos.php.json", envelope(users))
    for n, user in enumerate(users):
        colour = (90 + (n * 37) % 140, 80 + (n * 53) % 150, 110 + (n * 29) % 130)
        with open(os.path.join(PICTURES, "%s.png" % user["head"]), "wb") as f:
            f.write(avatar(300, colour, 9100 + n))


if __name__ == "__main__":
    main()
