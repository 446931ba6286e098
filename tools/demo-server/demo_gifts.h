// The demo server's free roses and paid gifts, kept in memory for the life of the server:
//
//   gift/get_remain.php?type=rose   the roses `uid` may still give today (5 at first)
//   gift/add.php?type=rose          gives `num` of them to `tuid`: counts them down; more than
//                                   are left is refused (status -1)
//   trade/get_pinfo.php             the unit price of `type` ("6") with the counts on offer
//   trade/order.php                 a signed order for `tuid`, `type` and `num` (form fields),
//                                   URL-encoded, with an out_trade_no the server remembers
//   trade/app_notify.php            status 0 and a prompt only for a remembered `trade_no`
//                                   reported once with `status` "1"; anything else status -1
//
// Any thread (one lock). The token is ignored.
#pragma once

#include <httplib.h>

namespace demo {

// Answers the gift scripts above; false for anything else.
bool serveGifts(const httplib::Request& req, httplib::Response& res);

// Forgets the roses given and the orders (tests).
void resetGifts();

}  // namespace demo
