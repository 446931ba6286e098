// The screens a camera's finished picture goes back to: the navigation stack that presented the
// camera (the presenter of the camera's own navigation controller; failing that, its parent),
// bottom first. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace pf {
class Image;
class ViewController;
}  // namespace pf

// `screen` is any controller inside the camera's navigation controller.
std::vector<std::shared_ptr<pf::ViewController>> presentingStackOf(const std::shared_ptr<pf::ViewController>& screen);

// Hands the picture to the topmost screen of that stack that takes pictures
// (CameraImageReceiver); false when none does and the picture is dropped.
bool sendUploadImageToNearest(const std::shared_ptr<pf::ViewController>& screen,
                              const std::shared_ptr<const pf::Image>& picture);

// Closes the camera that `screen` belongs to (animated).
void dismissCameraOf(const std::shared_ptr<pf::ViewController>& screen);
