// The share-only sign-in every kit that needs one starts: the session manager's sign-in for one
// road ("sina", "qq" or "tolvan", the last through the sign-in chooser's passport-only mode), which
// ends with "SHARELOGINSUCCES" and leaves the session as it is. Kept in one place so the kits do
// not depend on how the chooser is opened.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace pf {
class ViewController;
}

void startShareOnlySignIn(const std::shared_ptr<pf::ViewController>& from, const std::string& source);
