#include "machine/gf1/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace machine {
namespace {

constexpr uint32_t kBaseTaps = 48;  // filter length in input frames when not downsampling
constexpr uint32_t kTapAlign = 16;  // filter lengths are multiples of this
constexpr uint32_t kLanes = 4;      // 32-bit partial sums of the dot product
constexpr uint32_t kMaxTaps = 1024;
constexpr uint64_t kMaxPhases = 16384;  // finer ratios use the nearest of this many phases
constexpr double kCutoff = 0.45;        // of the lower of the two rates
constexpr double kKaiserBeta = 8.0;     // about 80 dB stopband
constexpr int64_t kCompactFrames = 8192;
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Both channels' filter sums for one output frame. Tap t adds into partial sum (t / 2) % 4 in
// 32 bits (the order of the SSE2 multiply-add); Design keeps each partial sum's absolute
// coefficient total below 2.0, so no input can overflow it.
void StereoDot(const int16_t* c, const int16_t* left, const int16_t* right, uint32_t taps,
               int64_t& sum_left, int64_t& sum_right) {
#if defined(__SSE2__)
  __m128i al = _mm_setzero_si128();
  __m128i ar = _mm_setzero_si128();
  for (uint32_t i = 0; i < taps; i += 8) {
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    al = _mm_add_epi32(
        al, _mm_madd_epi16(cv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i))));
    ar = _mm_add_epi32(
        ar, _mm_madd_epi16(cv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i))));
  }
  alignas(16) int32_t l[kLanes], r[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), al);
  _mm_store_si128(reinterpret_cast<__m128i*>(r), ar);
  sum_left = int64_t{l[0]} + l[1] + l[2] + l[3];
  sum_right = int64_t{r[0]} + r[1] + r[2] + r[3];
#else
  int64_t sl = 0, sr = 0;
  for (uint32_t i = 0; i < taps; ++i) {
    sl += c[i] * left[i];
    sr += c[i] * right[i];
  }
  sum_left = sl;
  sum_right = sr;
#endif
}

int16_t ToSample(int64_t acc) {
  return static_cast<int16_t>(std::clamp<int64_t>((acc + (1 << 14)) >> 15, INT16_MIN, INT16_MAX));
}

}  // namespace

Resampler::Resampler(uint64_t in_num, uint64_t in_den, uint32_t out_rate)
    : in_num_(in_num), in_den_(in_den), out_rate_(out_rate) {
  Design();
}

void Resampler::SetInputRate(uint64_t in_num, uint64_t in_den) {
  if (in_num * in_den_ == in_den * in_num_) return;
  const uint64_t old_den = step_den_;
  const double fraction = static_cast<double>(pos_frac_) / static_cast<double>(old_den);
  in_num_ = in_num;
  in_den_ = in_den;
  Design();
  pos_frac_ =
      std::min(step_den_ - 1, static_cast<uint64_t>(fraction * static_cast<double>(step_den_)));
}

void Resampler::Design() {
  const uint64_t q_full = in_den_ * out_rate_;
  const uint64_t g = std::gcd(in_num_, q_full);
  const uint64_t p = in_num_ / g;
  const uint64_t q = q_full / g;
  step_int_ = p / q;
  step_frac_ = p % q;
  step_den_ = q;

  const double ratio = std::min(1.0, static_cast<double>(q) / static_cast<double>(p));
  uint32_t taps = static_cast<uint32_t>(std::ceil(kBaseTaps / ratio));
  taps = std::min(kMaxTaps, (taps + kTapAlign - 1) / kTapAlign * kTapAlign);
  taps_ = taps;
  phases_ = static_cast<uint32_t>(std::min(q, kMaxPhases));

  const double fc = kCutoff * ratio;  // cycles per input frame
  const double half = taps / 2.0;
  const double i0_beta = BesselI0(kKaiserBeta);
  coefficients_.assign(static_cast<size_t>(phases_) * taps_, 0);
  std::vector<double> h(taps_);
  for (uint32_t k = 0; k < phases_; ++k) {
    const double phi = static_cast<double>(k) / phases_;
    double sum = 0;
    for (uint32_t t = 0; t < taps_; ++t) {
      const double d = phi + half - 1.0 - t;  // distance from the output point to input tap t
      const double x = d / half;
      const double window =
          std::abs(x) < 1.0 ? BesselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / i0_beta : 0.0;
      const double y = 2.0 * fc * d;
      const double sinc = std::abs(y) < 1e-12 ? 1.0 : std::sin(kPi * y) / (kPi * y);
      h[t] = 2.0 * fc * sinc * window;
      sum += h[t];
    }
    // Quantize so the row sums to exactly 1.0 (unity gain at DC).
    int16_t* row = &coefficients_[static_cast<size_t>(k) * taps_];
    int32_t total = 0;
    uint32_t largest = 0;
    for (uint32_t t = 0; t < taps_; ++t) {
      row[t] = static_cast<int16_t>(std::lround(h[t] / sum * 32768.0));
      total += row[t];
      if (std::abs(h[t]) > std::abs(h[largest])) largest = t;
    }
    row[largest] = static_cast<int16_t>(row[largest] + (32768 - total));
  }
}

double Resampler::MaxPartialGain() const {
  int64_t worst = 0;
  for (uint32_t k = 0; k < phases_; ++k) {
    int64_t lane[kLanes] = {};
    for (uint32_t t = 0; t < taps_; ++t) {
      lane[(t / 2) % kLanes] +=
          std::abs(int32_t{coefficients_[static_cast<size_t>(k) * taps_ + t]});
    }
    worst = std::max({worst, lane[0], lane[1], lane[2], lane[3]});
  }
  return static_cast<double>(worst) / 32768.0;
}

void Resampler::Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
  const size_t at = left_.size();
  left_.resize(at + frames);
  right_.resize(at + frames);
  for (size_t i = 0; i < frames; ++i) {
    left_[at + i] = stereo[2 * i];
    right_[at + i] = stereo[2 * i + 1];
  }
  input_frames_ += static_cast<int64_t>(frames);
  Produce(input_frames_, INT64_MAX, out);
}

void Resampler::Finish(std::vector<int16_t>& out) {
  const int64_t end = input_frames_;
  left_.resize(left_.size() + taps_, 0);
  right_.resize(right_.size() + taps_, 0);
  input_frames_ += taps_;
  Produce(input_frames_, end, out);
  input_frames_ = end;
}

void Resampler::Produce(int64_t available_end, int64_t position_end, std::vector<int16_t>& out) {
  const int64_t half = taps_ / 2;
  const bool exact_phases = phases_ == step_den_;
  // About as many frames as the new input gives, so pushing seldom reallocates.
  const int64_t span = std::max<int64_t>(0, available_end - pos_int_);
  out.reserve(out.size() + 2 * static_cast<size_t>(static_cast<uint64_t>(span) * step_den_ /
                                                       (step_int_ * step_den_ + step_frac_) +
                                                   2));
  while (pos_int_ < position_end) {
    const int64_t first = pos_int_ - half + 1;  // first input frame under the filter
    if (first + taps_ > available_end) break;
    if (first < base_) {
      const size_t missing = static_cast<size_t>(base_ - first);
      left_.insert(left_.begin(), missing, 0);
      right_.insert(right_.begin(), missing, 0);
      base_ = first;
    }
    const uint64_t phase = exact_phases ? pos_frac_ : pos_frac_ * phases_ / step_den_;
    const int16_t* c = &coefficients_[static_cast<size_t>(phase) * taps_];
    const size_t at = static_cast<size_t>(first - base_);
    int64_t l, r;
    StereoDot(c, &left_[at], &right_[at], taps_, l, r);
    out.push_back(ToSample(l));
    out.push_back(ToSample(r));
    pos_int_ += static_cast<int64_t>(step_int_);
    pos_frac_ += step_frac_;
    if (pos_frac_ >= step_den_) {
      pos_frac_ -= step_den_;
      ++pos_int_;
    }
  }
  const int64_t keep_from = pos_int_ - half + 1;
  if (keep_from - base_ > kCompactFrames) {
    const size_t drop = static_cast<size_t>(keep_from - base_);
    left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(drop));
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ = keep_from;
  }
}

}  // namespace machine
