// DOSTEST checks: the card layer against the emulated GUS at 220h.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

#ifdef HAVE_CARD_LAYER
namespace {

void CheckCard() {
  player::gf1::GusBase = 0x220;
  player::gf1::GusReset();
  static const uint8_t kPattern[8] = {0x00, 0x11, 0x7F, 0x80, 0xFF, 0x5A, 0xA5, 0x42};
  player::gf1::DramUpload(0x1000, 0, kPattern, 8, 0);
  uint8_t back[8] = {};
  player::gf1::DramDownload(0x1000, 0, back, 8);
  bool same = true;
  for (int i = 0; i < 8; ++i) same = same && back[i] == kPattern[i];
  Check(same, "card memory written and read back");
  player::gf1::DramPoke(0xFFFF, 0x0F, 0x3C);
  CheckEqual(player::gf1::DramPeek(0xFFFF, 0x0F), 0x3C, "card memory at 0FFFFFh");
  player::gf1::DramUpload(0x2000, 0, kPattern, 8, 0x80);
  CheckEqual(player::gf1::DramPeek(0x2001, 0), 0x91, "upload with the sign flipped");

  // A looping voice over 0..64 KiB at frequency control 1024: one sample per output frame, which
  // with 20 active voices come at 617400 / 20 = 30870 Hz; a BIOS tick (54.9 ms) is about 1696.
  player::gf1::SelectVoice(0);
  player::gf1::SetVoiceVolume(0);
  player::gf1::ProgramVoice(0, 0, 0xFFFF, player::gf1::kPlayLooped);
  player::gf1::SetVoiceFrequency(1024);
  WaitTicks(1);
  uint16_t p0 = player::gf1::ReadVoicePosition();
  WaitTicks(4);
  uint16_t p1 = player::gf1::ReadVoicePosition();
  uint16_t moved = uint16_t(p1 - p0);
  Info(Str("voice moved ") + util::IntToStr(moved) + " samples in 4 BIOS ticks");
  Check(moved > 4 * 1696 * 9 / 10 && moved < 4 * 1696 * 11 / 10,
        "the voice advances at its frequency's rate");
  player::gf1::StopVoice();
  player::gf1::GusReset();
}

}  // namespace
#endif
