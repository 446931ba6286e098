/*
 * Records a simulated input to an AAC file in an MPEG-4 container. Samples come from a Source
 * (silence, a sine tone or a looped decoded file) and are produced only when the recorder is
 * queried, paused or stopped: pump makes as many as the monotonic clock says are due since record.
 * Encoder buffers them and encodes whole frames. The order is create (opens the encoder),
 * prepareToRecord (creates the file and the Source), record, then stop (flushes and closes the
 * file). Results and errors reach the delegate from a zero-delay run-loop callback. The chosen
 * input and a forced encode failure are process-wide and shared by all recorders.
 */
#include "platform/media/audio_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace pf {

namespace {

// set tells an explicit setInput apart from falling back to the environment.
struct InputSetting {
  bool set = false;
  AudioInput input;
  std::string encodeFailure;
};

InputSetting& inputSetting() {
  static InputSetting s;
  return s;
}

// Converts an amplitude to decibels with a floor of -160: 0.5 gives about -6.02, and 0, negatives
// or NaN give -160.
float decibels(double level) {
  if (!(level > 0)) return -160.0f;
  return static_cast<float>(std::max(-160.0, 20.0 * std::log10(level)));
}

}  // namespace

AudioInput AudioInput::parse(const std::string& text) {
  if (text == "tone") return tone();
  if (text.rfind("tone:", 0) == 0) {
    const double hz = std::atof(text.c_str() + 5);
    // A missing, unparsable or non-positive frequency after "tone:" gives 440 Hz.
    return tone(hz > 0 ? hz : 440);
  }
  if (text.rfind("file:", 0) == 0) return file(text.substr(5));
  // Any other text, including an empty one, means silence.
  return silence();
}

void AudioRecorder::setInput(const AudioInput& input) {
  inputSetting().set = true;
  inputSetting().input = input;
}

AudioInput AudioRecorder::input() {
  if (inputSetting().set) return inputSetting().input;
  // With nothing set, the environment variable is read on every call.
  const char* env = std::getenv("KALIMORA_MICROPHONE");
  return env ? AudioInput::parse(env) : AudioInput::silence();
}

void AudioRecorder::setEncodeFailure(std::string error) { inputSetting().encodeFailure = std::move(error); }

// The input as a stream of samples at the recording's rate.
struct AudioRecorder::Source {
  AudioInput input;
  int rate;
  long long index = 0;
  std::vector<float> file;

  // A file is decoded up front at the recording's rate. If decoding fails the buffer stays empty,
  // and the file reads as silence.
  Source(AudioInput in, int r) : input(std::move(in)), rate(r) {
    if (input.kind == AudioInput::Kind::File) {
      std::string error;
      if (!decodeAudioFile(input.path, rate, &file, &error)) file.clear();
    }
  }
  void read(float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++index) {
      switch (input.kind) {
        case AudioInput::Kind::Silence:
          out[i] = 0;
          break;
        case AudioInput::Kind::Tone:
          // index counts samples since the Source was made, so the tone's phase carries on across
          // a pause: at 440 Hz and 16000 Hz a cycle takes about 36.4 samples.
          out[i] = static_cast<float>(input.amplitude *
                                      std::sin(2 * M_PI * input.frequency * static_cast<double>(index) / rate));
          break;
        case AudioInput::Kind::File:
          // The decoded file repeats from its start once it runs out.
          out[i] = file.empty() ? 0.0f : file[static_cast<std::size_t>(index) % file.size()];
          break;
      }
    }
  }
};

// AAC in an MPEG-4 container, fed in whole encoder frames.
struct AudioRecorder::Encoder {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<float> pending;
  long long pts = 0;
  bool headerWritten = false;

  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }

  std::string open(const std::string& path, const AudioRecorderSettings& s) {
    if (std::string unavailable; !media::loadFfmpeg(&unavailable)) return unavailable;
    media_internal::quietLibraries();
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return "no AAC encoder";
    codec = avcodec_alloc_context3(aac);
    if (!codec) return "no memory";
    // Planar float: sendFrame copies the same mono samples into each channel's plane.
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = s.sampleRate;
    av_channel_layout_default(&codec->ch_layout, s.channels);
    codec->bit_rate = s.bitRate;
    codec->time_base = AVRational{1, s.sampleRate};
    // The muxer named "ipod" writes the MPEG-4 audio container.
    if (avformat_alloc_output_context2(&fmt, nullptr, "ipod", path.c_str()) < 0 || !fmt) return "no MPEG-4 muxer";
    // This flag must be set before avcodec_open2 so the encoder produces the extradata the
    // container header needs.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, aac, nullptr) < 0) return "the settings cannot be encoded";
    stream = avformat_new_stream(fmt, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) return "no stream";
    stream->time_base = codec->time_base;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet) return "no memory";
    // An empty message means success, and callers test for emptiness.
    return {};
  }

  std::string start(const std::string& path) {
    // open only sets up contexts. The file itself is created here, in prepareToRecord, so create
    // alone writes nothing to disk.
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "the file cannot be created";
    if (avformat_write_header(fmt, nullptr) < 0) return "the header cannot be written";
    headerWritten = true;
    return {};
  }

  bool writePackets() {
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants more input and EOF means it is fully flushed; either way
      // there is nothing more to write now.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may change the stream's time base when the header is written, so packets are
      // rescaled from the codec's.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int w = av_interleaved_write_frame(fmt, packet);
      av_packet_unref(packet);
      if (w < 0) return false;
    }
  }

  bool sendFrame(const float* data, int n) {
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
      return false;
    for (int ch = 0; ch < codec->ch_layout.nb_channels; ++ch)
      std::copy(data, data + n, reinterpret_cast<float*>(frame->data[ch]));
    frame->pts = pts;
    // With a time base of 1/sampleRate, pts is simply the number of samples sent so far.
    pts += n;
    if (avcodec_send_frame(codec, frame) < 0) return false;
    return writePackets();
  }

  bool add(const float* data, std::size_t n) {
    pending.insert(pending.end(), data, data + n);
    // A frame size of 0 means the encoder takes any size; 1024 is used then.
    const std::size_t size = static_cast<std::size_t>(codec->frame_size > 0 ? codec->frame_size : 1024);
    std::size_t at = 0;
    // With 1024-sample frames and 2500 pending, two frames are sent and 452 samples wait for the
    // next call.
    for (; pending.size() - at >= size; at += size)
      if (!sendFrame(pending.data() + at, static_cast<int>(size))) return false;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

  bool finish() {
    // A last, shorter frame is allowed at the end.
    if (!pending.empty() && !sendFrame(pending.data(), static_cast<int>(pending.size()))) return false;
    pending.clear();
    // A null frame flushes the encoder, and its last packets are written before the trailer.
    if (avcodec_send_frame(codec, nullptr) < 0 || !writePackets()) return false;
    const bool ok = av_write_trailer(fmt) >= 0;
    avio_closep(&fmt->pb);
    return ok;
  }
};

std::shared_ptr<AudioRecorder> AudioRecorder::create(std::string path, const AudioRecorderSettings& settings,
                                                     std::string* error) {
  // Only reachable through create; fail and finish need a shared owner for shared_from_this.
  auto recorder = std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(path), settings));
  recorder->encoder_ = std::make_unique<Encoder>();
  const std::string why = recorder->encoder_->open(recorder->path_, settings);
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return recorder;
}

AudioRecorder::AudioRecorder(std::string path, const AudioRecorderSettings& settings)
    : path_(std::move(path)), settings_(settings) {}

AudioRecorder::~AudioRecorder() = default;

bool AudioRecorder::prepareToRecord() {
  if (prepared_) return true;
  if (ended_ || !encoder_) return false;
  // Makes the parent directory; the slash > 0 test skips a path directly under the root.
  if (const auto slash = path_.rfind('/'); slash != std::string::npos && slash > 0) files::makeDirs(path_.substr(0, slash));
  if (!encoder_->start(path_).empty()) return false;
  source_ = std::make_unique<Source>(input(), settings_.sampleRate);
  prepared_ = true;
  return true;
}

bool AudioRecorder::record() {
  if (recording_) return true;
  if (!prepareToRecord()) return false;
  recording_ = true;
  resumedAt_ = monotonicNow();
  // Marks the count at the start of this run, so pump adds the time since resumedAt_ to it.
  samplesBefore_ = samples_;
  return true;
}

void AudioRecorder::pump() {
  if (!recording_) return;
  const double elapsed = std::max(0.0, monotonicNow() - resumedAt_);
  // At 16000 Hz, 8000 samples before and 0.25 s elapsed give 12000 due. The 1e-6 keeps a product
  // just under a whole number from losing a sample.
  const long long due = samplesBefore_ + static_cast<long long>(std::floor(elapsed * settings_.sampleRate + 1e-6));
  // No time has passed since the last pump, so there is nothing to add.
  if (due <= samples_) return;
  std::vector<float> chunk(static_cast<std::size_t>(due - samples_));
  source_->read(chunk.data(), chunk.size());
  samples_ = due;
  if (metering_) {
    // The level of the last 0.1 s, as a meter that follows the sound.
    const std::size_t window = std::min(chunk.size(), static_cast<std::size_t>(settings_.sampleRate / 10));
    double sum = 0, top = 0;
    for (std::size_t i = chunk.size() - window; i < chunk.size(); ++i) {
      sum += static_cast<double>(chunk[i]) * chunk[i];
      top = std::max(top, static_cast<double>(std::fabs(chunk[i])));
    }
    // The average is the root mean square of the window.
    average_ = decibels(window ? std::sqrt(sum / static_cast<double>(window)) : 0);
    peak_ = decibels(top);
  }
  // A forced failure is checked after the samples are made, so time and meters still advance
  // first.
  if (!inputSetting().encodeFailure.empty()) return fail(inputSetting().encodeFailure);
  if (!encoder_->add(chunk.data(), chunk.size())) fail("the sound cannot be encoded");
}

void AudioRecorder::fail(const std::string& error) {
  recording_ = false;
  ended_ = true;
  auto self = shared_from_this();
  // The delegate is called from a later run-loop turn, not inside pump's caller; the captured self
  // keeps the recorder alive until then.
  after(0, [self, error] {
    if (auto d = self->delegate_.lock()) d->audioRecorderEncodeErrorDidOccur(*self, error);
  });
}

double AudioRecorder::currentTime() {
  pump();
  // A paused or stopped recorder reports 0, not the recorded length.
  return recording_ ? static_cast<double>(samples_) / settings_.sampleRate : 0.0;
}

void AudioRecorder::updateMeters() {
  pump();
  // With metering off, both meters read -160 after each update.
  if (!metering_) average_ = peak_ = -160;
}

float AudioRecorder::averagePowerForChannel(int channel) const {
  return metering_ && channel >= 0 && channel < settings_.channels ? average_ : -160.0f;
}

float AudioRecorder::peakPowerForChannel(int channel) const {
  return metering_ && channel >= 0 && channel < settings_.channels ? peak_ : -160.0f;
}

void AudioRecorder::pause() {
  pump();
  // Pumps first so the samples up to now are kept; a later record counts on from them.
  recording_ = false;
}

void AudioRecorder::stop() {
  if (ended_) return;
  pump();
  recording_ = false;
  ended_ = true;
  bool ok = false;
  // Only a prepared recorder has a file to finish; otherwise the delegate hears false.
  if (prepared_ && encoder_) ok = encoder_->finish();
  // The encoder goes away for good, and ended_ keeps prepareToRecord from starting again.
  encoder_.reset();
  finish(ok);
}

void AudioRecorder::finish(bool ok) {
  auto self = shared_from_this();
  after(0, [self, ok] {
    if (auto d = self->delegate_.lock()) d->audioRecorderDidFinishRecording(*self, ok);
  });
}

}  // namespace pf
