#include "machine/front/sound_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/front/device_clock.h"
#include "machine/front/device_feed.h"
#include "machine/front/video_output.h"
#include "machine/gus_card.h"
#include "machine/machine.h"
#include "machine/run_settings.h"
#include "machine/screen_frames.h"
#include "machine/sound/wav_writer.h"

namespace machine {
namespace {

constexpr size_t kChunkFrames = 2048;
// Sound queued for the device beyond its own buffers, so that it never waits for the machine
// (which renders in blocks, and not at all while the CPU passes between programs).
constexpr double kDeviceCushionSeconds = 0.125;

enum class Sink { kNone, kDevice, kWav };

struct Output {
  Sink sink = Sink::kNone;
  std::string wav_path;
  // WAV: a thread drains the card's ring into the file.
  Gf1WavWriter wav;
  std::thread drainer;
  std::atomic<bool> stopping{false};
  // Device: SDL's callback drains the ring through a resampler.
  SDL_AudioDeviceID device = 0;
  std::unique_ptr<DeviceFeed> feed;
  std::unique_ptr<DeviceClock> device_clock;
  int64_t device_buffer_ns = 0;    // one request's worth: what the device holds before our sound
  int64_t sound_delay_ns = -1;     // smoothed; -1 before the first estimate
  std::atomic<bool> closing{false};
  SoundFigures figures;
  std::mutex figures_mutex;
  std::string summary;
};

Output* output = nullptr;

// A live recording starts where a program first reaches the card (the key at a prompt, say): the
// card's silence while the prompt waited for somebody is left out; a replay of a live run records
// the same. Otherwise nobody waits, and the recording keeps machine time from the boot, as a video
// of the run does: a replay's video too, whose sound must start with its first frame.
void DrainToWav() {
  const bool live = (Paced() || State().replaying) && !VideoOutputOn();
  const bool paced = Paced();
  std::vector<int16_t> buffer(kChunkFrames * 2);
  uint64_t taken = 0;  // frames taken from the card so far
  bool shown_known = false;  // a run shown from a later moment: its start has been reached
  for (;;) {
    bool stopping = output->stopping.load();
    uint32_t voices = 0;
    size_t n = Gf1TakeFrames(GusChip(), buffer.data(), kChunkFrames, &voices);
    if (n) {
      // A run shown from a later moment records from there, through the same resampling as a
      // whole run: the frames before it go in, the file begins at the moment's output frame.
      if (!shown_known && State().shown_from && GusShownFrame() != kGusNeverUsed) {
        shown_known = true;
        output->wav.StartAtOutputFrame(
            uint64_t((unsigned __int128)State().shown_from * output->wav.rate() / kPitHz));
      }
      if (const uint64_t until = State().shown_until)
        output->wav.EndAtOutputFrame(uint64_t((unsigned __int128)until * output->wav.rate() / kPitHz));
      if (State().shown_from && !shown_known) {
        taken += n;  // not yet there: nothing is kept, all is resampled
        output->wav.StartAtOutputFrame(~uint64_t(0));
        output->wav.Write(buffer.data(), n, voices);
        continue;
      }
      const uint64_t start = live && !State().shown_from ? GusFirstUseFrame() : 0;
      const uint64_t skip = start <= taken ? 0 : std::min<uint64_t>(start - taken, n);
      taken += n;
      if (skip == n) continue;
      output->wav.Write(buffer.data() + skip * 2, n - skip, voices);
      n -= skip;
      std::lock_guard<std::mutex> lock(output->figures_mutex);
      output->figures.frames_delivered += n;
      continue;
    }
    if (stopping) return;
    // The card's ring holds over a second. Paced, it fills at the music's pace: waking 10 times a
    // second keeps it far from full. Unpaced it fills as fast as the machine runs, which waits for
    // room (sound_backpressure): waking 200 times a second keeps the machine going.
    std::this_thread::sleep_for(std::chrono::milliseconds(paced ? 100 : 5));
  }
}

// How long after its machine time is due the sound the device was just given is heard, for the
// screen to show its picture then (screen_frames.h): it plays after what the device holds, the
// queue behind it ends at the machine time rendered so far, and that is ahead of the host's clock
// by the pacing's lead. Smoothed over some requests: the picture must not jitter by a frame.
void NoteSoundDelay(size_t frames, int64_t now_ns) {
  if (!output->feed->started() || !PacingStarted()) return;
  const int64_t queued_ns =
      int64_t((output->feed->queued_frames() + frames) * 1000000000 / kSoundDeviceRate);
  const int64_t lead_ns = HostTimeOf(Now()) - now_ns;
  const int64_t delay_ns = std::max<int64_t>(0, output->device_buffer_ns + queued_ns - lead_ns);
  int64_t& smoothed = output->sound_delay_ns;
  smoothed = smoothed < 0 ? delay_ns : smoothed + (delay_ns - smoothed) / 16;
  SetSoundDelayNs(smoothed);
}

// The device asks at its own pace; a device that never waits is held to real time first.
void DeviceCallback(void*, Uint8* stream, int length) {
  const size_t frames = size_t(length) / 4;
  // Closing: SDL's close waits for the lock the callback holds, and the sound has ended.
  if (output->closing.load()) {
    SDL_memset(stream, 0, size_t(length));
    return;
  }
  const int64_t hold_ns = output->device_clock->Asked(frames, MonotonicNs());
  if (hold_ns) std::this_thread::sleep_for(std::chrono::nanoseconds(hold_ns));
  output->feed->Fill(reinterpret_cast<int16_t*>(stream), frames);
  NoteSoundDelay(frames, MonotonicNs());
  SoundFigures figures = output->feed->figures();
  figures.device_deviation_ppm = output->device_clock->DeviationPpm();
  figures.device_held = output->device_clock->free_running();
  std::lock_guard<std::mutex> lock(output->figures_mutex);
  output->figures = figures;
}

// Sound libraries write their complaints to standard error while SDL looks for a device (eight
// lines of them when there is none); the run says it in one line instead.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

// The device gets nothing of what comes before the moment a run is shown from.
size_t TakeFromCard(int16_t* stereo, size_t max_frames, uint32_t* voices) {
  static uint64_t taken = 0;
  for (;;) {
    const size_t n = Gf1TakeFrames(GusChip(), stereo, max_frames, voices);
    if (!n) return 0;
    const uint64_t shown = GusShownFrame();
    if (taken + n > shown) {
      const size_t skip = shown > taken ? size_t(shown - taken) : 0;
      taken += n;
      if (skip) std::copy(stereo + skip * 2, stereo + n * 2, stereo);
      return n - skip;
    }
    taken += n;
  }
}

bool OpenDevice() {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kSoundDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  output->feed =
      std::make_unique<DeviceFeed>(kSoundDeviceRate, kDeviceCushionSeconds, TakeFromCard);
  output->device_clock = std::make_unique<DeviceClock>(kSoundDeviceRate);
  output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!output->device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  output->device_buffer_ns = int64_t(have.samples) * 1000000000 / have.freq;
  SDL_PauseAudioDevice(output->device, 0);
  return true;
}

// A recording made because there is no audio device goes to the first free name of
// vpc-sound.wav, vpc-sound-2.wav, ... in the current directory: never over an earlier one.
std::string FreeRecordingPath() {
  char here[4096];
  std::string directory = getcwd(here, sizeof here) ? here : ".";
  for (int n = 1;; ++n) {
    std::string path =
        directory + (n == 1 ? "/vpc-sound.wav" : "/vpc-sound-" + std::to_string(n) + ".wav");
    if (access(path.c_str(), F_OK) != 0) return path;
  }
}

bool OpenWav(const std::string& path) {
  output->wav_path = path;
  if (!output->wav.Open(path)) return false;
  if (VideoOutputOn()) output->wav.SetTap(VideoSound);
  output->drainer = std::thread(DrainToWav);
  State().sound_backpressure = 1;
  return true;
}

}  // namespace

void StartSoundOutput() {
  if (output) return;
  output = new Output;
  std::string value = Setting("VPC_SOUND");
  bool live = State().clock_mode == ClockMode::kLive;
  if (value.empty()) value = live ? "device" : "none";
  // "device,wav:FILE": the device, else a recording to FILE.
  const std::string fallback_prefix = "device,wav:";
  const bool with_fallback = value.rfind(fallback_prefix, 0) == 0;
  // A video takes the recording's samples; without a recording asked for, it gets its own.
  if (VideoOutputOn() && value.rfind("wav:", 0) != 0) value = "wav:/dev/null";
  if ((value == "device" || with_fallback) && live && OpenDevice()) {
    output->sink = Sink::kDevice;
    Report(std::string("sound goes to the audio device (") + SDL_GetCurrentAudioDriver() + ")");
    return;
  }
  if (value == "device" || (with_fallback && live))
    Report("no audio device: the sound is recorded instead");
  if (value == "device") value = "wav:" + FreeRecordingPath();
  if (with_fallback) value = value.substr(fallback_prefix.size() - 4);
  if (value.rfind("wav:", 0) == 0) {
    if (OpenWav(value.substr(4))) {
      output->sink = Sink::kWav;
      Report("sound goes to " + output->wav_path);
    } else {
      Report("cannot write sound to " + value.substr(4) + ": " + output->wav.error());
    }
    return;
  }
  Report("sound goes nowhere (VPC_SOUND=wav:FILE keeps it)");
}

void StopSoundOutput() {
  if (!output) return;
  CatchUpGus();
  if (output->sink == Sink::kWav) {
    State().sound_backpressure = 0;
    output->stopping = true;
    output->drainer.join();
    if (GusFirstUseFrame() == kGusNeverUsed) {
      output->wav.Abandon();
      output->summary = "no sound recorded: no program used the card";
    } else if (NeverShown()) {
      output->wav.Abandon();
      output->summary = "sound not written: the run ended before the moment it was to start";
    } else if (output->wav.Finish()) {
      output->summary = "sound written to " + AbsolutePath(output->wav_path);
    } else {
      output->summary = "sound not written: " + output->wav.error();
    }
  } else if (output->sink == Sink::kDevice) {
    output->closing.store(true);
    SDL_CloseAudioDevice(output->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  output->sink = Sink::kNone;
}

std::string SoundSummary() {
  return output ? output->summary : "";
}

SoundFigures CurrentSoundFigures() {
  if (!output) return {};
  std::lock_guard<std::mutex> lock(output->figures_mutex);
  SoundFigures figures = output->figures;
  figures.card_frames_lost = Gf1FramesLost(GusChip());
  return figures;
}

}  // namespace machine
