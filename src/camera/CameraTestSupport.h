// Test helpers for screens that go through the camera: a shot as the user takes it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "camera/CameraViewController.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace camtest {

// Waits until the camera reviews a picture and every thumbnail of its strip has come.
inline ::testing::AssertionResult waitForReview(const std::shared_ptr<CameraViewController>& camera) {
  const bool done = kltest::runUntil([&] {
    return camera->isReviewing() && camera->filterCellsDict().size() == CameraViewController::filterKeys().size();
  });
  if (done) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no review: reviewing " << camera->isReviewing() << ", "
                                       << camera->filterCellsDict().size() << " thumbnails";
}

// Taps the shutter (the timer off) and waits for the review.
inline ::testing::AssertionResult shoot(pf::Window& window, const std::shared_ptr<CameraViewController>& camera) {
  if (!window.tapView(camera->shutterButton())) return ::testing::AssertionFailure() << "the shutter took no tap";
  return waitForReview(camera);
}

}  // namespace camtest
