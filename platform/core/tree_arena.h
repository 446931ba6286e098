// pf::TreeArena: makes the arrays and dictionaries of one parsed tree in shared blocks of memory
// instead of one heap block (or two) each. For readers that know a container's size when it
// closes, as the JSON reader does.
//
// The containers behave as any others: shared, copied and changed the same way (a change moves
// the elements to a heap block of their own first). The blocks are let go when the last
// container made in them goes, whichever thread lets it go; a container kept from a tree keeps
// the whole tree's blocks (not its texts) until then.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/value_fwd.h"

namespace pf {

class TreeArena {
 public:
  // `sizeHint`: about how many bytes of text the tree comes from.
  explicit TreeArena(std::size_t sizeHint);
  ~TreeArena();
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  // A new array of `count` values, moved from `items`.
  Value array(Value* items, std::size_t count);
  // A new dictionary of `count` entries moved from `keys` and `values`; of equal keys, the last
  // value is kept at the first one's position (as Value::dict does).
  Value dict(std::string* keys, Value* values, std::size_t count);

  // Blocks of trees already freed are kept for the next ones (up to 32 MiB); this hands them
  // back to the system, as on a memory warning.
  static void releaseSpareMemory();

  struct Block;

 private:
  Block* block_;
};

}  // namespace pf
