// The demo server's live rooms, kept in memory for the life of the server: one chat room per
// anchor (made on first use). Its anchor column holds texts with emoji, a picture, voice clips and
// a picture still uploading that completes on the second anchor poll; its audience column holds
// texts, a wealthy member's notice and a muted member, and gains a row on each of the first polls.
//
//   chatroom/get_anchor_chatting_list.php, chatroom/get_chatting_list.php, liveroom/get_chat.php
//       the latest `reqno` rows (lastid -1) or those after `lastid`, oldest first
//   chatroom/add.php, liveroom/add_message.php   appends the sent text under the next lmid
//   */sys_send.php     the entry notice: a notice row "进入了秀场"
//   */dedouce.php      mutes (action add) or unmutes (delete) `tuid` in every row
//   liveroom/get_playback_url.php   the room's stream address
//
// Any thread (one lock). Requests are told apart by their query; the token is ignored.
#pragma once

#include <httplib.h>

namespace demo {

// Answers the live-room scripts; false for anything else.
bool serveLiveRoom(const httplib::Request& req, httplib::Response& res);

// Forgets every room (tests).
void resetLiveRoom();

}  // namespace demo
