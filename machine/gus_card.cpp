#include "machine/gus_card.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/machine.h"
#include "machine/port_bus.h"

namespace machine {
namespace {

constexpr uint32_t kPollBlockFrames = 512;

Gf1* chip = nullptr;
uint16_t base = 0x220;

// The first field of ULTRASND is the base port in hexadecimal ("240,3,3,5,5").
uint16_t BaseFromEnvironment() {
  const char* value = getenv("ULTRASND");
  if (!value || !*value) return 0x220;
  std::string text = value;
  std::string field = text.substr(0, text.find(','));
  char* end = nullptr;
  unsigned long port = strtoul(field.c_str(), &end, 16);
  if (end == field.c_str() || *end || port > 0xFEF0) return 0x220;
  return uint16_t(port);
}

uint8_t In8(uint16_t port) {
  CatchUpGus();
  return Gf1In8(*chip, uint16_t(port - base));
}
void Out8(uint16_t port, uint8_t value) {
  CatchUpGus();
  Gf1Out8(*chip, uint16_t(port - base), value);
}
uint16_t In16(uint16_t port) {
  CatchUpGus();
  return Gf1In16(*chip, uint16_t(port - base));
}
void Out16(uint16_t port, uint16_t value) {
  CatchUpGus();
  Gf1Out16(*chip, uint16_t(port - base), value);
}

}  // namespace

uint16_t GusBasePort() {
  return base;
}
Gf1& GusChip() {
  return *chip;
}

void CatchUpGus() {
  if (!chip) return;
  MachineState& st = State();
  if (st.sound_backpressure && st.clock_mode == ClockMode::kVirtual) {
    // Faster than real time: let the output take what is there before rendering more.
    while (Gf1QueuedFrames(*chip) > kGf1RingFrames / 2) usleep(500);
  }
  Gf1CatchUp(*chip, Now());
}

// Between the program's own card accesses, time passing renders the output in blocks: a frame
// at a time would cost the mixer's per-voice work at every poll. Whoever needs every frame up to
// now calls CatchUpGus.
void CatchUpGusOnPoll() {
  if (!chip) return;
  const uint64_t block = uint64_t{kPollBlockFrames} * chip->active_voices * kGf1PitHz;
  if (Now() * kGf1VoiceClock >= chip->next_frame_time + block) CatchUpGus();
}

void AttachGus(bool booting) {
  bool created = false;
  chip = &Named<Gf1>("gf1", &created);
  if (booting || created) Gf1PowerOn(*chip, Now());
  base = BaseFromEnvironment();
  const PortDevice device{In8, Out8, In16, Out16};
  ClaimPorts(base, uint16_t(base + 0x00F), device);
  ClaimPorts(uint16_t(base + 0x100), uint16_t(base + 0x10F), device);
  AddPollHook(CatchUpGusOnPoll);
}

}  // namespace machine
