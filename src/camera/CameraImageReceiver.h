#pragma once

#include <memory>

namespace pf {
class Image;
}

// A screen that takes the picture a type-4 camera returns (the camera asks the presenting stack
// from the top).
class CameraImageReceiver {
 public:
  virtual ~CameraImageReceiver() = default;
  virtual void uploadImage(const std::shared_ptr<const pf::Image>& picture) = 0;
};
