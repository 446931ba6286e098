// The demo server's picture comments, kept in memory for the life of the server, so that what a
// person posts is what they see:
//
//   reply/add.php      keeps the comment (`content` on `mid`, by `uid`, answering `torid` when
//                      given) under the next rid and answers it as the row the app shows
//   reply/get.php      the first page (startid -1) of a picture with comments posted here: those,
//                      newest first, then the canned first page; other pages as canned
//   reply/delete.php   forgets a comment posted here; canned ones answer as canned
//   message/get_detail.php  the canned reply_count plus the comments posted here on that `mid`
//
// Any thread (one lock). The token is ignored.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

namespace demo {

// Answers the comment scripts above where posted comments are concerned; false otherwise (the
// canned reply files answer).
bool serveComments(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

// A picture's detail reply (`body`, canned) with its "reply_count" raised by the comments posted
// on `mid`; `body` itself when none were posted or it cannot be read.
std::string withPostedCount(const std::string& mid, const std::string& body);

// Forgets every posted comment (tests).
void resetComments();

}  // namespace demo
