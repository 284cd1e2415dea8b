#include "machine/gus_card.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "machine/machine.h"
#include "machine/port_bus.h"

namespace machine {
namespace {

constexpr uint32_t kPollBlockFrames = 512;

Gf1* chip = nullptr;
struct CardUse {
  uint64_t first_frame_plus_one;  // 0 while no program has reached the card
  uint64_t shown_frame_plus_one;  // 0 until machine time reaches where the run is shown from
};
CardUse* use = nullptr;
uint16_t base = 0x220;
std::function<void()> consumer;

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

// Every access renders the card up to now first, so the frames so far are those before it.
void NoteUse() {
  if (!use->first_frame_plus_one) use->first_frame_plus_one = chip->frames_rendered + 1;
}

uint8_t In8(uint16_t port) {
  CatchUpGus();
  NoteUse();
  return Gf1In8(*chip, uint16_t(port - base));
}
void Out8(uint16_t port, uint8_t value) {
  CatchUpGus();
  NoteUse();
  Gf1Out8(*chip, uint16_t(port - base), value);
}
uint16_t In16(uint16_t port) {
  CatchUpGus();
  NoteUse();
  return Gf1In16(*chip, uint16_t(port - base));
}
void Out16(uint16_t port, uint16_t value) {
  CatchUpGus();
  NoteUse();
  Gf1Out16(*chip, uint16_t(port - base), value);
}

// Renders what the ring has room for and lets the consumer take it, until the rest fits.
void RenderWithinTheRing() {
  for (;;) {
    const uint64_t due = Gf1FramesBefore(*chip, Now());
    const uint64_t room = kGf1RingFrames - Gf1QueuedFrames(*chip);
    if (due <= chip->frames_rendered + room) return;
    Gf1RenderFrames(*chip, room);
    consumer();
    if (Gf1QueuedFrames(*chip) == kGf1RingFrames) return;  // it took nothing: the loss is counted
  }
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
  if (st.sound_backpressure) {
    // Faster than the recording is written (always unpaced; catching up when paced): let the
    // output take what is there before rendering more, so that nothing is lost.
    while (Gf1QueuedFrames(*chip) > kGf1RingFrames / 2) usleep(500);
  }
  if (consumer) RenderWithinTheRing();
  Gf1CatchUp(*chip, Now());
}

uint64_t GusFirstUseFrame() {
  return use && use->first_frame_plus_one ? use->first_frame_plus_one - 1 : kGusNeverUsed;
}

uint64_t GusShownFrame() {
  if (!State().shown_from) return 0;
  return use && use->shown_frame_plus_one ? use->shown_frame_plus_one - 1 : kGusNeverUsed;
}

void SetGusConsumer(std::function<void()> take_frames) {
  consumer = std::move(take_frames);
}

// Between the program's own card accesses, time passing renders the output in blocks: a frame
// at a time would cost the mixer's per-voice work at every poll. Whoever needs every frame up to
// now calls CatchUpGus.
void CatchUpGusOnPoll() {
  if (!chip) return;
  const MachineState& st = State();  // read once: this runs at every platform call
  // The frame at which a run started later is shown from, worked out once the card plays at the
  // rate it has then.
  if (!use->shown_frame_plus_one && st.shown_from && st.now >= st.shown_from)
    use->shown_frame_plus_one = Gf1FramesBefore(*chip, st.shown_from) + 1;
  if (Gf1FramesDue(*chip, st.now, kPollBlockFrames)) CatchUpGus();
}

void AttachGus(bool booting) {
  bool created = false;
  chip = &Named<Gf1>("gf1", &created);
  use = &Named<CardUse>("gus-card-use");
  if (booting || created) {
    Gf1PowerOn(*chip, Now());
    *use = CardUse{};
  }
  base = BaseFromEnvironment();
  const PortDevice device{In8, Out8, In16, Out16};
  ClaimPorts(base, uint16_t(base + 0x00F), device);
  ClaimPorts(uint16_t(base + 0x100), uint16_t(base + 0x10F), device);
  AddPollHook(CatchUpGusOnPoll);
}

}  // namespace machine
