#pragma once
// Sample-rate conversion of 16-bit stereo frames with a Kaiser-windowed sinc polyphase filter.
// The input rate is a fraction (the card runs at 617400 / voices Hz), so the output keeps exact
// time: output frame j lies at input time j * in / out, and a stream of n input frames gives
// ceil(n * out / in) output frames.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

class Resampler {
 public:
  // Input rate in_num / in_den Hz to out_rate Hz.
  Resampler(uint64_t in_num, uint64_t in_den, uint32_t out_rate);

  // Appends to `out` every output frame that the input so far determines.
  void Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out);
  // Ends the stream: appends the remaining frames up to the time of the end of the input.
  void Finish(std::vector<int16_t>& out);
  // Changes the input rate from the next input frame on; history and time position are kept.
  void SetInputRate(uint64_t in_num, uint64_t in_den);
  // Takes the input as running `factor` times its nominal rate from the next output frame on (a
  // factor above 1 uses up the input faster), within 1 / kMaxRateFactor .. kMaxRateFactor: for an
  // output whose clock differs slightly from the input's. Cheap enough to call for every block;
  // from the first call on, output times are kept to 2^-32 of an input frame instead of exactly.
  static constexpr double kMaxRateFactor = 1.02;
  void SetRateFactor(double factor);
  double rate_factor() const { return rate_factor_; }

  uint32_t taps() const { return taps_; }
  uint32_t phases() const { return phases_; }
  // Largest total of absolute coefficients of one phase (1.0 = unity): below 4.0 no sum of the
  // products of its taps can overflow 32 bits, whatever the input.
  double MaxGain() const;

  // Whether this processor has the vector form of the filter loop, and (for tests, which compare
  // the forms) whether resamplers may use it; they do by default.
  static bool HasVectorForm();
  static void AllowVectorForm(bool allowed);

 private:
  void Design();
  void RedesignKeepingPhase();
  void ChooseStep();
  // Output frames at positions before position_end whose inputs lie before available_end.
  void Produce(int64_t available_end, int64_t position_end, std::vector<int16_t>& out);

  uint64_t in_num_, in_den_;
  uint32_t out_rate_;
  uint64_t step_int_ = 0, step_frac_ = 0, step_den_ = 1;  // input frames per output frame
  uint32_t taps_ = 0, phases_ = 0;
  std::vector<int16_t> coefficients_;  // phases_ rows of taps_, Q14, each row sums to 1.0
  double designed_cutoff_ = 0;         // of the filter in coefficients_
  bool variable_ = false;              // SetRateFactor was called: steps of 2^-32
  double rate_factor_ = 1.0;

  // Input history, planar, starting at absolute input frame `base_`.
  std::vector<int16_t> left_, right_;
  int64_t base_ = 0;
  int64_t input_frames_ = 0;
  // Position of the next output frame: pos_int_ + pos_frac_ / step_den_ input frames.
  int64_t pos_int_ = 0;
  uint64_t pos_frac_ = 0;
};

}  // namespace machine
