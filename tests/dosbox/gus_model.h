#pragma once
// A reference model of a GUS mixing at a fixed output rate, fed with the port writes a program
// makes to the card. It plays 8-bit samples from its own 1 MiB of card memory (filled through the
// DRAM ports, as the writes fill it), with the card's voice, loop and volume-ramp rules, in one of
// two forms:
//   kDosBox: how DOSBox 0.74 mixes its GUS at 44.1 kHz. Each voice's step per output frame is
//            (FC >> 1) / 512 * base / 44100 samples, rounded down to 1/2048 of a sample, with
//            base = 1000000 / (1.619695497 * voices) rounded down (30869 Hz at 20 voices); ramps
//            are rounded down the same way to 1/1024 of a volume step; register writes take
//            effect only at whole 1 ms mixer ticks; the volume curve is exponential (0.0235 dB a
//            step, 96 dB over the 4096 steps); a voice whose wave and ramp are both stopped is
//            silent.
//   kCard:   the card as documented: exact steps at 617400 / voices frames a second, writes
//            taking effect when they are made, the piecewise-linear volume curve
//            (256 + m) / 2^(24 - e).
// Both pan by the equal-power law.
// Both take the nearest sample when a voice moves by a whole sample or more per output frame and
// interpolate linearly otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gus_model {

enum class Form { kDosBox, kCard };

constexpr int kOutputRate = 44100;

class GusModel {
 public:
  explicit GusModel(Form form);

  // One write to a card port (the offset from the card's base port, as in a port trace).
  void Write8(uint16_t offset, uint8_t value);
  void Write16(uint16_t offset, uint16_t value);

  // Mixes `frames` more output frames (stereo, 16-bit) onto `out`.
  void Mix(size_t frames, std::vector<int16_t>& out);

 private:
  struct Voice {
    double position = 0, start = 0, end = 0;  // in samples
    uint16_t frequency = 0;
    uint8_t control = 3, ramp_control = 3, ramp_rate = 0, pan = 7;
    double volume = 0;  // in volume steps, 0 .. 4096
    double ramp_low = 0, ramp_high = 0;
    double step = 0, ramp_step = 0;  // per output frame
  };

  void Execute();
  void UpdateSteps(Voice& v) const;
  double Gain(double steps) const;
  double SampleAt(const Voice& v) const;
  void Advance(Voice& v) const;
  static void SetHighWord(double& address, uint16_t word);
  static void SetLowWord(double& address, uint16_t word);

  Form form_;
  std::array<Voice, 32> voices_{};
  std::vector<int8_t> memory_;
  uint8_t voice_select_ = 0, register_select_ = 0;
  uint16_t data_ = 0;
  uint32_t dram_address_ = 0;
  int active_voices_ = 14;
};

// Renders a port trace as modtrace --with-load prints it ("I out W OFF VAL" lines; interrupt 0
// is the card's reset and the upload, interrupt i comes at i * 1193 / 1193182 s, the player's
// timer) into stereo frames at kOutputRate, `seconds` long. In the DOSBox form the writes of an
// interrupt are heard from the next whole millisecond of DOSBox's clock; `tick_phase_ms` (0 to 1)
// is where those milliseconds fall against the player's timer, which a trace does not tell.
std::vector<int16_t> RenderTrace(const char* trace_path, Form form, double seconds,
                                 double tick_phase_ms = 0);

}  // namespace gus_model
