// Any bytes as the stored upload queue: reading never crashes and never loses the file (a
// damaged one is moved aside with its bytes intact), every post read survives a store, and a
// stored queue reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "feeds/UploadItemStore.h"
#include "platform/core/files.h"

namespace {

const std::string& folder() {
  static const std::string root = [] {
    std::string path = "/tmp/fuzz_upload_queue." + std::to_string(::getpid());
    pf::files::makeDirs(path);
    std::atexit([] { pf::files::remove("/tmp/fuzz_upload_queue." + std::to_string(::getpid())); });
    return path;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::files::remove(folder());
  pf::files::makeDirs(folder());
  std::string path = folder() + "/" + UploadItemStore::kFileName;
  if (!pf::files::writeAtomic(path, bytes).ok()) std::abort();

  auto loaded = UploadItemStore::load(path);
  for (const auto& item : loaded.items.items())
    if (!item.isDict()) std::abort();
  if (!loaded.keptAside.empty()) {
    auto kept = pf::files::read(loaded.keptAside);
    if (!kept.ok() || kept.value() != bytes) std::abort();
    if (pf::files::exists(path)) std::abort();
  }

  if (!UploadItemStore::save(path, loaded.items)) return 0;  // values a property list cannot hold
  auto again = UploadItemStore::load(path);
  // Every post survives a store. Text that is not UTF-8 may come back mended once (the
  // property-list writer replaces what it cannot write); after that the queue is stable.
  if (!again.keptAside.empty() || again.items.size() != loaded.items.size()) std::abort();
  if (!UploadItemStore::save(path, again.items)) std::abort();
  auto third = UploadItemStore::load(path);
  if (!third.keptAside.empty() || !(third.items == again.items)) std::abort();
  return 0;
}
