#!/usr/bin/env python3
"""Writes the demo voting contest: a contest in its voting phase whose end times are relative to
the request ("${now+N}", filled in by the demo server), with the demo user's accepted entry; a
dozen entries with voice clips (pictures 5101-5112, the clips of make_wall.py); three banner
pages (pictures 5201-5203) whose past contests open a ranking of twenty (pictures 5301-5320, an
empty second page); the vote, quit and remaining-votes answers; and the introduction page.
Everything is drawn here, nothing is copied. Run it after make_wall.py."""
import json
import os

from demo_pages import LOGIC, envelope, write, write_picture
from make_wall import CLIPS, NAMES, picture

REPLIES = os.path.join(LOGIC, "talentshow")

ENTRIES = 12
RANKED = 20
COLOURS = [((250, 190, 200), (200, 90, 130)), ((190, 220, 250), (70, 110, 200)),
           ((250, 230, 170), (220, 140, 60)), ((200, 240, 210), (60, 150, 100))]


def main():
    os.makedirs(REPLIES, exist_ok=True)
    for i in range(ENTRIES):
        a, b = COLOURS[i % len(COLOURS)]
        write_picture(5101 + i, picture(240, 320, a, b, 5101 + i))
    for i in range(3):
        a, b = COLOURS[(i + 1) % len(COLOURS)]
        write_picture(5201 + i, picture(320, 200, a, b, 5201 + i))
    for i in range(RANKED):
        a, b = COLOURS[(i + 2) % len(COLOURS)]
        write_picture(5301 + i, picture(240, 320, a, b, 5301 + i))

    entries = []
    for i in range(ENTRIES):
        voice = i % 4 != 3
        entries.append({
            "mid": str(7501 + i), "uid": str(9101 + i), "nick_name": NAMES[i % len(NAMES)],
            "image_contsign": str(5101 + i), "width": "480", "height": "640",
            "create_time": "2024-06-%02d 1%d:%02d:00" % (1 + i, i % 10, (i * 7) % 60),
            "ticketcount": str(120 - i * 9),
            "voice_dur": str(2 + i % 5) if voice else "0",
            "voice_contsign": str(5001 + i % CLIPS) if voice else "",
        })
    write("talentshow/get_current.php.json", envelope(entries))

    banner = {
        "status": 0, "desc": "",
        "current_ts": {"info": {"cname": "夏日之星", "tsid": "5", "step": "2",
                                "join_end_time": "${now-3600}", "vote_end_time": "${now+86400}"}},
        "user_info": {"sex": "2", "isstranger": "0", "hasbeenints": "1", "usercount": str(ENTRIES),
                      "msg_info": {"mid": "7505", "image_contsign": "5105", "width": "480", "height": "640",
                                   "rank": "5", "ticketcount": "84"}},
        "banner": {"data": [{"tsid": str(3 + i), "image_contsign": str(5201 + i), "width": "640", "height": "400"}
                            for i in range(3)]},
    }
    write("talentshow/get_banner.php.json", banner)

    ranked = [{"mid": str(7601 + i), "uid": str(9201 + i), "nick_name": NAMES[(i + 3) % len(NAMES)],
               "content": "", "width": "480", "height": "640", "rank": str(i + 1), "title": "春季评选",
               "ticketcount": str(980 - i * 37), "image_contsign": str(5301 + i)} for i in range(RANKED)]
    # The pages go by `startid`: the first for every past contest, then nothing more.
    write("talentshow/get.php@startid=-1.json", envelope(ranked))
    write("talentshow/get.php@startid=%d.json" % (7600 + RANKED), envelope([]))
    write("talentshow/quit.php.json", {"status": 0, "desc": ""})

    with open(os.path.join(REPLIES, "intro2.php.html"), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>活动介绍</title></head><body>"
                "<h2>夏日之星</h2><p>上传一张你的照片参加活动，审核通过后进入投票。</p>"
                "<p>每人每天有三票，票数最多的前三名获得奖励。</p></body></html>\n")


if __name__ == "__main__":
    main()
