// The card's ports and the GF1 registers behind them.
#include <array>
#include <cstring>

#include "machine/gf1/gf1.h"

namespace machine {
namespace {

constexpr uint16_t kMixControlPort = 0x000;
constexpr uint16_t kIrqStatusPort = 0x006;
constexpr uint16_t kVoiceSelectPort = 0x102;
constexpr uint16_t kRegisterSelectPort = 0x103;
constexpr uint16_t kDataLowPort = 0x104;
constexpr uint16_t kDataHighPort = 0x105;
constexpr uint16_t kDramPort = 0x107;
constexpr uint8_t kOpenBus = 0xFF;

constexpr uint8_t kIrqTerminalCount = 0x40;  // DMA and sampling controls: pending bit, read only
constexpr uint8_t kWaveIrqStatus = 0x20;
constexpr uint8_t kRampIrqStatus = 0x40;

Gf1Voice& Selected(Gf1& g) {
  return g.voices[g.voice_select & (kGf1Voices - 1)];
}

// Address registers: high form bits 12..0 are address bits 19..7; low form bits 15..9 address bits
// 6..0 and bits 8..0 the fraction, of which the loop bounds keep the top four.
constexpr int32_t kHighFormMask = 0x1FFF;
constexpr int32_t kBoundLowMask = 0xFFE0;
int32_t WithHighForm(int32_t pos, uint16_t v) {
  return (pos & 0xFFFF) | ((v & kHighFormMask) << 16);
}
int32_t WithLowForm(int32_t pos, uint16_t v, int32_t keep) {
  return (pos & ~0xFFFF) | (v & keep);
}
uint16_t HighForm(int32_t pos) {
  return static_cast<uint16_t>((pos >> 16) & kHighFormMask);
}
uint16_t LowForm(int32_t pos) {
  return static_cast<uint16_t>(pos & 0xFFFF);
}

uint8_t ControlAsWritten(uint16_t v) {
  uint8_t c = static_cast<uint8_t>(v);
  if (c & kGf1Stop) c |= kGf1Stopped;
  return c;
}

void WriteVoiceControl(Gf1& g, uint16_t v) {
  Selected(g).wave.ctrl = ControlAsWritten(v);
}
void WriteFrequency(Gf1& g, uint16_t v) {
  Selected(g).frequency = v;
  Selected(g).wave.inc = v >> 1;  // bit 0 is not used
}
void WriteStartHigh(Gf1& g, uint16_t v) {
  Selected(g).wave.start = WithHighForm(Selected(g).wave.start, v);
}
void WriteStartLow(Gf1& g, uint16_t v) {
  Selected(g).wave.start = WithLowForm(Selected(g).wave.start, v, kBoundLowMask);
}
void WriteEndHigh(Gf1& g, uint16_t v) {
  Selected(g).wave.end = WithHighForm(Selected(g).wave.end, v);
}
void WriteEndLow(Gf1& g, uint16_t v) {
  Selected(g).wave.end = WithLowForm(Selected(g).wave.end, v, kBoundLowMask);
}
void WriteRampRate(Gf1& g, uint16_t v) {
  Gf1Voice& voice = Selected(g);
  voice.ramp_rate = static_cast<uint8_t>(v);
  voice.ramp.inc = v & 0x3F;
  voice.ramp.period = static_cast<uint16_t>(1u << (3 * ((v >> 6) & 3)));
  if (voice.ramp.count >= voice.ramp.period) voice.ramp.count = 0;
}
void WriteRampStart(Gf1& g, uint16_t v) {
  Selected(g).ramp.start = (v & 0xFF) << 4;
}
void WriteRampEnd(Gf1& g, uint16_t v) {
  Selected(g).ramp.end = (v & 0xFF) << 4;
}
void WriteVolume(Gf1& g, uint16_t v) {
  Selected(g).ramp.pos = v >> 4;
}
void WritePositionHigh(Gf1& g, uint16_t v) {
  Selected(g).wave.pos = WithHighForm(Selected(g).wave.pos, v);
}
void WritePositionLow(Gf1& g, uint16_t v) {
  Selected(g).wave.pos = WithLowForm(Selected(g).wave.pos, v, 0xFFFF);
}
void WritePan(Gf1& g, uint16_t v) {
  Selected(g).pan = v & 15;
}
void WriteRampControl(Gf1& g, uint16_t v) {
  Gf1Controller& ramp = Selected(g).ramp;
  ramp.ctrl = ControlAsWritten(v);
  ramp.count = 0;  // a (re)started ramp takes its first step a whole rate period later
}
void WriteActiveVoices(Gf1& g, uint16_t v) {
  const uint32_t n = (v & 0x1F) + 1u;
  g.active_voices = static_cast<uint8_t>(n < kGf1MinActiveVoices ? kGf1MinActiveVoices : n);
}
void WriteDmaControl(Gf1& g, uint16_t v) {
  g.dma_control = static_cast<uint8_t>(v);
}
void WriteDmaAddress(Gf1& g, uint16_t v) {
  g.dma_address = v;
}
void WriteDramLow(Gf1& g, uint16_t v) {
  g.dram_address = (g.dram_address & 0xFF0000u) | v;
}
void WriteDramHigh(Gf1& g, uint16_t v) {
  g.dram_address = (g.dram_address & 0xFFFFu) | (static_cast<uint32_t>(v & 0xFF) << 16);
}
void WriteTimerControl(Gf1& g, uint16_t v) {
  g.timer_control = static_cast<uint8_t>(v);
}
void WriteTimer1(Gf1& g, uint16_t v) {
  g.timer1_count = static_cast<uint8_t>(v);
}
void WriteTimer2(Gf1& g, uint16_t v) {
  g.timer2_count = static_cast<uint8_t>(v);
}
void WriteSamplingRate(Gf1& g, uint16_t v) {
  g.sampling_rate = static_cast<uint8_t>(v);
}
void WriteSamplingControl(Gf1& g, uint16_t v) {
  g.sampling_control = static_cast<uint8_t>(v);
}
void WriteJoystickTrim(Gf1& g, uint16_t v) {
  g.joystick_trim = static_cast<uint8_t>(v);
}

void ResetVoices(Gf1& g) {
  for (Gf1Voice& v : g.voices) {
    v = Gf1Voice{};
    v.wave.ctrl = kGf1Stopped | kGf1Stop;
    v.wave.period = 1;
    v.ramp.ctrl = kGf1Stopped | kGf1Stop;
    v.ramp.period = 1;
    v.pan = 7;
  }
}

// Holding the chip in reset puts every voice and global register back to its power-on value;
// card memory keeps its contents.
void WriteReset(Gf1& g, uint16_t v) {
  g.reset = static_cast<uint8_t>(v & (kGf1ResetRun | kGf1ResetDacsOn | kGf1ResetIrqsOn));
  if (g.reset & kGf1ResetRun) return;
  ResetVoices(g);
  g.dma_control = g.timer_control = g.timer1_count = g.timer2_count = 0;
  g.sampling_rate = g.sampling_control = 0;
  g.dma_address = 0;
  g.active_voices = kGf1MinActiveVoices;
}

uint16_t ReadVoiceControl(Gf1& g) {
  return Selected(g).wave.ctrl;
}
uint16_t ReadFrequency(Gf1& g) {
  return Selected(g).frequency;
}
uint16_t ReadStartHigh(Gf1& g) {
  return HighForm(Selected(g).wave.start);
}
uint16_t ReadStartLow(Gf1& g) {
  return LowForm(Selected(g).wave.start);
}
uint16_t ReadEndHigh(Gf1& g) {
  return HighForm(Selected(g).wave.end);
}
uint16_t ReadEndLow(Gf1& g) {
  return LowForm(Selected(g).wave.end);
}
uint16_t ReadRampRate(Gf1& g) {
  return Selected(g).ramp_rate;
}
uint16_t ReadRampStart(Gf1& g) {
  return static_cast<uint16_t>(Selected(g).ramp.start >> 4);
}
uint16_t ReadRampEnd(Gf1& g) {
  return static_cast<uint16_t>(Selected(g).ramp.end >> 4);
}
uint16_t ReadVolume(Gf1& g) {
  return static_cast<uint16_t>(Selected(g).ramp.pos << 4);
}
uint16_t ReadPositionHigh(Gf1& g) {
  return HighForm(Selected(g).wave.pos);
}
uint16_t ReadPositionLow(Gf1& g) {
  return LowForm(Selected(g).wave.pos);
}
uint16_t ReadPan(Gf1& g) {
  return Selected(g).pan;
}
uint16_t ReadRampControl(Gf1& g) {
  return Selected(g).ramp.ctrl;
}
uint16_t ReadActiveVoices(Gf1& g) {
  return 0xC0 | (g.active_voices - 1);
}
uint16_t ReadDmaControl(Gf1& g) {
  return g.dma_control & ~kIrqTerminalCount;
}
uint16_t ReadDmaAddress(Gf1& g) {
  return g.dma_address;
}
uint16_t ReadDramLow(Gf1& g) {
  return static_cast<uint16_t>(g.dram_address);
}
uint16_t ReadDramHigh(Gf1& g) {
  return static_cast<uint8_t>(g.dram_address >> 16);
}
uint16_t ReadTimerControl(Gf1& g) {
  return g.timer_control;
}
uint16_t ReadSamplingControl(Gf1& g) {
  return g.sampling_control & ~kIrqTerminalCount;
}
uint16_t ReadReset(Gf1& g) {
  return g.reset;
}

// IRQ source: the lowest voice with a wave or ramp interrupt pending; bit 7 clear = wave, bit 6
// clear = ramp, bits 4..0 the voice. Reading it acknowledges that voice's interrupts.
uint16_t ReadIrqSource(Gf1& g) {
  for (uint32_t i = 0; i < kGf1Voices; ++i) {
    Gf1Voice& v = g.voices[i];
    const bool wave = v.wave.ctrl & kGf1IrqPending;
    const bool ramp = v.ramp.ctrl & kGf1IrqPending;
    if (!wave && !ramp) continue;
    v.wave.ctrl &= ~kGf1IrqPending;
    v.ramp.ctrl &= ~kGf1IrqPending;
    return static_cast<uint16_t>(0x20 | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40) | i);
  }
  return 0xE0;
}

struct Register {
  bool wide;  // 16-bit register
  void (*write)(Gf1&, uint16_t);
  uint16_t (*read)(Gf1&);
};

constexpr std::array<Register, 256> kRegisters = [] {
  std::array<Register, 256> r{};
  auto set = [&r](int number, bool wide, void (*write)(Gf1&, uint16_t), uint16_t (*read)(Gf1&)) {
    r[number] = Register{wide, write, read};
  };
  set(0x00, false, WriteVoiceControl, nullptr);
  set(0x01, true, WriteFrequency, nullptr);
  set(0x02, true, WriteStartHigh, nullptr);
  set(0x03, true, WriteStartLow, nullptr);
  set(0x04, true, WriteEndHigh, nullptr);
  set(0x05, true, WriteEndLow, nullptr);
  set(0x06, false, WriteRampRate, nullptr);
  set(0x07, false, WriteRampStart, nullptr);
  set(0x08, false, WriteRampEnd, nullptr);
  set(0x09, true, WriteVolume, nullptr);
  set(0x0A, true, WritePositionHigh, nullptr);
  set(0x0B, true, WritePositionLow, nullptr);
  set(0x0C, false, WritePan, nullptr);
  set(0x0D, false, WriteRampControl, nullptr);
  set(0x0E, false, WriteActiveVoices, nullptr);
  set(0x41, false, WriteDmaControl, ReadDmaControl);
  set(0x42, true, WriteDmaAddress, ReadDmaAddress);
  set(0x43, true, WriteDramLow, ReadDramLow);
  set(0x44, false, WriteDramHigh, ReadDramHigh);
  set(0x45, false, WriteTimerControl, ReadTimerControl);
  set(0x46, false, WriteTimer1, nullptr);
  set(0x47, false, WriteTimer2, nullptr);
  set(0x48, false, WriteSamplingRate, nullptr);
  set(0x49, false, WriteSamplingControl, ReadSamplingControl);
  set(0x4B, false, WriteJoystickTrim, nullptr);
  set(0x4C, false, WriteReset, ReadReset);
  set(0x80, false, nullptr, ReadVoiceControl);
  set(0x81, true, nullptr, ReadFrequency);
  set(0x82, true, nullptr, ReadStartHigh);
  set(0x83, true, nullptr, ReadStartLow);
  set(0x84, true, nullptr, ReadEndHigh);
  set(0x85, true, nullptr, ReadEndLow);
  set(0x86, false, nullptr, ReadRampRate);
  set(0x87, false, nullptr, ReadRampStart);
  set(0x88, false, nullptr, ReadRampEnd);
  set(0x89, true, nullptr, ReadVolume);
  set(0x8A, true, nullptr, ReadPositionHigh);
  set(0x8B, true, nullptr, ReadPositionLow);
  set(0x8C, false, nullptr, ReadPan);
  set(0x8D, false, nullptr, ReadRampControl);
  set(0x8E, false, nullptr, ReadActiveVoices);
  set(0x8F, false, nullptr, ReadIrqSource);
  return r;
}();

// The selected register as seen through the data ports: 16-bit registers whole, 8-bit ones in the
// high byte (the byte at +0x105).
uint16_t ReadData(Gf1& g) {
  const Register& r = kRegisters[g.register_select];
  if (!r.read) return 0;
  const uint16_t v = r.read(g);
  return r.wide ? v : static_cast<uint16_t>(v << 8);
}

void WriteDataHigh(Gf1& g, uint8_t high) {
  const Register& r = kRegisters[g.register_select];
  if (!r.write) return;
  r.write(g, r.wide ? static_cast<uint16_t>(high << 8 | g.data_latch) : high);
}

uint8_t IrqStatus(const Gf1& g) {
  uint8_t status = 0;
  for (const Gf1Voice& v : g.voices) {
    if (v.wave.ctrl & kGf1IrqPending) status |= kWaveIrqStatus;
    if (v.ramp.ctrl & kGf1IrqPending) status |= kRampIrqStatus;
  }
  return status;
}

}  // namespace

void Gf1PowerOnRegisters(Gf1& g) {
  g.mix_control = kGf1MixLineInOff | kGf1MixLineOutOff;
  g.voice_select = g.register_select = g.data_latch = 0;
  g.dram_address = 0;
  g.joystick_trim = 0;
  WriteReset(g, 0);
}

void Gf1Out8(Gf1& g, uint16_t offset, uint8_t value) {
  switch (offset) {
    case kMixControlPort:
      g.mix_control = value;
      break;
    case kVoiceSelectPort:
      g.voice_select = value;
      break;
    case kRegisterSelectPort:
      g.register_select = value;
      break;
    case kDataLowPort:
      g.data_latch = value;
      break;
    case kDataHighPort:
      WriteDataHigh(g, value);
      break;
    case kDramPort:
      g.dram[g.dram_address & kGf1DramMask] = value;
      break;
    default:
      break;
  }
}

void Gf1Out16(Gf1& g, uint16_t offset, uint16_t value) {
  Gf1Out8(g, offset, static_cast<uint8_t>(value));
  Gf1Out8(g, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Gf1In8(Gf1& g, uint16_t offset) {
  switch (offset) {
    case kIrqStatusPort:
      return IrqStatus(g);
    case kVoiceSelectPort:
      return g.voice_select;
    case kRegisterSelectPort:
      return g.register_select;
    case kDataLowPort:
      return static_cast<uint8_t>(ReadData(g));
    case kDataHighPort:
      return static_cast<uint8_t>(ReadData(g) >> 8);
    case kDramPort:
      return g.dram[g.dram_address & kGf1DramMask];
    default:
      return kOpenBus;
  }
}

uint16_t Gf1In16(Gf1& g, uint16_t offset) {
  // One read of the register, so read side effects (0x8F) happen once.
  if (offset == kDataLowPort) return ReadData(g);
  const uint8_t low = Gf1In8(g, offset);
  return static_cast<uint16_t>(low | Gf1In8(g, static_cast<uint16_t>(offset + 1)) << 8);
}

uint32_t Gf1ActiveVoices(const Gf1& g) {
  return g.active_voices;
}
uint32_t Gf1FrameRate(const Gf1& g) {
  return Gf1FrameRateFor(g.active_voices);
}

}  // namespace machine
