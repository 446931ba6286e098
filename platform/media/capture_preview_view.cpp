/*
 * Draws the running session's camera picture into the view. draw asks the session for its video
 * device and fetches that position's sensor picture from the capture harness. It turns the picture
 * upright and places it in pictureRect, which scales the fixed 480 x 640 upright frame by the
 * gravity and centres it. Mirroring comes from the value setMirrored chose once it has been
 * called, and otherwise from whether the device is the front camera, so a session that switches
 * cameras changes the mirroring without telling the view.
 */
#include "platform/media/capture_preview_view.h"

#include <algorithm>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/media/capture.h"

namespace pf {

namespace {

// The camera's upright frame: 480 x 640.
constexpr double kFrameW = 480, kFrameH = 640;

}  // namespace

CapturePreviewView::CapturePreviewView(std::shared_ptr<CaptureSession> session, const Rect& frame)
    : View(frame), session_(std::move(session)) {
  setBackgroundColor(Color::black());
}

std::shared_ptr<CapturePreviewView> CapturePreviewView::create(std::shared_ptr<CaptureSession> session, Rect frame) {
  return std::shared_ptr<CapturePreviewView>(new CapturePreviewView(std::move(session), frame));
}

void CapturePreviewView::setVideoGravity(VideoGravity g) {
  gravity_ = g;
  setNeedsDisplay();
}

bool CapturePreviewView::isMirrored() const {
  if (mirrorChosen_) return *mirrorChosen_;
  auto device = session_ ? session_->videoDevice() : nullptr;
  return device && device->position() == CapturePosition::Front;
}

void CapturePreviewView::setMirrored(bool mirrored) {
  mirrorChosen_ = mirrored;
  setNeedsDisplay();
}

Rect CapturePreviewView::pictureRect() const {
  const Rect b = bounds();
  if (gravity_ == VideoGravity::Resize) return b;
  const double sx = b.width() / kFrameW, sy = b.height() / kFrameH;
  // Example: bounds of 200 x 200 give sx = 200/480 ≈ 0.417 and sy = 200/640 = 0.3125. Aspect takes
  // 0.3125, giving 150 x 200 at x 25; aspect-fill takes 0.417, giving 200 x 266.7 at y −33.3.
  const double s = gravity_ == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
  const double w = kFrameW * s, h = kFrameH * s;
  return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
}

void CapturePreviewView::draw(Canvas& canvas) {
  auto device = session_ && session_->isRunning() ? session_->videoDevice() : nullptr;
  // Nothing is drawn while the session is stopped, has no camera or has a disconnected one, so the
  // black background shows.
  if (!device || !device->isConnected()) return;
  auto sensor = CaptureHarness::sensorPicture(device->position());
  if (!sensor) return;
  // What the sensor gives, turned upright as a portrait connection would show it.
  auto upright = sensor->withOrientation(Orientation::Right);
  canvas.save();
  canvas.clipToRect(bounds());
  const Rect r = pictureRect();
  if (isMirrored()) {
    // Flips about the picture's vertical centre line: a point x lands at 2·r.x + r.width − x, so r
    // maps onto itself reversed.
    canvas.translate(r.x() * 2 + r.width(), 0);
    canvas.scaleBy(-1, 1);
  }
  canvas.drawImage(*upright, r);
  canvas.restore();
}

}  // namespace pf
