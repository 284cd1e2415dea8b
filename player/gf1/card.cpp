#include "player/gf1/card.h"

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "player/tables/card_tables.h"

namespace player::gf1 {

uint16_t GusBase = kDefaultGusBase;

namespace {

uint16_t Port(uint16_t offset) {
  return uint16_t(GusBase + offset);
}

void SelectRegister(uint8_t reg) {
  platform::Out8(Port(kRegisterSelectPort), reg);
}

void WriteDramAddress(uint16_t low, uint8_t high) {
  WriteRegister16(kDramAddressLow, low);
  WriteRegister8(kDramAddressHigh, high);
}

// Advances a card-memory address held as low word and high byte; true when the high byte moved.
bool AdvanceAddress(uint16_t& low, uint8_t& high) {
  if (++low != 0) return false;
  ++high;
  return true;
}

// The settle reads the reset leaves between its steps: the IRQ status port and three registers
// whose reading clears them.
void ClearCardStatus() {
  ReadRegister8(kDmaControl);
  ReadRegister8(kSamplingControl);
  ReadRegister8(kIrqSource);
}

}  // namespace

void WriteRegister8(uint8_t reg, uint8_t value) {
  SelectRegister(reg);
  platform::Out8(Port(kData8Port), value);
}

void WriteRegister16(uint8_t reg, uint16_t value) {
  SelectRegister(reg);
  platform::Out16(Port(kData16Port), value);
}

uint8_t ReadRegister8(uint8_t reg) {
  SelectRegister(reg);
  return platform::In8(Port(kData8Port));
}

uint16_t ReadRegister16(uint8_t reg) {
  SelectRegister(reg);
  return platform::In16(Port(kData16Port));
}

void GusReset() {
  tables::BuildFrequencyTable();
  platform::DisableInterrupts();
  WriteMixControl(kLineInAndOutOff);
  WriteRegister8(kReset, kResetHold);
  GusDelay();
  WriteRegister8(kReset, kResetRun);
  GusDelay();
  WriteRegister8(kDmaControl, 0);
  WriteRegister8(kTimerControl, 0);
  WriteRegister8(kSamplingControl, 0);
  WriteRegister8(kActiveVoices, kTwentyActiveVoices);
  platform::In8(Port(kIrqStatusPort));
  ClearCardStatus();
  for (int voice = kCardVoices - 1; voice >= 0; --voice) {
    SelectVoice(uint8_t(voice));
    StopVoice();
    StopRamp();
  }
  ClearCardStatus();
  WriteRegister8(kReset, kResetRunWithDacs);
  for (int voice = 0; voice < kInitialisedVoices; ++voice) {
    SelectVoice(uint8_t(voice));
    WriteRegister8(kRampRate, kResetRampRate);
    WriteRegister16(kCurrentVolume, tables::VolumeTable[0]);
  }
  WriteMixControl(kLineInAndOutOn);
  platform::EnableInterrupts();
}

void WriteMixControl(uint8_t value) {
  platform::Out8(Port(kMixControlPort), value);
}

void GusDelay() {
  for (int i = 0; i < 6; ++i) platform::In8(Port(kMixControlPort));
}

void DramPoke(uint16_t low, uint8_t high, uint8_t value) {
  WriteDramAddress(low, high);
  platform::Out8(Port(kDramDataPort), value);
}

uint8_t DramPeek(uint16_t low, uint8_t high) {
  WriteDramAddress(low, high);
  return platform::In8(Port(kDramDataPort));
}

// The byte goes to the address in hand before the low word is advanced; when the low word wraps the
// high byte is rewritten for the next byte, so a byte at low word 0xFFFF stays in its own 64 KiB.
void DramUpload(uint16_t low, uint8_t high, const uint8_t* source, uint16_t count, uint8_t sign) {
  platform::DisableInterrupts();
  WriteRegister8(kDramAddressHigh, high);
  platform::EnableInterrupts();
  for (uint16_t i = 0; i < count; ++i) {
    platform::DisableInterrupts();
    WriteRegister16(kDramAddressLow, low);
    platform::EnableInterrupts();
    platform::Out8(Port(kDramDataPort), uint8_t(source[i] ^ sign));
    if (AdvanceAddress(low, high)) {
      platform::DisableInterrupts();
      WriteRegister8(kDramAddressHigh, high);
      platform::EnableInterrupts();
    }
  }
}

void DramDownload(uint16_t low, uint8_t high, uint8_t* destination, uint16_t count) {
  WriteRegister8(kDramAddressHigh, high);
  for (uint16_t i = 0; i < count; ++i) {
    WriteRegister16(kDramAddressLow, low);
    destination[i] = platform::In8(Port(kDramDataPort));
    if (AdvanceAddress(low, high)) WriteRegister8(kDramAddressHigh, high);
  }
}

void SelectVoice(uint8_t voice) {
  platform::Out8(Port(kVoiceSelectPort), voice);
}

void StopVoice() {
  WriteRegister8(kVoiceControl, kVoiceStopped);
}

void StopRamp() {
  WriteRegister8(kRampControl, kVoiceStopped);
}

void SetVoicePosition(uint32_t address) {
  WriteRegister16(kCurrentAddressHigh, AddressHighForm(address));
  WriteRegister16(kCurrentAddressLow, AddressLowForm(address));
}

void SetLoopStart(uint32_t address) {
  WriteRegister16(kLoopStartHigh, AddressHighForm(address));
  WriteRegister16(kLoopStartLow, AddressLowForm(address));
}

void SetLoopEnd(uint32_t address) {
  WriteRegister16(kLoopEndHigh, AddressHighForm(address));
  WriteRegister16(kLoopEndLow, AddressLowForm(address));
}

void SetLoopBounds(uint32_t start, uint32_t end) {
  SetLoopStart(start);
  SetLoopEnd(end);
}

void StartVoice(uint8_t mode) {
  WriteRegister8(kVoiceControl, mode);
}

void SetVoiceFrequency(uint16_t value) {
  WriteRegister16(kFrequencyControl, value);
}

void SetVoiceFrequencyHz(uint16_t hz) {
  SetVoiceFrequency(uint16_t(hz / 30));
}

void SetVoiceVolume(uint16_t volume) {
  WriteRegister16(kCurrentVolume, volume);
}

// The ramp registers are 8-bit, written with a 16-bit access of the whole volume word so that its
// high byte lands in them. The ramp runs from the voice's current volume to the bound in its
// direction, at the rate the reset set.
void RampVolume(uint16_t from, uint16_t to) {
  StopRamp();
  bool down = from >= to;
  WriteRegister16(kRampStart, down ? to : from);
  WriteRegister16(kRampEnd, down ? from : to);
  WriteRegister8(kRampControl, down ? kRampDown : kRampUp);
}

void SetVoicePan(uint8_t pan) {
  WriteRegister8(kPanPosition, pan);
}

uint16_t ReadVoicePosition() {
  uint16_t high = ReadRegister16(kReadCurrentAddressHigh);
  uint16_t low = ReadRegister16(kReadCurrentAddressLow);
  return uint16_t((high << 7) | ((low >> 9) & 0x7F));
}

void ProgramVoice(uint32_t start, uint32_t loop_start, uint32_t end, uint8_t mode) {
  SetVoicePosition(start);
  SetLoopBounds(loop_start, end);
  StartVoice(mode);
}

}  // namespace player::gf1
