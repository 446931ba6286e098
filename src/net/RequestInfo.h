// RequestInfo: the record of one request, a pf::Value dictionary made by the caller and handed
// back to the caller's callback as the same object, with "data" or "REQUESTERROR" added.
// RequestCode: the text tag a callback switches on, compared by equality.
//
// The dispatcher and its tasks touch a record only on the main thread (building a task, and
// filling in the answer right before it is delivered), so callers may keep and read their record
// on the main thread while it is in flight.
#pragma once

#include <string>

#include "platform/core/value_fwd.h"

using RequestInfo = pf::Value;
using RequestCode = std::string;

// Keys the tasks read or write.
inline constexpr char kRequestInfoCode[] = "code";
inline constexpr char kRequestInfoUrl[] = "url";
inline constexpr char kRequestInfoData[] = "data";
inline constexpr char kRequestInfoError[] = "REQUESTERROR";
// The HTTP status of the reply (integer), set beside "data" whenever a reply arrived, whatever
// its status. A reply of any status is an answer: the server's own verdict is the envelope's
// "status". Absent after a transport failure (and so on a cached reply served for one).
inline constexpr char kRequestInfoHTTPStatus[] = "httpStatus";

// REQUESTERROR is a dictionary: "code" (integer; the HTTP client's pf::net::ErrorCode) and
// "message" (text).
inline constexpr char kRequestErrorCode[] = "code";
inline constexpr char kRequestErrorMessage[] = "message";
