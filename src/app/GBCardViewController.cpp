/*
 * Builds a card controller through its protected constructor and hands it out in a shared_ptr.
 */
#include "app/GBCardViewController.h"

std::shared_ptr<GBCardViewController> GBCardViewController::create() {
  return std::shared_ptr<GBCardViewController>(new GBCardViewController());
}
