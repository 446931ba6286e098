#include "camera/OpenAlPlayer.h"

#include "platform/core/app_home.h"
#include "platform/media/audio_session.h"
#include "platform/media/sound_output.h"

std::shared_ptr<OpenAlPlayer> OpenAlPlayer::init() {
  auto p = std::shared_ptr<OpenAlPlayer>(new OpenAlPlayer());
  p->output_ = pf::SoundOutput::open();
  pf::CafAudio caf;
  std::string error;
  const std::string path = pf::AppHome::pathForResource("timer", "caf");
  if (path.empty() || !pf::readCafFile(path, &caf, &error)) return p;
  // The bytes are taken as the tick is made, whatever the file says of itself; a partial last
  // frame is left out.
  caf.data.resize(caf.data.size() - caf.data.size() % (2 * kChannels));
  p->output_->setBuffer(std::move(caf.data), kChannels, kRate);
  return p;
}

OpenAlPlayer::~OpenAlPlayer() {
  if (output_) output_->close();
}

void OpenAlPlayer::playSound() {
  if (!output_) return;
  output_->play();
  isPlaying_ = true;
}

void OpenAlPlayer::cleanUpOpenAL() {
  if (output_) {
    output_->stop();
    output_->close();
    output_.reset();
  }
  pf::AudioSession::shared().setActive(false);
}
