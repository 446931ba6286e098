// Connects the device's push and motion centres to the application object (pf::Application in
// pf_ui): device tokens, registration failures, remote notifications, URLs handed over by
// other apps and shakes reach the app delegate through the application's entry points.
// Main thread only. connectApplication() may be called again (it replaces the connection).
#pragma once

#include "platform/core/value_fwd.h"

namespace pf::device {

void connectApplication();
// The launch options for pf::Application::launch(): what the app was launched with (a remote
// notification payload, a URL and its source application), from the push centre.
Value launchOptions();

}  // namespace pf::device
