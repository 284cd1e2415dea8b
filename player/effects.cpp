#include "player/effects.h"

#include "player/song.h"
#include "player/tables/card_tables.h"
#include "player/tables/pitch_tables.h"
#include "player/timer.h"

namespace player {

namespace {

using tables::FinetuneRowAtOffset;
using tables::FrequencyOf;
using tables::PeriodTable;

using EffectAction = void (*)(ChannelState& channel, uint8_t param);

constexpr uint8_t kMaxSpeed = 31;
constexpr uint8_t kLastBreakParam = 0x63;  // two decimal digits, at most 63

uint16_t LowLimit(const ChannelState& channel) {
  return PeriodTable[FinetuneRowAtOffset(channel.FinetuneRow)][tables::kHighestNote];
}
uint16_t HighLimit(const ChannelState& channel) {
  return PeriodTable[FinetuneRowAtOffset(channel.FinetuneRow)][tables::kLowestNote];
}

void SetPeriod(ChannelState& channel, uint16_t period) {
  channel.Period = period;
  channel.Frequency = FrequencyOf(period);
}

uint16_t ClampVolume(int volume) {
  return uint16_t(volume < 0 ? 0 : volume > kMaxVolume ? kMaxVolume : volume);
}

// --- Tick-0 actions ---

// Runs on every row with effect 0, parameter 00 included.
void SetUpArpeggio(ChannelState& channel, uint8_t param) {
  int row = FinetuneRowAtOffset(channel.FinetuneRow);
  int note = tables::NoteOfPeriod(channel.Period);
  int up_x = note + (param >> 4), up_y = note + (param & 0x0F);
  channel.ArpPeriods[0] = PeriodTable[row][note];
  channel.ArpPeriods[1] =
      PeriodTable[row][up_x < tables::kHighestNote ? up_x : tables::kHighestNote];
  channel.ArpPeriods[2] =
      PeriodTable[row][up_y < tables::kHighestNote ? up_y : tables::kHighestNote];
}

void SetTonePortaSpeed(ChannelState& channel, uint8_t param) {
  if (param) channel.PortaSpeed = param;
  channel.EffectParam = channel.PortaSpeed;
}

void SetVibrato(ChannelState& channel, uint8_t param) {
  if (param & 0x0F) channel.VibratoDepth = param & 0x0F;
  if (param >> 4) channel.VibratoSpeed = uint8_t((param >> 4) * 16);
  channel.EffectParam = uint8_t(channel.VibratoSpeed | channel.VibratoDepth);
}

// An offset at or past the end plays the sample's last byte; an empty sample has none to play.
void SampleOffset(ChannelState& channel, uint8_t param) {
  uint16_t offset = uint16_t(param << 8);
  if (offset >= channel.SampleEnd) offset = channel.SampleEnd ? channel.SampleEnd - 1 : 0;
  channel.StartOffset = offset;
}

// The row counter at 63 makes the end of this row start a new pattern at the next row tick.
void PositionJump(ChannelState&, uint8_t param) {
  OrderCounter = param;
  RowCounter = kRowsPerPattern - 1;
}

void SetVolume(ChannelState& channel, uint8_t param) {
  channel.Volume = ClampVolume(param);
}

// The parameter reads as two decimal digits (a low hex digit counts 10 to 15). A row past the
// pattern's end (64 or 65) starts the next pattern at its first row.
void PatternBreak(ChannelState&, uint8_t param) {
  RowCounter = kRowsPerPattern - 1;
  uint8_t digits = param > kLastBreakParam ? kLastBreakParam : param;
  uint16_t row = uint16_t(10 * (digits >> 4) + (digits & 0x0F));
  BreakRow = row < kRowsPerPattern ? row : 0;
}

void SetSpeed(ChannelState&, uint8_t param) {
  if (param == 0) return;
  if (param <= kMaxSpeed) {
    Speed = param;
    SpeedCountdown = param;
  } else {
    TempoIncrement = TempoIncrementFor(uint16_t(2 * param / 5));
  }
}

void PortaUp(ChannelState& channel, uint8_t param);
void PortaDown(ChannelState& channel, uint8_t param);

// The fine slides are the coarse ones, done once on the row's first tick.
void FinePortaUp(ChannelState& channel, uint8_t x) {
  PortaUp(channel, x);
}

void FinePortaDown(ChannelState& channel, uint8_t x) {
  PortaDown(channel, x);
}

void FineVolumeUp(ChannelState& channel, uint8_t x) {
  channel.Volume = ClampVolume(channel.Volume + x);
}

void FineVolumeDown(ChannelState& channel, uint8_t x) {
  channel.Volume = ClampVolume(channel.Volume - x);
}

// --- Per-tick actions ---

void Arpeggio(ChannelState& channel, uint8_t) {
  channel.Frequency = FrequencyOf(channel.ArpPeriods[(channel.ArpStep / 2) % 3]);
}

void PortaUp(ChannelState& channel, uint8_t param) {
  uint16_t low = LowLimit(channel);
  SetPeriod(channel, channel.Period >= low + param ? uint16_t(channel.Period - param) : low);
}

void PortaDown(ChannelState& channel, uint8_t param) {
  uint16_t high = HighLimit(channel);
  SetPeriod(channel, channel.Period + param <= high ? uint16_t(channel.Period + param) : high);
}

// Slides towards the note without passing it; the period limits do not apply.
void TonePortaStep(ChannelState& channel, uint8_t speed) {
  uint16_t period = channel.Period, target = channel.NotePeriod;
  if (period < target) {
    period = period + speed < target ? uint16_t(period + speed) : target;
  } else if (period > target) {
    period = period >= target + speed ? uint16_t(period - speed) : target;
  }
  SetPeriod(channel, period);
}

// The position moves before it is used; the half sine wave is used twice per cycle, its sign
// taken from bit 7 of the position. The period itself stays.
void VibratoStep(ChannelState& channel, uint8_t speed, uint8_t depth) {
  channel.VibratoPos = uint8_t(channel.VibratoPos + 4 * speed);
  uint16_t delta = uint16_t((tables::SineTable[(channel.VibratoPos >> 2) & 31] * depth) >> 7);
  uint16_t period = channel.VibratoPos & 0x80 ? uint16_t(channel.Period + delta)
                                              : uint16_t(channel.Period - delta);
  uint16_t low = LowLimit(channel), high = HighLimit(channel);
  if (period < low) period = low;
  if (period > high) period = high;
  channel.Frequency = FrequencyOf(period);
}

void VolumeSlideBothNibbles(ChannelState& channel, uint8_t param) {
  channel.Volume = ClampVolume(channel.Volume + (param >> 4) - (param & 0x0F));
}

void TonePortamento(ChannelState& channel, uint8_t param) {
  TonePortaStep(channel, param);
}

void Vibrato(ChannelState& channel, uint8_t param) {
  VibratoStep(channel, param >> 4, param & 0x0F);
}

void TonePortaVolumeSlide(ChannelState& channel, uint8_t param) {
  VolumeSlideBothNibbles(channel, param);
  TonePortaStep(channel, channel.PortaSpeed);
}

void VibratoVolumeSlide(ChannelState& channel, uint8_t param) {
  VolumeSlideBothNibbles(channel, param);
  VibratoStep(channel, channel.VibratoSpeed / 16, channel.VibratoDepth);
}

// Up by x if x is given, otherwise down by y.
void VolumeSlide(ChannelState& channel, uint8_t param) {
  int x = param >> 4, y = param & 0x0F;
  channel.Volume = ClampVolume(x ? channel.Volume + x : channel.Volume - y);
}

void Retrigger(ChannelState& channel, uint8_t x) {
  if (x != channel.TickInRow) return;
  channel.TickInRow = 0;
  channel.VoiceAction = kVoiceRestart;
}

// The voice stops moving through the sample; its volume stays.
void NoteCut(ChannelState& channel, uint8_t x) {
  if (x != channel.TickInRow) return;
  channel.Period = 0;
  channel.Frequency = 0;
}

void NoteDelay(ChannelState& channel, uint8_t x) {
  if (x != channel.TickInRow) return;
  channel.VoiceAction = kVoiceRestart;
  channel.VibratoPos = 0;
  SetPeriod(channel, channel.NotePeriod);
}

// --- Dispatch ---

// Indexed by effect number; effect E's entry stays empty, its sub-command picks from the E table.
constexpr EffectAction kTickZeroActions[16] = {
    SetUpArpeggio,      // 0
    nullptr,            // 1
    nullptr,            // 2
    SetTonePortaSpeed,  // 3
    SetVibrato,         // 4
    nullptr,            // 5
    nullptr,            // 6
    nullptr,            // 7
    nullptr,            // 8
    SampleOffset,       // 9
    nullptr,            // A
    PositionJump,       // B
    SetVolume,          // C
    PatternBreak,       // D
    nullptr,            // E
    SetSpeed,           // F
};
constexpr EffectAction kTickZeroExtendedActions[16] = {
    nullptr,         // E0
    FinePortaUp,     // E1
    FinePortaDown,   // E2
    nullptr,         // E3
    nullptr,         // E4
    nullptr,         // E5
    nullptr,         // E6
    nullptr,         // E7
    nullptr,         // E8
    nullptr,         // E9
    FineVolumeUp,    // EA
    FineVolumeDown,  // EB
    nullptr,         // EC
    nullptr,         // ED: the row's note is held back by the row tick itself
    nullptr,         // EE
    nullptr,         // EF
};
constexpr EffectAction kPerTickActions[16] = {
    Arpeggio,              // 0
    PortaUp,               // 1
    PortaDown,             // 2
    TonePortamento,        // 3
    Vibrato,               // 4
    TonePortaVolumeSlide,  // 5
    VibratoVolumeSlide,    // 6
    nullptr,               // 7
    nullptr,               // 8
    nullptr,               // 9
    VolumeSlide,           // A
    nullptr,               // B
    nullptr,               // C
    nullptr,               // D
    nullptr,               // E
    nullptr,               // F
};
constexpr EffectAction kPerTickExtendedActions[16] = {
    nullptr,    // E0
    nullptr,    // E1
    nullptr,    // E2
    nullptr,    // E3
    nullptr,    // E4
    nullptr,    // E5
    nullptr,    // E6
    nullptr,    // E7
    nullptr,    // E8
    Retrigger,  // E9
    nullptr,    // EA
    nullptr,    // EB
    NoteCut,    // EC
    NoteDelay,  // ED
    nullptr,    // EE
    nullptr,    // EF
};

void Dispatch(ChannelState& channel, const EffectAction (&by_number)[16],
              const EffectAction (&by_sub_command)[16]) {
  uint8_t number = channel.EffectNumber & 0x0F, param = channel.EffectParam;
  EffectAction action = by_number[number];
  if (number == kExtended) {
    action = by_sub_command[param >> 4];
    param &= 0x0F;
  }
  if (action) action(channel, param);
}

}  // namespace

void RunTickZeroAction(ChannelState& channel) {
  Dispatch(channel, kTickZeroActions, kTickZeroExtendedActions);
}

void RunPerTickAction(ChannelState& channel) {
  Dispatch(channel, kPerTickActions, kPerTickExtendedActions);
}

}  // namespace player
