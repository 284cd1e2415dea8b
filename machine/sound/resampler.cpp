#include "machine/sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace machine {
namespace {

constexpr uint32_t kBaseTaps = 48;  // filter length in input frames when not downsampling
constexpr uint32_t kTapAlign = 16;  // filter lengths are multiples of this
constexpr uint32_t kMaxTaps = 1024;
constexpr uint64_t kMaxPhases = 16384;  // finer ratios use the nearest of this many phases
constexpr double kCutoff = 0.45;        // of the lower of the two rates
constexpr double kKaiserBeta = 8.0;     // about 80 dB stopband
constexpr int64_t kCompactFrames = 8192;
constexpr uint64_t kVariableStepDen = uint64_t{1} << 32;
// Coefficients in Q14: a phase's absolute total stays below 4.0 (about 2.1 for these filters), so
// every sum of products of 16-bit inputs fits in 32 bits.
constexpr int kCoefficientBits = 14;
constexpr int32_t kUnity = 1 << kCoefficientBits;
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

// The Kaiser window over |x| = 0..1, on a grid fine enough that straight lines between its points
// stay within 1e-7 of it (a coefficient's least step is 6e-5): the Bessel function for each of
// the many coefficients of a bank of phases would take a tenth of a second.
constexpr size_t kWindowPoints = 8192;

std::vector<double> KaiserWindow() {
  std::vector<double> window(kWindowPoints + 1);
  const double i0_beta = BesselI0(kKaiserBeta);
  for (size_t i = 0; i <= kWindowPoints; ++i) {
    const double x = double(i) / kWindowPoints;
    window[i] = BesselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / i0_beta;
  }
  return window;
}

double WindowAt(const std::vector<double>& window, double x) {
  if (x >= 1.0) return 0.0;
  const double at = x * kWindowPoints;
  const size_t i = static_cast<size_t>(at);
  return window[i] + (window[i + 1] - window[i]) * (at - double(i));
}

int16_t ToSample(int64_t acc) {
  return static_cast<int16_t>(
      std::clamp<int64_t>((acc + (kUnity >> 1)) >> kCoefficientBits, INT16_MIN, INT16_MAX));
}

// One output frame: both channels' filter sums, rounded and saturated to 16 bits. A phase's
// total of absolute coefficients stays below 4.0 (Resampler::MaxGain), so every sum of products
// of its taps, and that plus the rounding, fits in 32 bits whatever the input: the forms below add
// in different orders and give the same frames.
void StereoFrame(const int16_t* c, const int16_t* left, const int16_t* right, uint32_t taps,
                 int16_t* to) {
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
  alignas(16) int32_t l[4], r[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), al);
  _mm_store_si128(reinterpret_cast<__m128i*>(r), ar);
  to[0] = ToSample(int64_t{l[0]} + l[1] + l[2] + l[3]);
  to[1] = ToSample(int64_t{r[0]} + r[1] + r[2] + r[3]);
#else
  int64_t sl = 0, sr = 0;
  for (uint32_t i = 0; i < taps; ++i) {
    sl += c[i] * left[i];
    sr += c[i] * right[i];
  }
  to[0] = ToSample(sl);
  to[1] = ToSample(sr);
#endif
}

// Where one output frame takes its inputs: its phase's coefficients and its first input frame.
struct Tap {
  const int16_t* coefficients;
  size_t at;
};

template <void (*Frame)(const int16_t*, const int16_t*, const int16_t*, uint32_t, int16_t*)>
void TwoFrames(Tap a, Tap b, const int16_t* left, const int16_t* right, uint32_t taps,
               int16_t* to) {
  Frame(a.coefficients, left + a.at, right + a.at, taps, to);
  Frame(b.coefficients, left + b.at, right + b.at, taps, to + 2);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i Load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Two output frames, sixteen taps at a time; the four sums are reduced, rounded and saturated
// together in vector registers.
__attribute__((target("avx2"))) inline void TwoFramesAvx2(Tap a, Tap b, const int16_t* left,
                                                          const int16_t* right, uint32_t taps,
                                                          int16_t* to) {
  __m256i al = _mm256_setzero_si256(), ar = _mm256_setzero_si256();
  __m256i bl = _mm256_setzero_si256(), br = _mm256_setzero_si256();
  for (uint32_t i = 0; i < taps; i += 16) {
    const __m256i ca = Load(a.coefficients + i);
    const __m256i cb = Load(b.coefficients + i);
    al = _mm256_add_epi32(al, _mm256_madd_epi16(ca, Load(left + a.at + i)));
    ar = _mm256_add_epi32(ar, _mm256_madd_epi16(ca, Load(right + a.at + i)));
    bl = _mm256_add_epi32(bl, _mm256_madd_epi16(cb, Load(left + b.at + i)));
    br = _mm256_add_epi32(br, _mm256_madd_epi16(cb, Load(right + b.at + i)));
  }
  // Pairs of lanes, then pairs of pairs: al ar bl br in each half, then the halves added.
  const __m256i sums = _mm256_hadd_epi32(_mm256_hadd_epi32(al, ar), _mm256_hadd_epi32(bl, br));
  __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  four = _mm_srai_epi32(_mm_add_epi32(four, _mm_set1_epi32(kUnity >> 1)), kCoefficientBits);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packs_epi32(four, four));  // saturates
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The filter's walk through the input: output frame positions in input frames.
struct Walk {
  int64_t pos_int;
  uint64_t pos_frac;  // of step_den
  uint64_t step_int, step_frac, step_den;
  uint32_t phases;
};

// Output frames for every position before `limit`, two at a time; the history starts at input
// frame `base`. kTaps, when not 0, fixes the filter length so that the compiler unrolls the taps.
template <void (*Pair)(Tap, Tap, const int16_t*, const int16_t*, uint32_t, int16_t*),
          uint32_t kTaps = 0>
int16_t* Filter(const int16_t* coefficients, uint32_t taps, const int16_t* left,
                const int16_t* right, int64_t base, int64_t limit, Walk& walk, int16_t* to) {
  if (kTaps != 0) taps = kTaps;
  const int64_t half = taps / 2;
  Walk w = walk;  // in registers: the stores of frames cannot touch it
  const bool exact_phases = w.phases == w.step_den;
  auto next = [&] {
    const uint64_t phase = exact_phases ? w.pos_frac : w.pos_frac * w.phases / w.step_den;
    const Tap tap{coefficients + static_cast<size_t>(phase) * taps,
                  static_cast<size_t>(w.pos_int - half + 1 - base)};
    w.pos_int += static_cast<int64_t>(w.step_int);
    w.pos_frac += w.step_frac;
    if (w.pos_frac >= w.step_den) {
      w.pos_frac -= w.step_den;
      ++w.pos_int;
    }
    return tap;
  };
  while (w.pos_int < limit) {
    const Tap a = next();
    if (w.pos_int < limit) {
      Pair(a, next(), left, right, taps, to);
      to += 4;
    } else {
      // A last frame alone: its pair is the same frame again, written once.
      int16_t two[4];
      Pair(a, a, left, right, taps, two);
      std::memcpy(to, two, sizeof(int16_t) * 2);
      to += 2;
    }
  }
  walk = w;
  return to;
}

using FilterFunction = int16_t* (*)(const int16_t*, uint32_t, const int16_t*, const int16_t*,
                                    int64_t, int64_t, Walk&, int16_t*);

#if defined(__x86_64__) || defined(__i386__)
// Flattened so that the vector frames are inlined into the loop; the usual length (upsampling,
// as from the card to 44.1 kHz) has a loop of its own.
[[gnu::flatten]] __attribute__((target("avx2"))) int16_t* FilterAvx2(
    const int16_t* coefficients, uint32_t taps, const int16_t* left, const int16_t* right,
    int64_t base, int64_t limit, Walk& w, int16_t* to) {
  if (taps == kBaseTaps) {
    return Filter<TwoFramesAvx2, kBaseTaps>(coefficients, taps, left, right, base, limit, w, to);
  }
  return Filter<TwoFramesAvx2>(coefficients, taps, left, right, base, limit, w, to);
}
#endif

bool vector_form_allowed = true;

FilterFunction ChooseFilter() {
#if defined(__x86_64__) || defined(__i386__)
  if (kHasAvx2 && vector_form_allowed) return FilterAvx2;
#endif
  return Filter<TwoFrames<StereoFrame>>;
}

}  // namespace

Resampler::Resampler(uint64_t in_num, uint64_t in_den, uint32_t out_rate)
    : in_num_(in_num), in_den_(in_den), out_rate_(out_rate) {
  Design();
}

void Resampler::SetInputRate(uint64_t in_num, uint64_t in_den) {
  if (in_num * in_den_ == in_den * in_num_) return;
  in_num_ = in_num;
  in_den_ = in_den;
  RedesignKeepingPhase();
}

// A new filter for changed rates, the position between two input frames kept.
void Resampler::RedesignKeepingPhase() {
  const double fraction = static_cast<double>(pos_frac_) / static_cast<double>(step_den_);
  Design();
  pos_frac_ =
      std::min(step_den_ - 1, static_cast<uint64_t>(fraction * static_cast<double>(step_den_)));
}

// Input frames per output frame: the exact fraction, or with a rate factor in steps of 2^-32.
void Resampler::ChooseStep() {
  if (variable_) {
    const double step =
        static_cast<double>(in_num_) / (static_cast<double>(in_den_) * out_rate_) * rate_factor_;
    step_den_ = kVariableStepDen;
    step_int_ = static_cast<uint64_t>(step);
    step_frac_ = std::min(
        step_den_ - 1, static_cast<uint64_t>(std::llround((step - static_cast<double>(step_int_)) *
                                                          static_cast<double>(step_den_))));
    return;
  }
  const uint64_t q_full = in_den_ * out_rate_;
  const uint64_t g = std::gcd(in_num_, q_full);
  step_int_ = in_num_ / g / (q_full / g);
  step_frac_ = in_num_ / g % (q_full / g);
  step_den_ = q_full / g;
}

void Resampler::SetRateFactor(double factor) {
  factor = std::clamp(factor, 1.0 / kMaxRateFactor, kMaxRateFactor);
  if (variable_) {
    rate_factor_ = factor;
    ChooseStep();  // the filter was made for every factor in range
    return;
  }
  variable_ = true;
  rate_factor_ = factor;
  RedesignKeepingPhase();
}

void Resampler::Design() {
  ChooseStep();
  const uint64_t p = in_num_, q = in_den_ * out_rate_;
  // With a rate factor the cut-off suits the fastest input the factor allows.
  const double widest = variable_ ? kMaxRateFactor : 1.0;
  const double ratio = std::min(1.0, static_cast<double>(q) / (static_cast<double>(p) * widest));
  uint32_t taps = static_cast<uint32_t>(std::ceil(kBaseTaps / ratio));
  taps = std::min(kMaxTaps, (taps + kTapAlign - 1) / kTapAlign * kTapAlign);
  taps_ = taps;
  phases_ = static_cast<uint32_t>(std::min(step_den_, kMaxPhases));

  const double fc = kCutoff * ratio;  // cycles per input frame
  // A change of rate that keeps the filter (the card's voices changing while a rate factor is
  // set, all upsampled alike) costs nothing: a bank of many phases takes a while to make.
  if (coefficients_.size() == size_t{phases_} * taps_ && designed_cutoff_ == fc) return;
  designed_cutoff_ = fc;
  const double half = taps / 2.0;
  const std::vector<double> window = KaiserWindow();
  coefficients_.assign(static_cast<size_t>(phases_) * taps_, 0);
  std::vector<double> h(taps_);
  for (uint32_t k = 0; k < phases_; ++k) {
    const double phi = static_cast<double>(k) / phases_;
    double sum = 0;
    // sin(pi * y) from tap to tap by rotation: y falls by 2 fc a tap.
    const double y0 = 2.0 * fc * (phi + half - 1.0);
    double sine = std::sin(kPi * y0), cosine = std::cos(kPi * y0);
    const double step_sine = std::sin(kPi * 2.0 * fc), step_cosine = std::cos(kPi * 2.0 * fc);
    for (uint32_t t = 0; t < taps_; ++t) {
      const double d = phi + half - 1.0 - t;  // distance from the output point to input tap t
      const double y = 2.0 * fc * d;
      const double sinc = std::abs(y) < 1e-12 ? 1.0 : sine / (kPi * y);
      h[t] = 2.0 * fc * sinc * WindowAt(window, std::abs(d / half));
      sum += h[t];
      const double next_sine = sine * step_cosine - cosine * step_sine;
      cosine = cosine * step_cosine + sine * step_sine;
      sine = next_sine;
    }
    // Quantize so the row sums to exactly 1.0 (unity gain at DC).
    int16_t* row = &coefficients_[static_cast<size_t>(k) * taps_];
    int32_t total = 0;
    uint32_t largest = 0;
    for (uint32_t t = 0; t < taps_; ++t) {
      row[t] = static_cast<int16_t>(std::lround(h[t] / sum * kUnity));
      total += row[t];
      if (std::abs(h[t]) > std::abs(h[largest])) largest = t;
    }
    row[largest] = static_cast<int16_t>(row[largest] + (kUnity - total));
  }
}

double Resampler::MaxGain() const {
  int64_t worst = 0;
  for (uint32_t k = 0; k < phases_; ++k) {
    int64_t total = 0;
    for (uint32_t t = 0; t < taps_; ++t) {
      total += std::abs(int32_t{coefficients_[static_cast<size_t>(k) * taps_ + t]});
    }
    worst = std::max(worst, total);
  }
  return static_cast<double>(worst) / kUnity;
}

bool Resampler::HasVectorForm() {
#if defined(__x86_64__) || defined(__i386__)
  return kHasAvx2;
#else
  return false;
#endif
}

void Resampler::AllowVectorForm(bool allowed) {
  vector_form_allowed = allowed;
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
  const FilterFunction filter = ChooseFilter();
  const int64_t half = taps_ / 2;
  // The history reaches back to the first input under the filter (zeros before the stream).
  const int64_t first_needed = pos_int_ - half + 1;
  if (first_needed < base_) {
    const size_t missing = static_cast<size_t>(base_ - first_needed);
    left_.insert(left_.begin(), missing, 0);
    right_.insert(right_.begin(), missing, 0);
    base_ = first_needed;
  }
  // Positions whose inputs are all there: up to available_end - taps + half - 1.
  const int64_t limit = std::min(position_end, available_end - taps_ + half);
  const int64_t span = std::max<int64_t>(0, limit - pos_int_);
  const size_t most = static_cast<size_t>(static_cast<uint64_t>(span) * step_den_ /
                                          (step_int_ * step_den_ + step_frac_)) +
                      2;
  const size_t at_start = out.size();
  out.resize(at_start + 2 * most);
  Walk walk{pos_int_, pos_frac_, step_int_, step_frac_, step_den_, phases_};
  int16_t* end = filter(coefficients_.data(), taps_, left_.data(), right_.data(), base_, limit,
                        walk, out.data() + at_start);
  out.resize(static_cast<size_t>(end - out.data()));
  pos_int_ = walk.pos_int;
  pos_frac_ = walk.pos_frac;
  const int64_t keep_from = pos_int_ - half + 1;
  if (keep_from - base_ > kCompactFrames) {
    const size_t drop = static_cast<size_t>(keep_from - base_);
    left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(drop));
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ = keep_from;
  }
}

}  // namespace machine
