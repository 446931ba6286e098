// pf::CapturePreviewView: shows what a capture session's camera sees while the session runs
// (black otherwise), placed by its video gravity and mirrored for the front camera unless told
// otherwise, so that snapshots show the live preview. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/view.h"

namespace pf {

class CaptureSession;

enum class VideoGravity { Resize, ResizeAspect, ResizeAspectFill };

class CapturePreviewView : public View {
 public:
  static std::shared_ptr<CapturePreviewView> create(std::shared_ptr<CaptureSession> session, Rect frame = {});

  const std::shared_ptr<CaptureSession>& session() const { return session_; }
  VideoGravity videoGravity() const { return gravity_; }
  void setVideoGravity(VideoGravity g);
  // Mirrored when the session shows the front camera, until setMirrored chooses for good.
  bool isMirrored() const;
  void setMirrored(bool mirrored);
  bool automaticallyAdjustsMirroring() const { return !mirrorChosen_.has_value(); }

  // Where the camera's upright picture lies in the bounds under the gravity (it may overflow
  // them with aspect-fill; drawing clips to the bounds).
  Rect pictureRect() const;

  void draw(Canvas& canvas) override;

 protected:
  CapturePreviewView(std::shared_ptr<CaptureSession> session, const Rect& frame);

 private:
  std::shared_ptr<CaptureSession> session_;
  VideoGravity gravity_ = VideoGravity::ResizeAspect;
  std::optional<bool> mirrorChosen_;
};

}  // namespace pf
