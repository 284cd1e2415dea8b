// Renders a MOD with the real player on a virtual PC of its own: the player's timer interrupts run
// back to back on the virtual clock and the card's output is taken from its ring after every few.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace modrender {

// Where the card's frames go, at the card's own rate.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // `frames` stereo frames rendered with `active_voices` voices; false stops the render.
  virtual bool Write(const int16_t* stereo, size_t frames, uint32_t active_voices) = 0;
};

struct RenderLimits {
  double seconds = 0;            // > 0: this long, whatever the song does; 0: one pass
  double longest_pass = 3600.0;  // a pass that has not come round by then stops here
};

enum class RenderEnd {
  kCameRound,    // the song came back to a position it had played
  kTimeGiven,    // RenderLimits::seconds reached
  kLongestPass,  // RenderLimits::longest_pass reached
  kStopped,      // asked to stop, or the sink refused frames
};

struct RenderProgress {
  double seconds = 0;        // rendered so far
  int positions_played = 0;  // distinct order positions started so far
  int song_length = 0;
};

struct RenderReport {
  bool ok = false;
  std::string error;  // one line, when not ok
  RenderEnd end = RenderEnd::kStopped;
  int channels = 0;
  int song_length = 0;
  std::vector<int> positions;  // order positions (from 0) in the order their patterns started
  int came_round_to = -1;      // the position the song came back to (kCameRound)
  uint64_t rows = 0;           // row ticks in the rendered stretch
  uint64_t card_frames = 0;    // frames given to the sink
  uint32_t active_voices = 0;  // the card's voice count while the music played
  double seconds = 0;          // card_frames at the card's rate
};

// Loads `module` (the bytes of a MOD file, checked by CheckModule) and renders from the first row
// tick on. The output starts at the time of that tick and ends at the time of the row tick where
// the song first comes back to a position it has played (or after the given seconds), so its length
// is the song's. No frame is lost however long the song runs: whenever the card's output ring
// would overflow, the card hands its frames over first (and `sink` may take its time). Fails when
// the player cannot load the module or start the song. `progress` is called every few hundred
// interrupts; a non-zero `*stop` ends the render early (RenderEnd::kStopped, ok).
RenderReport Render(const std::vector<uint8_t>& module, const RenderLimits& limits, FrameSink& sink,
                    const std::function<void(const RenderProgress&)>& progress = {},
                    const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace modrender
