// The demo forum: the forum's mobile web interface under "/mo/" that the forum share kit talks
// to. The forum page ("/mo/f?kw=...&tn=wiseFRSXML") is made on each request: an XML document
// whose fid, fname and tbs are CDATA sections (the name is the one asked for). Liking answers
// "no" 0; a new thread answers "no" 0 with a new thread id; a reply answers "no" 0 when it names
// a thread the demo opened, else "no" 4.
#pragma once

#include <httplib.h>

#include <string>

namespace demo {

// True when the request was a forum call and has been answered.
bool serveForum(const httplib::Request& req, httplib::Response& res);

// The forum page for a forum name, with the CDATA sections' ends in the name kept apart.
std::string forumPage(const std::string& name);

}  // namespace demo
