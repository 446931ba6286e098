#include "profile/ProfileViewController.h"

std::shared_ptr<ProfileViewController> ProfileViewController::init() {
  return std::shared_ptr<ProfileViewController>(new ProfileViewController());
}
