// pf::PhotoAlbum: the device's photo album. A saved picture becomes a JPEG file in the app
// home's "album" folder; the answer (success or an error text) comes on a later turn of the main
// run loop, as the phone's album write did. The harness can make the next writes fail.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Image;

class PhotoAlbum {
 public:
  static PhotoAlbum& shared();

  // The folder the pictures go to: <app home>/album.
  static std::string folder();

  // Writes the picture; `done` hears the error text, empty on success, on a later run-loop turn.
  void writeImage(const std::shared_ptr<const Image>& image, std::function<void(const std::string& error)> done);

  // For tests and the demo: writes fail with this text while it is not empty.
  void setFailure(std::string error) { failure_ = std::move(error); }
  // The files written so far in this run, oldest first.
  const std::vector<std::string>& savedFiles() const { return saved_; }
  // For tests: no failure, nothing recorded.
  void reset();

 private:
  PhotoAlbum() = default;
  std::string failure_;
  std::vector<std::string> saved_;
  unsigned counter_ = 0;
};

}  // namespace pf
