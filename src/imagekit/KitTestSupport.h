// Helpers shared by the image kit's tests: a throw-away resource bundle and a log catcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "imagekit/KitResources.h"
#include "platform/core/app_home.h"
#include "platform/core/log.h"

namespace imagekit_test {

// A resource folder of its own for one test, with an empty kit bundle in it; the previous
// resource folder comes back when it goes.
class TempBundle {
 public:
  TempBundle() : previous_(pf::AppHome::resources()) {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("imagekit-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / kKitBundleName);
    pf::AppHome::setResources(root_.string());
  }
  ~TempBundle() {
    pf::AppHome::setResources(previous_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempBundle(const TempBundle&) = delete;
  TempBundle& operator=(const TempBundle&) = delete;

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(root_ / kKitBundleName / name, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path root_;
  std::string previous_;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() : state_(std::make_shared<State>()) {
    auto state = state_;
    pf::log::setSink([state](const std::string& line) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->lines.push_back(line);
    });
  }
  ~LogCapture() { pf::log::setSink(nullptr); }
  bool contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& l : state_->lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<State> state_;
};

inline std::string curveBytes(const std::uint8_t (&tables)[4][256]) {
  return std::string(reinterpret_cast<const char*>(&tables[0][0]), 1024);
}

}  // namespace imagekit_test
