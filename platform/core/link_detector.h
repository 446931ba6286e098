// pf::LinkDetector: finds web links and phone numbers in text, as the phone's data detectors did,
// with ranges in UTF-16 code units. The type bits are the phone's text-checking types.
//
// Immutable once made: one detector may serve every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct DetectedLink {
  std::uint64_t type = 0;    // LinkDetector::kLink or kPhoneNumber
  std::size_t location = 0;  // UTF-16 code units
  std::size_t length = 0;
  std::string text;         // as written
  std::string url;          // web links: with a scheme ("http://" added when none was written)
  std::string phoneNumber;  // phone numbers: as written

  std::size_t end() const { return location + length; }
  bool contains(std::size_t index) const { return index >= location && index < end(); }
};

class LinkDetector {
 public:
  static constexpr std::uint64_t kLink = 1ull << 5;          // 32
  static constexpr std::uint64_t kPhoneNumber = 1ull << 11;  // 2048

  // nullptr when the mask asks for no type this detector knows.
  static std::shared_ptr<const LinkDetector> create(std::uint64_t types);
  std::uint64_t types() const { return types_; }

  // Every link in text order; where a web link and a phone number overlap the web link wins.
  std::vector<DetectedLink> detect(std::string_view text) const;

 private:
  explicit LinkDetector(std::uint64_t types) : types_(types) {}
  std::uint64_t types_;
};

}  // namespace pf
