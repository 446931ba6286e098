// The emoji table as the records that render text need it: which picture a token such as
// "[smile]" stands for. The detail screens' emoji table installs itself as the shared lookup at
// launch; records keep it without owning it.
//
// Implementations answer from any thread (comment lines are rendered on the network thread).
// setShared() is called once at launch, before any reply is parsed; shared() from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pf {
class Image;
}

class EmojiLookup {
 public:
  virtual ~EmojiLookup() = default;

  // The file name of the emoji picture for a whole token; "" when the token is not in the table.
  virtual std::string getExpressionImageFromName(std::string_view token) const = 0;
  // The picture of that file name; by default loaded from the bundle's resources, its "@2x"
  // picture when there is one. nullptr when it cannot be read.
  virtual std::shared_ptr<pf::Image> expressionImage(const std::string& fileName) const;

  static std::shared_ptr<EmojiLookup> shared();  // nullptr until one is installed
  static void setShared(std::shared_ptr<EmojiLookup> lookup);
};
