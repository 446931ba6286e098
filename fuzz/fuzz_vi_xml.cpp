// Any UTF-8 text as XML: parsing never crashes or leaks, and builds no more nodes than the text
// has units (every node comes from at least one unit).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vi/com/util/VXml.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"

namespace {
long Count(const _tolvan_vi::XmlNode* root) {
  long n = 0;
  std::vector<const _tolvan_vi::XmlNode*> stack{root};
  while (!stack.empty()) {
    const auto* node = stack.back();
    stack.pop_back();
    for (; node; node = node->next) {
      ++n;
      if (node->child) stack.push_back(node->child);
    }
  }
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace _tolvan_vi;
  if (size == 0 || size > 20000) return 0;
  std::vector<char16_t> units(size + 1);
  int n = MultiByteToUnicode(kVCodePageUtf8, reinterpret_cast<const char*>(data), static_cast<int>(size), units.data());
  units[static_cast<std::size_t>(n)] = 0;
  XmlNode* root = XmlParse(CVString(units.data()));
  if (Count(root) > n) std::abort();
  XmlFree(root);
  return 0;
}
