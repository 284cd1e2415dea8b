#include "tools/modrender/render.h"

#include <array>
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
#include "tools/modrender/module_file.h"

namespace modrender {
namespace {

constexpr size_t kChunkFrames = 4096;          // taken from the ring at a time
constexpr size_t kDrainAt = 8192;              // queued frames that make the loop drain the ring
constexpr uint32_t kProgressInterrupts = 512;  // interrupts between progress calls
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr double kLongestLeadIn = 10.0;  // seconds from StartMusic to the first row tick

// A row tick leaves the countdown at the full speed and SubTick at 0; an effect tick leaves the
// countdown below the speed.
bool RowTickJustHappened() {
  return player::SubTick == 0 && player::SpeedCountdown == player::Speed;
}

// Moves the card's frames from its ring to the sink. Before the song starts, the frames before a
// given one are dropped and the rest stay in the ring (the next interrupt may start the song);
// once it has started, frames numbered [first, end) go to the sink and the others are dropped.
// Once the sink refuses, everything is dropped, so the machine can always go on.
class Drain {
 public:
  Drain(machine::Gf1& chip, FrameSink& sink) : chip_(chip), sink_(sink) {}

  void HoldFrom(uint64_t frame) {
    holding_ = true;
    hold_from_ = frame;
  }
  void Keep(uint64_t first, uint64_t end) {
    holding_ = false;
    first_ = first;
    end_ = end;
  }
  // Passes on everything queued, straight from the ring; false once the sink has refused.
  bool Take(RenderReport& report) {
    for (;;) {
      const int16_t* frames = nullptr;
      uint32_t voices = 0;
      size_t n = machine::Gf1PeekFrames(chip_, &frames, kChunkFrames, &voices);
      if (holding_) n = size_t(std::min<uint64_t>(n, hold_from_ - std::min(hold_from_, next_)));
      if (n == 0) return !refused_;
      const uint64_t from = std::max(first_, next_);
      const uint64_t to = std::min(end_, next_ + n);
      if (!holding_ && !refused_ && from < to) {
        report.active_voices = voices;
        refused_ = !sink_.Write(frames + 2 * (from - next_), size_t(to - from), voices);
        if (!refused_) report.card_frames += to - from;
      }
      machine::Gf1DropFrames(chip_, n);
      next_ += n;
    }
  }

 private:
  machine::Gf1& chip_;
  FrameSink& sink_;
  uint64_t next_ = 0;  // the number of the frame at the ring's read end
  bool holding_ = true;
  uint64_t hold_from_ = kNever, first_ = 0, end_ = kNever;
  bool refused_ = false;
};

// While a render runs, the card hands its frames to the drain whenever its ring would overflow.
class DrainWhenFull {
 public:
  DrainWhenFull(Drain& drain, RenderReport& report) {
    machine::SetGusConsumer([&drain, &report] { drain.Take(report); });
  }
  ~DrainWhenFull() { machine::SetGusConsumer({}); }
  DrainWhenFull(const DrainWhenFull&) = delete;
  DrainWhenFull& operator=(const DrainWhenFull&) = delete;
};

RenderReport Failed(RenderReport report, const std::string& error) {
  report.ok = false;
  report.error = error;
  return report;
}

// Starts the player on the card and loads the module from the host file; "" or what failed.
std::string LoadIntoPlayer(TemporaryModule& file) {
  player::StartPlayer();
  *player::PlayerInfo.Port = machine::GusBasePort();  // 220h unless ULTRASND moves the card
  player::ResetPlayer();
  const std::string dos_path = machine::DosPathOfHostFile(file.path());
  if (dos_path.empty()) return "the virtual PC cannot reach " + file.path();
  player::LoadModule(platform::Str(dos_path.c_str()));
  file.Remove();
  if (player::ModuleLoaded) return "";
  return player::PlayerError == player::kLoadNoMemory
             ? "the player found no DOS memory for the module's patterns"
             : "the player could not open the module";
}

// The song as it plays: where its output starts and ends, and which positions it went through.
class SongWatch {
 public:
  SongWatch(const RenderLimits& limits, RenderReport& report) : limits_(limits), report_(report) {}

  bool started() const { return started_; }
  uint64_t start_time() const { return start_time_; }
  uint64_t start_frame() const { return start_frame_; }
  int distinct() const { return distinct_; }

  // Before the interrupt at `edge`, whose first frame is `edge_frame`: whether the render ends
  // there, and at which frame.
  bool EndsBefore(machine::Gf1& chip, uint64_t edge, uint64_t edge_frame, uint64_t& end_frame) {
    if (!started_) return false;
    if (limits_.seconds > 0) {
      const uint64_t end_time = start_time_ + uint64_t(limits_.seconds * machine::kPitHz + 0.5);
      if (edge < end_time) return false;
      machine::Gf1CatchUp(chip, end_time);
      end_frame = machine::Gf1FramesBefore(chip, end_time);
      report_.end = RenderEnd::kTimeGiven;
      return true;
    }
    if (double(edge - start_time_) < limits_.longest_pass * machine::kPitHz) return false;
    end_frame = edge_frame;
    report_.end = RenderEnd::kLongestPass;
    return true;
  }

  // After the interrupt at `edge`: notes a row tick; true when it is where the song came round.
  bool CameRound(uint64_t edge, uint64_t edge_frame, uint16_t row_before) {
    if (!RowTickJustHappened()) return false;
    if (!started_) {
      started_ = true;
      start_time_ = edge;
      start_frame_ = edge_frame;
    }
    if (row_before >= player::kRowsPerPattern) {
      const int position = player::PlayerInfo.SongPosition[player::kOrderCounterWord] - 1;
      if (played_[position & 0xFF] && limits_.seconds <= 0) {
        report_.end = RenderEnd::kCameRound;
        report_.came_round_to = position;
        return true;
      }
      if (!played_[position & 0xFF]) ++distinct_;
      played_[position & 0xFF] = true;
      report_.positions.push_back(position);
    }
    ++report_.rows;
    return false;
  }

 private:
  const RenderLimits& limits_;
  RenderReport& report_;
  bool started_ = false;
  uint64_t start_time_ = 0, start_frame_ = 0;
  std::array<bool, 256> played_{};
  int distinct_ = 0;
};

// Runs the player's timer interrupts until the song comes round, the time is up or `stop` is
// set; the drain takes the frames on the way. "" or what failed.
std::string PlaySong(machine::Gf1& chip, Drain& drain, SongWatch& watch, RenderReport& report,
                     const std::function<void(const RenderProgress&)>& progress,
                     const volatile std::sig_atomic_t* stop) {
  const uint64_t first_edge = machine::State().next_timer_edge;
  uint64_t end_frame = kNever;
  for (uint64_t interrupts = 1;; ++interrupts) {
    const uint64_t edge = machine::State().next_timer_edge;
    // The number of the first frame at or after this interrupt: a row tick at it starts or ends
    // the output.
    const uint64_t edge_frame = machine::Gf1FramesBefore(chip, edge);
    if (watch.EndsBefore(chip, edge, edge_frame, end_frame)) break;
    if (stop && *stop) {
      end_frame = edge_frame;
      report.end = RenderEnd::kStopped;
      break;
    }
    if (!watch.started()) {
      if (double(edge - first_edge) >= kLongestLeadIn * machine::kPitHz)
        return "the player did not start the song";
      drain.HoldFrom(edge_frame);
    }
    const uint16_t row_before = player::PlayerInfo.SongPosition[player::kRowCounterWord];
    machine::RunTimerInterrupts(1);
    const bool came_round = watch.CameRound(edge, edge_frame, row_before);
    if (came_round) end_frame = edge_frame;
    if (watch.started()) drain.Keep(watch.start_frame(), end_frame);
    if (came_round) break;
    if (machine::Gf1QueuedFrames(chip) >= kDrainAt && !drain.Take(report)) {
      report.end = RenderEnd::kStopped;
      break;
    }
    if (progress && watch.started() && interrupts % kProgressInterrupts == 0) {
      progress(RenderProgress{double(edge - watch.start_time()) / machine::kPitHz, watch.distinct(),
                              report.song_length});
    }
  }
  if (watch.started()) drain.Keep(watch.start_frame(), end_frame);
  return "";
}

}  // namespace

RenderReport Render(const std::vector<uint8_t>& module, const RenderLimits& limits, FrameSink& sink,
                    const std::function<void(const RenderProgress&)>& progress,
                    const volatile std::sig_atomic_t* stop) {
  RenderReport report;
  TemporaryModule file(module);
  if (!file.error().empty()) return Failed(report, file.error());
  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  machine::Gf1& chip = machine::GusChip();
  // From the start on, whenever the ring would overflow: loading a large module takes seconds of
  // machine time, and nothing bounds what a song does between two looks at the ring.
  Drain drain(chip, sink);
  const DrainWhenFull drain_when_full(drain, report);
  if (const std::string error = LoadIntoPlayer(file); !error.empty()) return Failed(report, error);
  player::StartMusic();
  report.channels = player::PlayerInfo.SongPosition[player::kChannelCountWord];
  report.song_length = player::SongLength;
  report.active_voices = machine::Gf1ActiveVoices(chip);
  const double rate = double(machine::kGf1VoiceClock) / report.active_voices;

  SongWatch watch(limits, report);
  if (const std::string error = PlaySong(chip, drain, watch, report, progress, stop);
      !error.empty())
    return Failed(report, error);
  // Every frame up to the end (and possibly a few after it, which the drain drops) is rendered.
  if (!drain.Take(report)) report.end = RenderEnd::kStopped;
  machine::Gf1CatchUp(chip, machine::State().next_timer_edge);
  if (!drain.Take(report)) report.end = RenderEnd::kStopped;
  if (const uint64_t lost = machine::Gf1FramesLost(chip))
    return Failed(report,
                  "the card's output ring overflowed: " + std::to_string(lost) + " frames lost");
  report.seconds = double(report.card_frames) / rate;
  if (progress) progress(RenderProgress{report.seconds, watch.distinct(), report.song_length});
  report.ok = true;
  return report;
}

}  // namespace modrender
