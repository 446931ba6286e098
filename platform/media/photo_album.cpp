/*
 * Keeps one process-wide album that writes each picture as a full-quality JPEG named IMG_<n>.jpg
 * in the album folder. It records every successful path, and it posts the error text, or an empty
 * one, to the main run loop, so the answer never comes within the call.
 */
#include "platform/media/photo_album.h"

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"

namespace pf {

PhotoAlbum& PhotoAlbum::shared() {
  static PhotoAlbum album;
  return album;
}

std::string PhotoAlbum::folder() { return files::join(AppHome::root(), "album"); }

void PhotoAlbum::writeImage(const std::shared_ptr<const Image>& image,
                            std::function<void(const std::string& error)> done) {
  // A set failure wins over everything, so even a null picture gets the failure text.
  std::string error = failure_;
  if (error.empty() && !image) error = "no picture";
  if (error.empty()) {
    const std::string dir = folder();
    // counter_ grows before the write and survives reset(), so a file name is never reused within
    // a run, even after a failed write.
    const std::string path = files::join(dir, "IMG_" + std::to_string(++counter_) + ".jpg");
    if (!files::makeDirs(dir)) {
      error = "the album folder cannot be made";
    } else if (auto written = files::writeAtomic(path, image->encodeJPEG(1.0)); !written.ok()) {
      error = "the picture cannot be written";
    } else {
      saved_.push_back(path);
    }
  }
  // Posting even an immediate answer keeps `done` from ever running within writeImage.
  after(0, [done = std::move(done), error] {
    if (done) done(error);
  });
}

void PhotoAlbum::reset() {
  failure_.clear();
  saved_.clear();
}

}  // namespace pf
