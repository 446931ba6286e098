// Paging of the feeds: a list stops asking for more pages after `stopAfter` empty replies in a
// row, and a page with items starts the count again. The count goes back to 0 when paging stops,
// so a later refresh pages afresh.
#pragma once

namespace FeedPaging {

// Counts one reply; answers whether the list should go on asking for more.
inline bool moreAfterReply(int& emptyReplies, bool gotItems, int stopAfter) {
  if (gotItems) {
    emptyReplies = 0;
    return true;
  }
  if (++emptyReplies >= stopAfter) {
    emptyReplies = 0;
    return false;
  }
  return true;
}

}  // namespace FeedPaging
