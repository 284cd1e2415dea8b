#include "tests/dosbox/gus_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace gus_model {

namespace {

constexpr uint16_t kVoiceSelectPort = 0x102, kRegisterSelectPort = 0x103, kDataLowPort = 0x104,
                   kDataHighPort = 0x105, kDramPort = 0x107;
constexpr uint8_t kStopped = 0x01, kStop = 0x02, kLoop = 0x08, kBidirectional = 0x10,
                  kDecreasing = 0x40, kRollover = 0x04;
constexpr double kTopVolume = 4096 - 1.0 / 1024;  // the highest volume a ramp reaches
constexpr double kCardClock = 617400;             // frames a second times active voices
constexpr double kPitHz = 1193182.0, kTimerDivisor = 1193;

// Attenuation in volume steps of the side away from a pan position (left uses [p], right [15 - p]):
// the equal-power law, round(-128 * log2((15 - p) / 15)), silent at the edge. DOSBox 0.74's capture
// has the same level on either side as this law gives (within 0.1 dB).
constexpr double kPan[16] = {0,   13,  26,  41,  57,  75,  94,  116,
                             141, 169, 203, 244, 297, 372, 500, 4096};

double RoundDown(double value, double unit) {
  return std::floor(value * unit) / unit;
}

}  // namespace

GusModel::GusModel(Form form) : form_(form), memory_(1 << 20, 0) {}

void GusModel::SetHighWord(double& address, uint16_t word) {
  const uint32_t bits = uint32_t(std::llround(address * 512)) & 0xFFFF;
  address = double((uint32_t(word & 0x1FFF) << 16) | bits) / 512;
}

void GusModel::SetLowWord(double& address, uint16_t word) {
  const uint32_t bits = uint32_t(std::llround(address * 512)) & ~0xFFFFu;
  address = double(bits | word) / 512;
}

void GusModel::UpdateSteps(Voice& v) const {
  const double card_rate =
      form_ == Form::kDosBox
          ? double(uint32_t(float(1000000) / (1.619695497 * float(active_voices_))))
          : kCardClock / active_voices_;
  const double step = (v.frequency >> 1) / 512.0 * card_rate / kOutputRate;
  const double ramp =
      (v.ramp_rate & 63) / double(1 << (3 * (v.ramp_rate >> 6))) * card_rate / kOutputRate;
  v.step = form_ == Form::kDosBox ? RoundDown(step, 2048) : step;
  v.ramp_step = form_ == Form::kDosBox ? RoundDown(ramp, 1024) : ramp;
}

void GusModel::Write8(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kVoiceSelectPort:
      voice_select_ = value & 31;
      break;
    case kRegisterSelectPort:
      register_select_ = value;
      data_ = 0;
      break;
    case kDataLowPort:
      data_ = uint16_t((data_ & 0xFF00) | value);
      break;
    case kDataHighPort:
      data_ = uint16_t((data_ & 0x00FF) | value << 8);
      Execute();
      break;
    case kDramPort:
      memory_[dram_address_ & 0xFFFFF] = int8_t(value);
      break;
    default:
      break;  // mix control, the delay reads' port: nothing that sounds
  }
}

void GusModel::Write16(uint16_t offset, uint16_t value) {
  if (offset != kDataLowPort) {
    Write8(offset, uint8_t(value));
    return;
  }
  data_ = value;
  Execute();
}

void GusModel::Execute() {
  Voice& v = voices_[voice_select_];
  const uint8_t high = uint8_t(data_ >> 8);
  switch (register_select_) {
    case 0x00:
      v.control = high & 0x7F;
      break;
    case 0x01:
      v.frequency = data_;
      UpdateSteps(v);
      break;
    case 0x02:
      SetHighWord(v.start, data_);
      break;
    case 0x03:
      SetLowWord(v.start, data_);
      break;
    case 0x04:
      SetHighWord(v.end, data_);
      break;
    case 0x05:
      SetLowWord(v.end, data_);
      break;
    case 0x06:
      v.ramp_rate = high;
      UpdateSteps(v);
      break;
    case 0x07:
      v.ramp_low = high << 4;
      break;
    case 0x08:
      v.ramp_high = high << 4;
      break;
    case 0x09:
      v.volume = data_ / 16.0;
      break;
    case 0x0A:
      SetHighWord(v.position, data_);
      break;
    case 0x0B:
      SetLowWord(v.position, data_);
      break;
    case 0x0C:
      v.pan = high & 15;
      break;
    case 0x0D:
      v.ramp_control = high & 0x7F;
      break;
    case 0x0E:
      active_voices_ = std::clamp((high & 63) + 1, 14, 32);
      for (Voice& each : voices_) UpdateSteps(each);
      break;
    case 0x43:
      dram_address_ = (dram_address_ & 0xF0000) | data_;
      break;
    case 0x44:
      dram_address_ = (dram_address_ & 0xFFFF) | uint32_t(high & 0x0F) << 16;
      break;
    default:
      break;
  }
}

double GusModel::Gain(double steps) const {
  const int index = int(std::floor(std::max(0.0, steps)));
  if (index <= 0) return 0;
  if (form_ == Form::kDosBox) return double(int16_t(8192 / std::pow(1.002709201, 4095 - index)));
  const int exponent = index >> 8, mantissa = index & 255;
  return 8192 * (256 + mantissa) / std::ldexp(1.0, 24 - exponent);
}

double GusModel::SampleAt(const Voice& v) const {
  const uint32_t at = uint32_t(v.position) & 0xFFFFF;
  const double first = memory_[at] * 256.0;
  if (v.step >= 1) return first;
  const double second = memory_[(at + 1) & 0xFFFFF] * 256.0;
  double fraction = v.position - std::floor(v.position);
  if (form_ == Form::kDosBox) fraction = RoundDown(fraction, 2048);
  return first + (second - first) * fraction;
}

void GusModel::Advance(Voice& v) const {
  if (!(v.control & (kStopped | kStop))) {
    double past;
    if (v.control & kDecreasing) {
      v.position -= v.step;
      past = v.start - v.position;
    } else {
      v.position += v.step;
      past = v.position - v.end;
    }
    if (past >= 0 && !(v.ramp_control & kRollover)) {
      if (v.control & kLoop) {
        if (v.control & kBidirectional) v.control ^= kDecreasing;
        v.position = v.control & kDecreasing ? v.end - past : v.start + past;
      } else {
        v.control |= kStopped;
        v.position = v.control & kDecreasing ? v.start : v.end;
      }
    }
  }
  if (!(v.ramp_control & (kStopped | kStop))) {
    double past;
    if (v.ramp_control & kDecreasing) {
      v.volume = std::max(0.0, v.volume - v.ramp_step);
      past = v.ramp_low - v.volume;
    } else {
      v.volume = std::min(kTopVolume, v.volume + v.ramp_step);
      past = v.volume - v.ramp_high;
    }
    if (past >= 0) {
      if (v.ramp_control & kLoop) {
        if (v.ramp_control & kBidirectional) v.ramp_control ^= kDecreasing;
        v.volume = v.ramp_control & kDecreasing ? v.ramp_high - past : v.ramp_low + past;
      } else {
        v.ramp_control |= kStopped;
        v.volume = v.ramp_control & kDecreasing ? v.ramp_low : v.ramp_high;
      }
      v.volume = std::clamp(v.volume, 0.0, kTopVolume);
    }
  }
}

void GusModel::Mix(size_t frames, std::vector<int16_t>& out) {
  for (size_t f = 0; f < frames; ++f) {
    double left = 0, right = 0;
    for (int i = 0; i < active_voices_; ++i) {
      Voice& v = voices_[size_t(i)];
      const bool silent = form_ == Form::kDosBox && (v.control & v.ramp_control & 3);
      if (!silent) {
        const double sample = SampleAt(v);
        const double left_steps = v.volume - kPan[v.pan];
        const double right_steps = v.volume - kPan[15 - v.pan];
        left += sample * Gain(left_steps);
        right += sample * Gain(right_steps);
      }
      Advance(v);
    }
    for (double side : {left, right})
      out.push_back(int16_t(std::clamp(std::floor(side / 8192), -32768.0, 32767.0)));
  }
}

std::vector<int16_t> RenderTrace(const char* trace_path, Form form, double seconds,
                                 double tick_phase_ms) {
  std::ifstream trace(trace_path);
  if (!trace) throw std::runtime_error(std::string(trace_path) + ": cannot read");
  GusModel card(form);
  std::vector<int16_t> out;
  const size_t total = size_t(seconds * kOutputRate);
  size_t mixed = 0;
  // The output frame from which the writes of interrupt i are heard.
  auto frame_of = [form, tick_phase_ms](long interrupt) {
    const double ms = interrupt * kTimerDivisor / kPitHz * 1000;
    if (form == Form::kDosBox) {
      const double tick = std::ceil(ms + tick_phase_ms) - tick_phase_ms;
      return size_t(std::floor(tick * kOutputRate / 1000));
    }
    return size_t(std::floor(ms * kOutputRate / 1000));
  };
  std::string line;
  while (std::getline(trace, line) && mixed < total) {
    long interrupt;
    char direction[4];
    int width;
    unsigned offset, value;
    if (std::sscanf(line.c_str(), "%ld %3s %d %x %x", &interrupt, direction, &width, &offset,
                    &value) != 5)
      throw std::runtime_error(std::string(trace_path) + ": not a port trace: " + line);
    if (std::strcmp(direction, "out") != 0) continue;
    const size_t due = std::min(total, frame_of(interrupt));
    if (due > mixed) {
      card.Mix(due - mixed, out);
      mixed = due;
    }
    if (width == 16)
      card.Write16(uint16_t(offset), uint16_t(value));
    else
      card.Write8(uint16_t(offset), uint8_t(value));
  }
  if (total > mixed) card.Mix(total - mixed, out);
  return out;
}

}  // namespace gus_model
