// The demo server's avatars, kept in memory for the life of the server: a picture the app
// uploads as the user's new avatar is served back under the id the answer gives it.
//
//   user/update_head.php   the multipart "photo_file" kept under a new id: status 0 with that id
//                          as "image_contsign"; without a picture status -1
//
// An app home keeps its avatar's id across runs, the server does not keep the picture: an id of
// that range the server does not know (an upload to an earlier run) is answered with the demo
// user's picture, pictures/2001 under `root`.
//
// Any thread (one lock).
#pragma once

#include <httplib.h>

#include <filesystem>

namespace demo {

// Answers the avatar upload and the pictures it keeps; false for anything else.
bool serveAvatar(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

// Forgets the uploaded avatars (tests).
void resetAvatars();

}  // namespace demo
