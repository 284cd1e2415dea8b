#pragma once
// What the recording checks share: a 16-bit WAV read as float channels, the long-term log
// spectrum on a grid of cents, and Pearson correlation.
#include <cstddef>
#include <vector>

namespace audio_analysis {

struct Recording {
  int rate = 0;
  std::vector<float> left, right, mono;  // mono: the mean of the channels
};

// A 16-bit PCM WAV file (one or two channels); throws with the reason when it is none.
Recording ReadWav(const char* path);

// A line output passes no DC: a one-pole high-pass at 5 Hz.
void BlockDc(std::vector<float>& x, int rate);

// Where the spectrum is read: frames per FFT (a power of two), the lowest and the highest
// frequency, and the grid's step in cents.
struct SpectrumGrid {
  int fft_size;
  double low_hz, high_hz, step_cents;
};

// The long-term power spectrum of x[from, to) (Hann windows, half overlapping) on the grid:
// log(1 + power / mean power).
std::vector<double> LogSpectrum(const std::vector<float>& x, size_t from, size_t to, int rate,
                                const SpectrumGrid& grid);

// Pearson correlation of a[0, n) and b[0, n); 0 when either is constant.
double Correlation(const double* a, const double* b, size_t n);

// The same of a and b with b shifted by `shift` places, over where the two overlap.
double ShiftedCorrelation(const std::vector<double>& a, const std::vector<double>& b, int shift);

}  // namespace audio_analysis
