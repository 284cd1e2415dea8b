#include "machine/sound/wav_writer.h"

#include <algorithm>

#include <bit>
#include <cerrno>
#include <cstring>

#include "machine/gf1/gf1.h"

namespace machine {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);
constexpr uint32_t kStreamDataBytes = uint32_t(kMaxDataBytes);  // length not known

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

void Header(uint8_t* h, uint32_t rate, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, kHeaderBytes - 8 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 2);  // stereo
  Put32(h + 24, rate);
  Put32(h + 28, rate * kFrameBytes);
  Put16(h + 32, kFrameBytes);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() {
  Abandon();
}

bool WavWriter::Fail(const std::string& what) {
  if (error_.empty()) error_ = out_.name() + ": " + what;
  return false;
}

bool WavWriter::Open(const std::string& path, uint32_t rate,
                     const std::vector<std::string>& inputs) {
  Abandon();
  error_.clear();
  rate_ = rate;
  frames_ = 0;
  if (!out_.Open(path, inputs)) return Fail(out_.error());
  file_ = out_.stream();
  header_written_ = false;
  return true;
}

// Written with the first frames, when the rate is known. A stream cannot go back to it later: its
// header says "as long as it goes", as streamed WAV files do.
bool WavWriter::WriteHeader() {
  if (header_written_) return true;
  uint8_t header[kHeaderBytes];
  Header(header, rate_, out_.streaming() ? kStreamDataBytes : 0);
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes)
    return Fail(std::string("cannot write: ") + std::strerror(errno));
  header_written_ = true;
  return true;
}

bool WavWriter::Write(const int16_t* stereo, size_t frames) {
  if (tap_) tap_(stereo, frames);
  if (!file_) {
    if (error_.empty()) error_ = "WAV file not open";
    return false;
  }
  if ((frames_ + frames) * kFrameBytes > kMaxDataBytes) {
    if (error_.empty()) error_ = out_.name() + ": WAV file too long (over 4 GiB of data)";
    return false;
  }
  if (!WriteHeader()) return false;
  if (std::fwrite(stereo, kFrameBytes, frames, file_) != frames)
    return Fail(std::string("cannot write: ") + std::strerror(errno));
  frames_ += frames;
  return true;
}

bool WavWriter::Finish() {
  if (!file_) {
    if (error_.empty()) error_ = "WAV file not open";
    return false;
  }
  if (!WriteHeader()) return false;
  if (!out_.streaming()) {
    uint8_t header[kHeaderBytes];
    Header(header, rate_, static_cast<uint32_t>(frames_ * kFrameBytes));
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
      return Fail(std::string("cannot write: ") + std::strerror(errno));
    }
  }
  file_ = nullptr;
  if (!out_.Commit()) return Fail(out_.error());
  return true;
}

void WavWriter::Abandon() {
  file_ = nullptr;
  out_.Abandon();
}

bool Gf1WavWriter::Open(const std::string& path, uint32_t rate,
                        const std::vector<std::string>& inputs) {
  own_rate_ = rate == 0;
  own_voices_ = 0;
  resampler_.reset();
  pending_.clear();
  // Own rate: the header gets the real rate with the first frames.
  return wav_.Open(path, own_rate_ ? Gf1FrameRateFor(kGf1MinActiveVoices) : rate, inputs);
}

bool Gf1WavWriter::Write(const int16_t* stereo, size_t frames, uint32_t active_voices) {
  if (frames == 0) return true;
  if (own_rate_ && own_voices_ == 0) {
    own_voices_ = active_voices;
    wav_.SetRate(Gf1FrameRateFor(active_voices));
  }
  if (own_rate_ && active_voices == own_voices_) {
    if (resampler_) {  // back at the file's own rate: let the resampler's tail out first
      resampler_->Finish(pending_);
      resampler_.reset();
      if (!Drain()) return false;
    }
    return WriteOut(stereo, frames);
  }
  if (!resampler_) {
    resampler_ = std::make_unique<Resampler>(kGf1VoiceClock, active_voices, wav_.rate());
  } else {
    resampler_->SetInputRate(kGf1VoiceClock, active_voices);
  }
  resampler_->Push(stereo, frames, pending_);
  return Drain();
}

bool Gf1WavWriter::Drain() {
  const bool ok = WriteOut(pending_.data(), pending_.size() / 2);
  pending_.clear();
  return ok;
}

bool Gf1WavWriter::WriteOut(const int16_t* stereo, size_t frames) {
  const uint64_t before_start = start_ > produced_ ? start_ - produced_ : 0;
  const size_t skip = size_t(std::min<uint64_t>(before_start, frames));
  const uint64_t before_end = end_ > produced_ ? end_ - produced_ : 0;
  const size_t keep_to = size_t(std::min<uint64_t>(before_end, frames));
  produced_ += frames;
  return keep_to <= skip || wav_.Write(stereo + skip * 2, keep_to - skip);
}

bool Gf1WavWriter::Finish() {
  if (resampler_) {
    resampler_->Finish(pending_);
    resampler_.reset();
    if (!Drain()) return false;
  }
  return wav_.Finish();
}

}  // namespace machine
