// The demo server's private messages, kept in memory for the life of the server: one
// conversation per peer (made on first use, with a few messages and a delivered view-once photo),
// the blacklist (three blocked users at start), and the chat pictures uploaded to it.
//
//   get_pm.php       the newest `reqno` messages (startid -1) or those older than `startid`,
//                    newest first, with both users
//   add_pm.php       appends the sent text (type 0) or a pending photo (type 1, answers its pid)
//                    under the next rid; the next poll brings it
//   upload.php       the photo of `pid` is delivered (class 2), its picture served from memory
//   burn.php         the photo of `pid` is burnt (class 3)
//   del_pms.php      deletes the rids of `data` ("[rid,rid]"); deleteall.php the whole conversation
//   add_blacklist.php, del_blacklist.php, get_blacklist.php (pages by `startid`, the last row's uid)
//
// Any thread (one lock). Requests are told apart by their query; the token form field is ignored.
#pragma once

#include <httplib.h>

namespace demo {

// Answers the private-message scripts and the uploaded chat pictures; false for anything else.
bool servePrivate(const httplib::Request& req, httplib::Response& res);

// Forgets every conversation, the blacklist and the uploads (tests).
void resetPrivate();

}  // namespace demo
