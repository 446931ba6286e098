// pf::AudioRecorder: records the microphone into an AAC file in an MPEG-4 container (".m4a").
// This machine has no microphone: the input is a source the harness or the demo sets (a tone,
// silence, or the sound of a file), read at the recording's sample rate. Samples follow the
// platform clock: a recording that ran for 3 seconds of (manual) clock time holds 3 seconds of
// sound, taken whenever the recorder is asked for its time or meters and at the stop.
//
// Main thread only. The finish report comes on a later turn of the main run loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {

class AudioRecorder;

class AudioRecorderDelegate {
 public:
  virtual ~AudioRecorderDelegate() = default;
  virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) {
    (void)recorder;
    (void)successfully;
  }
  virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder& recorder, const std::string& error) {
    (void)recorder;
    (void)error;
  }
};

// What the "microphone" hears.
struct AudioInput {
  enum class Kind { Silence, Tone, File };
  Kind kind = Kind::Silence;
  double frequency = 440;  // Tone: Hz
  double amplitude = 0.5;  // Tone: 0..1 of full scale
  std::string path;        // File: any sound file the decoder reads; it loops

  static AudioInput silence() { return {}; }
  static AudioInput tone(double hz = 440, double amplitude = 0.5) { return {Kind::Tone, hz, amplitude, {}}; }
  static AudioInput file(std::string path) { return {Kind::File, 0, 0, std::move(path)}; }
  // "silence", "tone", "tone:<hz>" or "file:<path>"; silence for anything else.
  static AudioInput parse(const std::string& text);
};

struct AudioRecorderSettings {
  int sampleRate = 8000;
  int channels = 1;
  // The encoder's target; AAC spends less on plain sounds (a tone or silence).
  int bitRate = kDefaultBitRate;
  static constexpr int kDefaultBitRate = 32000;
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // The input every recorder made from now on hears; by default the environment's
  // KALIMORA_MICROPHONE (AudioInput::parse), else silence.
  static void setInput(const AudioInput& input);
  static AudioInput input();
  // For tests: the next recordings fail to encode with this text while it is not empty.
  static void setEncodeFailure(std::string error);

  // Null, with *error set, when the settings cannot be encoded (not AAC-compatible).
  static std::shared_ptr<AudioRecorder> create(std::string path, const AudioRecorderSettings& settings,
                                               std::string* error = nullptr);
  ~AudioRecorder();

  void setDelegate(std::weak_ptr<AudioRecorderDelegate> d) { delegate_ = std::move(d); }
  const std::string& path() const { return path_; }

  // Opens the file; false (nothing written) when it cannot be created.
  bool prepareToRecord();
  // Starts (or resumes) taking samples; prepares first when needed.
  bool record();
  void pause();
  // Ends the file; the delegate hears of it on a later run-loop turn. Safe to repeat.
  void stop();
  bool isRecording() const { return recording_; }
  // Seconds recorded so far (the samples taken up to now).
  double currentTime();

  void setMeteringEnabled(bool on) { metering_ = on; }
  bool isMeteringEnabled() const { return metering_; }
  // Takes the samples up to now and measures them; the powers below read the last update.
  void updateMeters();
  // Decibels of full scale: 0 loudest, -160 for silence (and without metering).
  float averagePowerForChannel(int channel) const;
  float peakPowerForChannel(int channel) const;

 protected:
  AudioRecorder(std::string path, const AudioRecorderSettings& settings);

 private:
  struct Encoder;
  struct Source;
  void pump();
  void fail(const std::string& error);
  void finish(bool ok);

  std::string path_;
  AudioRecorderSettings settings_;
  std::weak_ptr<AudioRecorderDelegate> delegate_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<Source> source_;
  bool recording_ = false;
  bool prepared_ = false;
  bool ended_ = false;
  bool metering_ = false;
  double resumedAt_ = 0;        // monotonic time of the last record()
  long long samplesBefore_ = 0;  // samples taken before the last record()
  long long samples_ = 0;        // samples taken in all
  float average_ = -160, peak_ = -160;
};

// Decodes a sound file to mono float samples at `sampleRate`; false, with *error, for a file
// that holds no decodable sound.
bool decodeAudioFile(const std::string& path, int sampleRate, std::vector<float>* samples, std::string* error);

}  // namespace pf
