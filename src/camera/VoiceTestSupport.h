// Test support for the voice screens: real clips recorded from a tone on the platform clock.
#pragma once

#include <string>

#include "common/FileOperation.h"
#include "platform/core/run_loop.h"
#include "platform/media/audio_recorder.h"

namespace voicetest {

// Records `seconds` of a tone into `path` (advancing the manual clock) and returns the path.
inline std::string recordClip(const std::string& path, double seconds) {
  const auto before = pf::AudioRecorder::input();
  pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
  auto recorder = pf::AudioRecorder::create(path, {});
  if (recorder && recorder->record()) {
    pf::RunLoop::main().runFor(seconds);
    recorder->stop();
  }
  pf::AudioRecorder::setInput(before);
  return path;
}

// The same into the clip cache under `clipId`.
inline std::string cacheClip(const std::string& clipId, double seconds) {
  FileOperation::creatFolderForImage();
  return recordClip(FileOperation::getImagePath_folderType(clipId, FolderTypeAudio), seconds);
}

}  // namespace voicetest
