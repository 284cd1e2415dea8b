// Fuzz target: the GF1 synthesizer's ports and register writes, card memory through the DRAM
// port, rendering, and the output ring, driven by inputs in the language of gf1_program.h.
#include <string>

#include "fuzz_support.h"
#include "gf1_program.h"
#include "machine/gf1/gf1.h"

namespace {

constexpr const char* kTarget = "gf1_registers";
constexpr size_t kMaxFrames = 256 * 8;

machine::Gf1 chip;
int16_t frames[kMaxFrames * 2];
uint64_t now = 0;

[[noreturn]] void Fail(const std::string& what) {
  fuzz::Fail(kTarget, what);
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    uint8_t low = Byte();
    return uint16_t(low | Byte() << 8);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Select(uint8_t voice, uint8_t reg) {
  machine::Gf1Out8(chip, 0x102, voice);
  machine::Gf1Out8(chip, 0x103, reg);
}

void CheckChip() {
  uint32_t voices = machine::Gf1ActiveVoices(chip);
  if (voices < machine::kGf1MinActiveVoices || voices > machine::kGf1Voices)
    Fail("active voices " + std::to_string(voices));
  if (machine::Gf1FrameRate(chip) != machine::Gf1FrameRateFor(voices)) Fail("frame rate");
  if (machine::Gf1QueuedFrames(chip) > machine::kGf1RingFrames)
    Fail("more frames queued than the ring holds");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gf1_program;
  now = 0;
  machine::Gf1PowerOn(chip, now);
  Reader in(data, size);
  while (in.More()) {
    uint8_t op = uint8_t(in.Byte() % kOpCount);
    switch (op) {
      case kOut8: {
        uint16_t port = PortOffset(in.Byte());
        machine::Gf1Out8(chip, port, in.Byte());
        break;
      }
      case kOut16: {
        uint16_t port = PortOffset(in.Byte());
        machine::Gf1Out16(chip, port, in.Word());
        break;
      }
      case kIn8:
        machine::Gf1In8(chip, PortOffset(in.Byte()));
        break;
      case kIn16:
        machine::Gf1In16(chip, PortOffset(in.Byte()));
        break;
      case kSet8: {
        uint8_t voice = in.Byte();
        Select(voice, in.Byte());
        machine::Gf1Out8(chip, 0x105, in.Byte());
        break;
      }
      case kSet16: {
        uint8_t voice = in.Byte();
        Select(voice, in.Byte());
        machine::Gf1Out16(chip, 0x104, in.Word());
        break;
      }
      case kRender:
        machine::Gf1Render(chip, frames, size_t(in.Byte() + 1) * 8);
        break;
      case kAdvance: {
        size_t count = size_t(in.Byte()) + 1;
        now += count * 64;
        machine::Gf1CatchUp(chip, now);
        size_t taken = machine::Gf1TakeFrames(chip, frames, count * 4);
        if (taken > count * 4) Fail("took more frames than asked for");
        break;
      }
    }
    CheckChip();
  }
  return 0;
}
