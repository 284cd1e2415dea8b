#pragma once
// WAV files of 16-bit stereo PCM, and the card's output written to one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/sound/resampler.h"
#include "machine/output_file.h"

namespace machine {

// A file is written as machine/output_file.h says: a regular file appears under its name only
// when Finish succeeds (until then the data goes to NAME.part, removed again if the writer is
// dropped or Abandon is called); a FIFO, a device or "-" gets a streamed WAV straight away.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // `inputs`: files of the same run that must not be written over.
  bool Open(const std::string& path, uint32_t rate, const std::vector<std::string>& inputs = {});
  bool Write(const int16_t* stereo, size_t frames);
  // Everything written also goes to `tap` first, whether the file takes it or not.
  using Tap = void (*)(const int16_t* stereo, size_t frames);
  void SetTap(Tap tap) { tap_ = tap; }
  // The rate in the header, until Finish writes it (for writers that learn it late).
  void SetRate(uint32_t rate) { rate_ = rate; }
  bool Finish();
  void Abandon();

  uint32_t rate() const { return rate_; }
  uint64_t frames() const { return frames_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what);
  bool WriteHeader();

  OutputFile out_;
  std::FILE* file_ = nullptr;  // out_'s stream while open
  bool header_written_ = false;
  std::string error_;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
  Tap tap_ = nullptr;
};

// The card's frames to a WAV file: resampled to `rate` Hz (default 44100), or, with rate 0, at the
// card's own frame rate (617400 / voices, rounded down, taken from the first frames written;
// frames at another voice count are resampled to it).
class Gf1WavWriter {
 public:
  static constexpr uint32_t kDefaultRate = 44100;

  bool Open(const std::string& path, uint32_t rate = kDefaultRate,
            const std::vector<std::string>& inputs = {});
  // Frames as Gf1TakeFrames gives them, with the active voices they were rendered at.
  bool Write(const int16_t* stereo, size_t frames, uint32_t active_voices);
  bool Finish();
  void Abandon() { wav_.Abandon(); }
  void SetTap(WavWriter::Tap tap) { wav_.SetTap(tap); }
  // The file begins at output frame `frame` of the recording the same input would otherwise give
  // (a run shown from a later moment: the resampler still takes everything before it, so what
  // follows is the very same samples).
  void StartAtOutputFrame(uint64_t frame) { start_ = frame; }
  // And ends before output frame `frame` (a run shown up to a moment).
  void EndAtOutputFrame(uint64_t frame) { end_ = frame; }

  uint32_t rate() const { return wav_.rate(); }
  uint64_t frames() const { return wav_.frames(); }
  const std::string& error() const { return wav_.error(); }

 private:
  bool Drain();
  bool WriteOut(const int16_t* stereo, size_t frames);

  WavWriter wav_;
  bool own_rate_ = false;
  uint32_t own_voices_ = 0;  // own-rate mode: the voice count whose frames pass unchanged
  std::unique_ptr<Resampler> resampler_;
  std::vector<int16_t> pending_;
  uint64_t produced_ = 0;  // output frames made so far, kept or not
  uint64_t start_ = 0;     // the first output frame kept
  uint64_t end_ = ~uint64_t(0);  // the first output frame no longer kept
};

}  // namespace machine
