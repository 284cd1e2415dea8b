#include "tests/dosbox/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/dosbox/file_bytes.h"

namespace audio_analysis {

Recording ReadWav(const char* path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(bytes.data() + 8, "WAVE", 4))
    throw std::runtime_error(std::string(path) + ": not a WAV file");
  Recording r;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (!std::memcmp(&bytes[at], "fmt ", 4)) {
      channels = Le16(body + 2);
      r.rate = int(Le32(body + 4));
      bits = Le16(body + 14);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      if (bits != 16 || channels < 1 || channels > 2)
        throw std::runtime_error(std::string(path) + ": not 16-bit PCM in one or two channels");
      const size_t frame = size_t(2 * channels);
      for (size_t i = 0; i + frame <= available; i += frame) {
        const float l = int16_t(Le16(body + i));
        const float rr = channels == 2 ? float(int16_t(Le16(body + i + 2))) : l;
        r.left.push_back(l);
        r.right.push_back(rr);
        r.mono.push_back(0.5f * (l + rr));
      }
    }
    at += 8 + size + (size & 1);
  }
  if (!r.rate || r.mono.empty()) throw std::runtime_error(std::string(path) + ": no audio");
  return r;
}

void BlockDc(std::vector<float>& x, int rate) {
  const double pole = 1 - 2 * M_PI * 5 / rate;
  double previous_in = x.empty() ? 0 : x[0], previous_out = 0;
  for (float& v : x) {
    const double out = v - previous_in + pole * previous_out;
    previous_in = v;
    previous_out = out;
    v = float(out);
  }
}

namespace {

// In-place radix-2 FFT.
void Fft(std::vector<std::complex<double>>& f) {
  const int size = int(f.size());
  for (int i = 1, j = 0; i < size; ++i) {  // bit reversal, then butterflies
    int bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(f[i], f[j]);
  }
  for (int length = 2; length <= size; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / length);
    for (int i = 0; i < size; i += length) {
      std::complex<double> w = 1;
      for (int k = 0; k < length / 2; ++k, w *= step) {
        const std::complex<double> a = f[i + k], b = f[i + k + length / 2] * w;
        f[i + k] = a + b;
        f[i + k + length / 2] = a - b;
      }
    }
  }
}

}  // namespace

std::vector<double> LogSpectrum(const std::vector<float>& x, size_t from, size_t to, int rate,
                                const SpectrumGrid& grid) {
  const int size = grid.fft_size;
  std::vector<double> power(static_cast<size_t>(size / 2 + 1), 0.0);
  std::vector<std::complex<double>> f(static_cast<size_t>(size));
  for (size_t start = from; start + size_t(size) <= to; start += size_t(size / 2)) {
    for (int i = 0; i < size; ++i)
      f[size_t(i)] = x[start + size_t(i)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / size));
    Fft(f);
    for (int k = 0; k <= size / 2; ++k) power[size_t(k)] += std::norm(f[size_t(k)]);
  }
  std::vector<double> spectrum;
  const double ratio = std::pow(2.0, grid.step_cents / 1200.0);
  for (double hz = grid.low_hz; hz < grid.high_hz; hz *= ratio) {
    const double bin = hz * size / rate;
    const size_t k = size_t(bin);
    const double t = bin - double(k);
    spectrum.push_back(power[k] * (1 - t) + power[k + 1] * t);
  }
  double mean = 0;
  for (double g : spectrum) mean += g / double(spectrum.size());
  for (double& g : spectrum) g = std::log(1 + g / (mean > 0 ? mean : 1));
  return spectrum;
}

double Correlation(const double* a, const double* b, size_t n) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i] / double(n), mb += b[i] / double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double ShiftedCorrelation(const std::vector<double>& a, const std::vector<double>& b, int shift) {
  const long first = std::max(0L, -long(shift));
  const long last = std::min(long(a.size()), long(b.size()) - shift);
  if (last <= first) return 0;
  return Correlation(&a[size_t(first)], &b[size_t(first + shift)], size_t(last - first));
}

}  // namespace audio_analysis
