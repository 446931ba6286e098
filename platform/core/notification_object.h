// A notification's object (the phone's notifications carried one besides the sender: a number,
// an array, a record) travels in its user info under this key.
#pragma once

namespace pf {

inline constexpr char kNotificationObjectKey[] = "object";

}  // namespace pf
