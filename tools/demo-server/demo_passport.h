// The demo passport service: the ten passport endpoints, with an RSA key and certificate made at
// start (nothing is committed). The demo account is "demo" with the password "kalimora1"; a
// registration accepts the SMS code "123456", refuses a name that is taken (110003), and the new
// name then logs in with its password for as long as the server runs.
#pragma once

#include <httplib.h>

#include <filesystem>

namespace demo {

// True when the request was a passport call and has been answered.
bool servePassport(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

}  // namespace demo
