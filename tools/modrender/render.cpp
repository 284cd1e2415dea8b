#include "tools/modrender/render.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "machine/dos_files.h"
#include "machine/gf1/gf1.h"
#include "machine/gus_card.h"
#include "machine/machine.h"
#include "platform/str.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"
#include "player/timer.h"

namespace modrender {
namespace {

constexpr uint64_t kPitHz = machine::kGf1PitHz;
constexpr size_t kChunkFrames = 4096;          // taken from the ring at a time
constexpr size_t kDrainAt = 8192;              // queued frames that make the loop drain the ring
constexpr uint32_t kProgressInterrupts = 512;  // interrupts between progress calls
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The player opens DOS paths, and a DOS name is 8.3: the module goes to a folder of its own under
// a name that cannot clash, and the player reads exactly the bytes that were checked.
class TemporaryModule {
 public:
  explicit TemporaryModule(const std::vector<uint8_t>& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "modrender.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
      return;
    }
    folder_ = pattern;
    path_ = folder_ + "/MODULE.MOD";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
      if (f) std::fclose(f);
    }
  }
  ~TemporaryModule() { Remove(); }
  void Remove() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_, path_, error_;
};

// Frames of the card's output whose time lies before `pit_ticks` (rendered or not yet).
uint64_t FramesBefore(const machine::Gf1& g, uint64_t pit_ticks) {
  const uint64_t at = pit_ticks * machine::kGf1VoiceClock;
  const uint64_t period = uint64_t{g.active_voices} * kPitHz;
  if (at >= g.next_frame_time)
    return g.frames_rendered + (at - g.next_frame_time + period - 1) / period;
  return g.frames_rendered - (g.next_frame_time - at) / period;
}

// A row tick leaves the countdown at the full speed and SubTick at 0; an effect tick leaves the
// countdown below the speed.
bool RowTickJustHappened() {
  return player::SubTick == 0 && player::SpeedCountdown == player::Speed;
}

// Moves the card's frames from its ring to the sink, keeping those numbered [first, end).
class Drain {
 public:
  Drain(machine::Gf1& chip, FrameSink& sink) : chip_(chip), sink_(sink) {}

  // Throws away what the ring holds; the next frame rendered is number `next`.
  void Discard(uint64_t next) {
    const int16_t* frames = nullptr;
    while (size_t n = machine::Gf1PeekFrames(chip_, &frames, kChunkFrames)) {
      machine::Gf1DropFrames(chip_, n);
    }
    next_ = next;
  }
  // Passes on everything queued, straight from the ring; false when the sink refuses.
  bool Take(uint64_t first, uint64_t end, uint64_t& written, uint32_t& voices) {
    for (;;) {
      const int16_t* frames = nullptr;
      uint32_t v = 0;
      const size_t n = machine::Gf1PeekFrames(chip_, &frames, kChunkFrames, &v);
      if (n == 0) return true;
      const uint64_t from = std::max(first, next_);
      const uint64_t to = std::min(end, next_ + n);
      if (from < to) {
        voices = v;
        if (!sink_.Write(frames + 2 * (from - next_), size_t(to - from), v)) return false;
        written += to - from;
      }
      machine::Gf1DropFrames(chip_, n);
      next_ += n;
    }
  }

 private:
  machine::Gf1& chip_;
  FrameSink& sink_;
  uint64_t next_ = 0;
};

RenderReport Failed(RenderReport report, const std::string& error) {
  report.ok = false;
  report.error = error;
  return report;
}

}  // namespace

RenderReport Render(const std::vector<uint8_t>& module, const RenderLimits& limits, FrameSink& sink,
                    const std::function<void(const RenderProgress&)>& progress,
                    const volatile std::sig_atomic_t* stop) {
  RenderReport report;
  TemporaryModule file(module);
  if (!file.error().empty()) return Failed(report, file.error());

  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  player::StartPlayer();
  *player::PlayerInfo.Port = machine::GusBasePort();  // 220h unless ULTRASND moves the card
  player::ResetPlayer();
  const std::string dos_path = machine::DosPathOfHostFile(file.path());
  if (dos_path.empty()) return Failed(report, "the virtual PC cannot reach " + file.path());
  player::LoadModule(platform::Str(dos_path.c_str()));
  file.Remove();
  if (!player::ModuleLoaded) {
    return Failed(report, player::PlayerError == player::kLoadNoMemory
                              ? "the player found no DOS memory for the module's patterns"
                              : "the player could not open the module");
  }
  player::StartMusic();

  machine::Gf1& chip = machine::GusChip();
  const uint16_t* song = player::PlayerInfo.SongPosition;
  report.channels = song[player::kChannelCountWord];
  report.song_length = player::SongLength;
  report.active_voices = machine::Gf1ActiveVoices(chip);
  const double rate = double(machine::kGf1VoiceClock) / report.active_voices;

  Drain drain(chip, sink);
  const uint64_t overrun_before = machine::Gf1OverrunFrames(chip);  // loading may fill the ring
  uint64_t start_time = 0, start_frame = 0, end_frame = kNever;
  std::array<bool, 256> played{};
  int distinct = 0;
  uint64_t interrupts = 0;
  bool started = false;

  for (;;) {
    const uint64_t edge = machine::State().next_timer_edge;
    if (started && limits.seconds > 0) {
      const uint64_t end_time = start_time + uint64_t(limits.seconds * kPitHz + 0.5);
      if (edge >= end_time) {
        machine::Gf1CatchUp(chip, end_time);
        end_frame = FramesBefore(chip, end_time);
        report.end = RenderEnd::kTimeGiven;
        break;
      }
    }
    // The number of the first frame at or after this interrupt: a row tick at it starts or ends
    // the output. Frames are rendered when the player touches the card or a block is due.
    const uint64_t edge_frame = FramesBefore(chip, edge);
    if (started && limits.seconds <= 0 &&
        double(edge - start_time) >= limits.longest_pass * kPitHz) {
      end_frame = edge_frame;
      report.end = RenderEnd::kLongestPass;
      break;
    }
    if (stop && *stop) {
      end_frame = edge_frame;
      report.end = RenderEnd::kStopped;
      break;
    }
    if (!started) {  // before the song: the lead-in of the timer
      machine::Gf1CatchUp(chip, edge);
      drain.Discard(edge_frame);
    }

    const uint16_t row_before = song[player::kRowCounterWord];
    machine::RunTimerInterrupts(1);
    ++interrupts;

    if (RowTickJustHappened()) {
      if (!started) {
        started = true;
        start_time = edge;
        start_frame = edge_frame;
      }
      if (row_before >= player::kRowsPerPattern) {
        const int position = song[player::kOrderCounterWord] - 1;
        if (played[position & 0xFF] && limits.seconds <= 0) {
          end_frame = edge_frame;
          report.end = RenderEnd::kCameRound;
          report.came_round_to = position;
          break;
        }
        if (!played[position & 0xFF]) ++distinct;
        played[position & 0xFF] = true;
        report.positions.push_back(position);
      }
      ++report.rows;
    }
    if (machine::Gf1QueuedFrames(chip) >= kDrainAt &&
        !drain.Take(start_frame, end_frame, report.card_frames, report.active_voices)) {
      report.end = RenderEnd::kStopped;
      break;
    }
    if (machine::Gf1OverrunFrames(chip) != overrun_before) {
      return Failed(report, "the card's output ring overflowed: " +
                                std::to_string(machine::Gf1OverrunFrames(chip) - overrun_before) +
                                " frames lost");
    }
    if (progress && started && interrupts % kProgressInterrupts == 0) {
      progress(RenderProgress{double(edge - start_time) / kPitHz, distinct, report.song_length});
    }
  }
  // Every frame up to the end (and possibly a few after it, which the drain drops) is rendered.
  machine::Gf1CatchUp(chip, machine::State().next_timer_edge);
  if (!drain.Take(start_frame, end_frame, report.card_frames, report.active_voices))
    report.end = RenderEnd::kStopped;
  if (machine::Gf1OverrunFrames(chip) != overrun_before)
    return Failed(report, "the card's output ring overflowed");
  report.seconds = double(report.card_frames) / rate;
  if (progress) progress(RenderProgress{report.seconds, distinct, report.song_length});
  report.ok = true;
  return report;
}

}  // namespace modrender
