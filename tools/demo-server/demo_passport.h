// The demo passport service: the ten passport endpoints, with an RSA key and certificate made at
// start (nothing is committed). The demo account is "demo" with the password "kalimora1"; a
// registration accepts the SMS code "123456".
#pragma once

#include <httplib.h>

#include <filesystem>

namespace demo {

// True when the request was a passport call and has been answered.
bool servePassport(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

}  // namespace demo
