// Host cost of the player's timer interrupt on the virtual PC, by kind (plain, row tick, effect
// tick, fade pass, voice pass) on an 8-channel module, against a null handler in the same run;
// and the port accesses of the worst interrupt of each kind, which on the ISA bus (about 1 us
// each) must stay well inside the 1 ms between interrupts.
//
// The card's ports are left free (no synthesizer behind them), so the figures are the player's
// and the bus's, not the GF1 model's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/dos_files.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "player/gf1/card.h"
#include "player/player.h"
#include "player/song.h"
#include "player/timer.h"
#include "tools/modfile/mod_writer.h"

namespace {

// Eight channels busy on every row: notes with alternating samples (restarts and sample
// switches), and effects that work on every tick.
modfile::Module BusyModule() {
  modfile::Module mod;
  mod.tag = "8CHN";
  for (int s = 0; s < 8; ++s) {
    std::vector<int8_t> data(size_t(2000 + 500 * s));
    for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t((i * (s + 3)) & 0xFF);
    mod.samples[size_t(s)] = {.name = "s" + std::to_string(s),
                              .data = data,
                              .volume = 50,
                              .loop_start = s % 2 ? 200u : 0u,
                              .loop_length = s % 2 ? 1000u : 0u};
  }
  const char* notes[] = {"C-2", "E-2", "G-2", "C-3", "D-1", "A-2", "F-3", "B-1"};
  const char* effects[] = {"047", "448", "A02", "310", "E93", "612", "C30", "120"};
  for (int p = 0; p < 4; ++p) {
    modfile::Pattern& pattern = mod.patterns.emplace_back(8);
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < 8; ++c) {
        char cell[16];
        snprintf(cell, sizeof cell, "%s %02d %s", notes[(row + c + p) % 8], 1 + (row + c) % 8,
                 effects[(c + row / 4) % 8]);
        pattern.Set(row, c, cell);
      }
  }
  mod.orders = {0, 1, 2, 3};
  return mod;
}

std::string module_path;

void BootWithoutCard() {
  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  player::StartPlayer();
  uint16_t base = player::gf1::GusBase;
  machine::ReleasePorts(base, uint16_t(base + player::gf1::kLastPort));
}

void StartBusyModule() {
  BootWithoutCard();
  if (module_path.empty()) {
    module_path = "/tmp/player_bench_" + std::to_string(getpid()) + ".mod";
    modfile::SaveMod(BusyModule(), module_path);
  }
  player::ResetPlayer();
  player::LoadModule(platform::Str(machine::DosPathOfHostFile(module_path).c_str()));
  player::StartMusic();
  machine::RunTimerInterrupts(2000);  // into the song
}

uint32_t NullHandler() {
  platform::Out8(0x20, 0x20);
  return platform::kReturnFromInterrupt;
}

void BM_NullHandler(benchmark::State& state) {
  BootWithoutCard();
  platform::SetVector(8, platform::MakeHandler(NullHandler));
  platform::Out8(0x43, 0x36);
  platform::Out8(0x40, 0xA9);
  platform::Out8(0x40, 0x04);
  for (auto _ : state) machine::RunTimerInterrupts(1);
}
BENCHMARK(BM_NullHandler);

// Puts the handler's counters where the next interrupt is of the wanted kind.
enum Kind { kPlain, kRowTick, kEffectTick, kFadePass, kVoicePass };

void Prepare(Kind kind) {
  player::ChainCountdown = 55;
  switch (kind) {
    case kPlain:
      player::TempoAccumulator = 0;
      player::SubTick = 10;
      break;
    case kRowTick:
      player::TempoAccumulator = 0xFFFFFFFF;
      player::SpeedCountdown = 1;
      break;
    case kEffectTick:
      player::TempoAccumulator = 0xFFFFFFFF;
      player::SpeedCountdown = 3;
      break;
    case kFadePass:
    case kVoicePass:
      player::TempoAccumulator = 0;
      player::SubTick = kind == kFadePass ? 3 : 4;
      // The worst case: every channel restarts with a new sample.
      for (int c = 0; c < 8; ++c) {
        player::Channels[c].VoiceAction = player::kVoiceRestart;
        player::Channels[c].Sample = 1;
        player::Channels[c].PrevSample = 2;
        player::Channels[c].Volume = 40;
        player::Channels[c].PrevVolume = 20;
      }
      break;
  }
}

void BM_PlayerInterrupt(benchmark::State& state) {
  StartBusyModule();
  Kind kind = Kind(state.range(0));
  for (auto _ : state) {
    Prepare(kind);
    machine::RunTimerInterrupts(1);
  }
  const char* names[] = {"plain", "row tick", "effect tick", "fade pass", "voice pass"};
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_PlayerInterrupt)->DenseRange(kPlain, kVoicePass);

// Port accesses of the worst interrupt of each kind: the busy module as it plays, then the
// forced worst voice pass.
void BM_PortAccessesOfTheWorstInterrupts(benchmark::State& state) {
  size_t worst[5] = {}, played_fade = 0, played_voice = 0;
  for (auto _ : state) {
    StartBusyModule();
    machine::StartPortRecording();
    for (int i = 0; i < 12000; ++i) {
      uint16_t sub_tick_before = player::SubTick;
      machine::ClearPortRecording();
      machine::RunTimerInterrupts(1);
      size_t count = machine::RecordedPortAccesses().size();
      Kind kind = kPlain;
      if (player::SubTick == 0) {
        kind = player::SpeedCountdown == player::Speed ? kRowTick : kEffectTick;
      } else if (sub_tick_before == 3 && player::SubTick == 4) {
        kind = kFadePass;
      } else if (sub_tick_before == 4 && player::SubTick >= 16) {
        kind = kVoicePass;
      }
      worst[kind] = std::max(worst[kind], count);
    }
    played_fade = worst[kFadePass];
    played_voice = worst[kVoicePass];
    for (Kind forced : {kFadePass, kVoicePass}) {
      Prepare(forced);
      machine::ClearPortRecording();
      machine::RunTimerInterrupts(1);
      worst[forced] = std::max(worst[forced], machine::RecordedPortAccesses().size());
    }
    machine::StopPortRecording();
  }
  state.counters["plain"] = double(worst[kPlain]);
  state.counters["row_tick"] = double(worst[kRowTick]);
  state.counters["effect_tick"] = double(worst[kEffectTick]);
  state.counters["fade_pass"] = double(worst[kFadePass]);
  state.counters["voice_pass"] = double(worst[kVoicePass]);
  state.counters["fade_pass_played"] = double(played_fade);
  state.counters["voice_pass_played"] = double(played_voice);
}
BENCHMARK(BM_PortAccessesOfTheWorstInterrupts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
