#pragma once
// The card layer: every port access the player makes to the GF1 synthesizer of the UltraSound.
//
// The voice-select and register-select ports are a cursor that every sequence moves and nothing
// restores: a voice is selected once (SelectVoice) and the voice operations below then work on
// it. No operation waits for the card or reports an error; with no card at GusBase the writes go
// nowhere and the music is silent.
#include <cstdint>

namespace player::gf1 {

// Base I/O port of the card; every port below is an offset from it.
extern uint16_t GusBase;
constexpr uint16_t kDefaultGusBase = 0x220;

// Port offsets from GusBase.
constexpr uint16_t kMixControlPort = 0x000;
constexpr uint16_t kIrqStatusPort = 0x006;
constexpr uint16_t kVoiceSelectPort = 0x102;
constexpr uint16_t kRegisterSelectPort = 0x103;
constexpr uint16_t kData16Port = 0x104;
constexpr uint16_t kData8Port = 0x105;
constexpr uint16_t kDramDataPort = 0x107;
constexpr uint16_t kLastPort = 0x10F;

// GF1 registers.
constexpr uint8_t kVoiceControl = 0x00;
constexpr uint8_t kFrequencyControl = 0x01;
constexpr uint8_t kLoopStartHigh = 0x02;
constexpr uint8_t kLoopStartLow = 0x03;
constexpr uint8_t kLoopEndHigh = 0x04;
constexpr uint8_t kLoopEndLow = 0x05;
constexpr uint8_t kRampRate = 0x06;
constexpr uint8_t kRampStart = 0x07;
constexpr uint8_t kRampEnd = 0x08;
constexpr uint8_t kCurrentVolume = 0x09;
constexpr uint8_t kCurrentAddressHigh = 0x0A;
constexpr uint8_t kCurrentAddressLow = 0x0B;
constexpr uint8_t kPanPosition = 0x0C;
constexpr uint8_t kRampControl = 0x0D;
constexpr uint8_t kActiveVoices = 0x0E;
constexpr uint8_t kDmaControl = 0x41;
constexpr uint8_t kDramAddressLow = 0x43;
constexpr uint8_t kDramAddressHigh = 0x44;
constexpr uint8_t kTimerControl = 0x45;
constexpr uint8_t kSamplingControl = 0x49;
constexpr uint8_t kReset = 0x4C;
constexpr uint8_t kReadCurrentAddressHigh = 0x8A;
constexpr uint8_t kReadCurrentAddressLow = 0x8B;
constexpr uint8_t kIrqSource = 0x8F;

// Values written.
constexpr uint8_t kVoiceStopped = 3;  // voice control and ramp control: stopped
constexpr uint8_t kPlayOnce = 0;
constexpr uint8_t kPlayLooped = 8;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;
constexpr uint8_t kResetHold = 0;
constexpr uint8_t kResetRun = 1;
constexpr uint8_t kResetRunWithDacs = 3;
constexpr uint8_t kTwentyActiveVoices = 0xC0 | (20 - 1);
constexpr uint8_t kResetRampRate = 0x3F;
constexpr int kCardVoices = 32;
constexpr int kInitialisedVoices = 20;
constexpr uint8_t kLineInAndOutOff = 3;
constexpr uint8_t kLineInAndOutOn = 0;

// Card-wide operations.
void GusReset();  // builds the FrequencyTable, then resets and initialises the card
void WriteMixControl(uint8_t value);
void GusDelay();  // six reads of the mix-control port: lets the card settle

// Register access through the select port. 16-bit registers take a 16-bit data access, 8-bit ones
// an 8-bit access at the next port.
void WriteRegister8(uint8_t reg, uint8_t value);
void WriteRegister16(uint8_t reg, uint16_t value);
uint8_t ReadRegister8(uint8_t reg);
uint16_t ReadRegister16(uint8_t reg);

// Card memory, addresses as a 16-bit low word and an 8-bit high byte.
void DramPoke(uint16_t low, uint8_t high, uint8_t value);
uint8_t DramPeek(uint16_t low, uint8_t high);
// Writes `count` (1..65535) bytes, each exclusive-or `sign`. For use from the main program while
// the music may play: interrupts are held off across each address-register write, so the timer
// handler cannot move the register select in between.
void DramUpload(uint16_t low, uint8_t high, const uint8_t* source, uint16_t count, uint8_t sign);
void DramDownload(uint16_t low, uint8_t high, uint8_t* destination, uint16_t count);

// The two forms in which the voice address registers take a card-memory address.
constexpr uint16_t AddressHighForm(uint32_t address) {
  return uint16_t((uint16_t(address) >> 7) | (uint16_t(address >> 16) << 9));
}
constexpr uint16_t AddressLowForm(uint32_t address) {
  return uint16_t(uint16_t(address) << 9);
}

// Voice operations, on the selected voice.
void SelectVoice(uint8_t voice);
void StopVoice();
void StopRamp();
void SetVoicePosition(uint32_t address);
void SetLoopStart(uint32_t address);
void SetLoopEnd(uint32_t address);
void SetLoopBounds(uint32_t start, uint32_t end);
void StartVoice(uint8_t mode);
void SetVoiceFrequency(uint16_t value);
void SetVoiceFrequencyHz(uint16_t hz);
void SetVoiceVolume(uint16_t volume);
void RampVolume(uint16_t from, uint16_t to);
void SetVoicePan(uint8_t pan);
uint16_t ReadVoicePosition();  // the low 16 bits of the playing address
void ProgramVoice(uint32_t start, uint32_t loop_start, uint32_t end, uint8_t mode);

}  // namespace player::gf1
