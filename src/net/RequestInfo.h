// RequestInfo: the record of one request, a pf::Value dictionary made by the caller and handed
// back to the caller's callback as the same object, with "data" or "REQUESTERROR" added.
// RequestCode: the text tag a callback switches on, compared by equality.
//
// The dispatcher and its tasks touch a record only on the main thread (building a task, and
// filling in the answer right before it is delivered), so callers may keep and read their record
// on the main thread while it is in flight.
#pragma once

#include <string>

#include "platform/core/value.h"

using RequestInfo = pf::Value;
using RequestCode = std::string;

// Keys the tasks read or write.
inline constexpr char kRequestInfoCode[] = "code";
inline constexpr char kRequestInfoUrl[] = "url";
inline constexpr char kRequestInfoData[] = "data";
inline constexpr char kRequestInfoError[] = "REQUESTERROR";

// REQUESTERROR is a dictionary: "code" (integer; the HTTP client's pf::net::ErrorCode),
// "message" (text) and, for a reply refused for its HTTP status, "status" (integer).
inline constexpr char kRequestErrorCode[] = "code";
inline constexpr char kRequestErrorMessage[] = "message";
inline constexpr char kRequestErrorStatus[] = "status";
