// Fuzz target: the MOD loader and about one second of playback per input (row and effect ticks,
// both voice passes) by the real player on the virtual PC, with nothing behind the card's ports.
//
// Besides the sanitizers it checks what the player promises about memory and the machine: row
// fetches stay inside the pattern block, the song position stays in range, and once the player
// is reset no DOS memory is lost, interrupt 8 is back to the BIOS clock and the timer back to its
// normal rate.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/dos_memory.h"
#include "machine/gus_card.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "machine/timer.h"
#include "platform/far_ptr.h"
#include "platform/host/host.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"

namespace {

constexpr const char* kTarget = "mod_player";
constexpr const char* kModuleFile = "FUZZ.MOD";
constexpr int kPlaybackInterrupts = 1000;  // about one second at the player's rate
constexpr uint32_t kBiosTimerDivisor = 65536;
// Uploading costs five port accesses per sample byte, whether the file holds the bytes or not, so
// an input whose header names long samples costs a hundred times more than a typical one. Inputs
// that would upload more than this are passed over; it still allows the longest sample the loader
// keeps (65534 bytes) next to a few short ones.
constexpr uint32_t kMaxUploadBytes = 70000;

uint16_t free_paragraphs = 0;
uint32_t clock_vector = 0;
bool verbose = false;  // FUZZ_VERBOSE set: one line per input about how far it played

[[noreturn]] void Fail(const std::string& what) {
  fuzz::Fail(kTarget, what);
}

[[noreturn]] void ProgramEnded(uint8_t code) {
  Fail("the player ended the program with code " + std::to_string(code));
}

// The card memory the loader would fill for this file: the sample lengths of its header, read the
// way the loader reads them (31 headers when a tag matches, else 15; missing bytes as zeros).
uint32_t UploadBytes(const uint8_t* data, size_t size) {
  auto byte = [&](size_t at) -> uint32_t { return at < size ? data[at] : 0; };
  bool tagged = false;
  for (const char* tag : {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"}) {
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && byte(1080 + i) == uint8_t(tag[i]);
    tagged = tagged || same;
  }
  uint32_t total = 0;
  for (int i = 0; i < (tagged ? 31 : 15); ++i) {
    uint32_t words = byte(20 + 30 * i + 22) << 8 | byte(20 + 30 * i + 23);
    if (words >= 3) total += 2 * words;
  }
  return total;
}

void WriteModule(const uint8_t* data, size_t size) {
  FILE* file = fopen(kModuleFile, "wb");
  if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    Fail("cannot write the module file");
}

// The loaded module as the loader left it.
void CheckLoadedModule() {
  using namespace player;
  if (ChannelCount != 4 && ChannelCount != 6 && ChannelCount != 8)
    Fail("channel count " + std::to_string(ChannelCount));
  if (SongLength > kOrderEntries) Fail("song length " + std::to_string(SongLength));
  for (int i = 0; i < kMaxSamples; ++i) {
    if (uint32_t(SampleLoopStart[i]) + SampleLoopLength[i] > SampleLength[i])
      Fail("the loop of sample " + std::to_string(i + 1) + " runs past its end");
  }
}

// After each interrupt: the last row fetched lay inside the pattern block.
void CheckSongPosition() {
  using namespace player;
  uint32_t start = platform::FarLinear(PatternBlock);
  uint32_t end = start + uint32_t(PatternCount) * kRowsPerPattern * ChannelCount * kCellBytes;
  uint32_t row = platform::FarLinear(RowPointer);
  if (RowPointer != 0 && (row < start || row > end))
    Fail("the next row lies outside the pattern block");
  // A position jump leaves its parameter there until the next row tick, up to 255.
  if (OrderCounter > 0xFF) Fail("order counter " + std::to_string(OrderCounter));
  if (CurrentRow >= kRowsPerPattern) Fail("current row " + std::to_string(CurrentRow));
  if (Speed == 0) Fail("speed 0");
  for (int i = 0; i < ChannelCount; ++i) {
    if (Channels[i].Volume > 64) Fail("channel volume " + std::to_string(Channels[i].Volume));
    if (Channels[i].Sample > kMaxSamples)
      Fail("channel sample " + std::to_string(Channels[i].Sample));
  }
}

void CheckNothingLeft() {
  if (machine::ReadVector(8) != clock_vector) Fail("interrupt 8 was not given back");
  if (machine::TimerDivisor() != kBiosTimerDivisor) Fail("the timer was left at another rate");
  if (!machine::InterruptsEnabled()) Fail("interrupts were left disabled");
  if (machine::LargestFreeBlock() != free_paragraphs) Fail("DOS memory was lost");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterOwnFolder();
  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  platform::host::SetExitHandler(ProgramEnded);
  player::StartPlayer();
  uint16_t base = player::gf1::GusBase;
  machine::ReleasePorts(base, uint16_t(base + player::gf1::kLastPort));  // no card: all ones
  // Nor a synthesizer rendering in the background: its next frame lies beyond any time reached.
  machine::GusChip().next_frame_time = UINT64_MAX;
  clock_vector = machine::ReadVector(8);
  free_paragraphs = machine::LargestFreeBlock();
  verbose = getenv("FUZZ_VERBOSE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (UploadBytes(data, size) > kMaxUploadBytes) return 0;
  WriteModule(data, size);
  player::StartPlayer();
  platform::host::ClearExitProcs();
  player::ResetPlayer();
  player::LoadModule(kModuleFile);
  if (player::ModuleLoaded) {
    CheckLoadedModule();
    player::StartMusic();
    if (!player::MusicPlaying) Fail("a loaded module did not start");
    for (int i = 0; i < kPlaybackInterrupts; ++i) {
      machine::RunTimerInterrupts(1);
      CheckSongPosition();
    }
  } else if (player::PlayerError != player::kLoadNoMemory) {
    Fail("a failed load gave error " + std::to_string(player::PlayerError));
  }
  if (verbose)
    fprintf(stderr, "loaded=%d error=%u channels=%u patterns=%u order=%u row=%u\n",
            player::ModuleLoaded, unsigned(player::PlayerError), unsigned(player::ChannelCount),
            unsigned(player::PatternCount), unsigned(player::OrderCounter),
            unsigned(player::RowCounter));
  player::ResetPlayer();
  CheckNothingLeft();
  return 0;
}
