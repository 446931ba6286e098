/*
 * Builds an item through the protected constructor and gives it a title; no change listener exists
 * yet.
 */
#include "platform/ui/navigation_item.h"

namespace pf {

std::shared_ptr<NavigationItem> NavigationItem::create(std::string title) {
  auto item = std::shared_ptr<NavigationItem>(new NavigationItem());
  item->title_ = std::move(title);
  return item;
}

}  // namespace pf
