// The app home's Application Support folder (root/library/Application Support), where kits keep
// their own files. The folder is not made here.
#pragma once

#include <string>

namespace pf {

std::string applicationSupportDirectory();

}  // namespace pf
