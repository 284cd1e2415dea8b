// Machine time to frames, and the output ring between the machine and its listener.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/gf1/gf1_driver.h"

namespace gf1_test {
namespace {

constexpr uint64_t kPitHz = 1193182;

// Frames whose time points k * voices / 617400 s lie before `ticks`.
uint64_t FramesBefore(uint64_t ticks, uint64_t voices) {
  const unsigned __int128 num = static_cast<unsigned __int128>(ticks) * 617400;
  const unsigned __int128 den = static_cast<unsigned __int128>(voices) * kPitHz;
  return static_cast<uint64_t>((num + den - 1) / den);
}

std::vector<int16_t> TakeAll(Gf1& g, uint32_t* voices = nullptr) {
  std::vector<int16_t> out(2 * machine::kGf1RingFrames);
  const size_t n = machine::Gf1TakeFrames(g, out.data(), machine::kGf1RingFrames, voices);
  out.resize(2 * n);
  return out;
}

void StartTone(Card& card, uint8_t voices) {
  card.Reset(voices);
  std::vector<int8_t> saw(101);
  for (int i = 0; i <= 100; ++i) saw[i] = static_cast<int8_t>(i * 2 - 100);
  card.Upload(0x1000, saw);
  card.Program(0, 0x1000, 0x1000, 0x1000 + 100, 0x2A0, kVolumeLoudest, 3, 0x08);
}

TEST(Gf1Output, CatchUpRendersTheFramesBeforeNow) {
  struct Case {
    uint8_t voices;
    uint64_t ticks;
  };
  const Case cases[] = {{20, kPitHz}, {20, 1},     {20, 1193},
                        {16, kPitHz}, {14, 12345}, {32, 3 * kPitHz / 2}};
  for (const Case& c : cases) {
    Card card;
    card.Reset(c.voices);
    machine::Gf1CatchUp(card.gf1(), c.ticks);
    EXPECT_EQ(machine::Gf1QueuedFrames(card.gf1()), FramesBefore(c.ticks, c.voices))
        << int{c.voices} << " voices, " << c.ticks << " ticks";
  }
  EXPECT_EQ(FramesBefore(kPitHz, 20), 30870u);
  EXPECT_EQ(FramesBefore(kPitHz, 16), 38588u);  // 38587.5 frames a second
}

TEST(Gf1Output, FramesBeforeATimeCountRenderedAndComingFramesAlike) {
  Card card;
  card.Reset(20);
  Gf1& g = card.gf1();
  // Frame k lies at k * 20 / 617400 s = k * 38.65.. ticks.
  const uint64_t ticks[] = {0, 1, 38, 39, 1193, kPitHz, 3 * kPitHz + 7};
  for (uint64_t t : ticks) EXPECT_EQ(machine::Gf1FramesBefore(g, t), FramesBefore(t, 20)) << t;
  machine::Gf1CatchUp(g, kPitHz);
  for (uint64_t t : ticks) EXPECT_EQ(machine::Gf1FramesBefore(g, t), FramesBefore(t, 20)) << t;
  // Rendering the frames a time is given renders up to that time, as catching up would.
  machine::Gf1RenderFrames(g, FramesBefore(2 * kPitHz, 20) - FramesBefore(kPitHz, 20));
  EXPECT_EQ(machine::Gf1QueuedFrames(g), FramesBefore(2 * kPitHz, 20));
  machine::Gf1CatchUp(g, 2 * kPitHz);
  EXPECT_EQ(machine::Gf1QueuedFrames(g), FramesBefore(2 * kPitHz, 20));
  for (uint64_t t : {2 * kPitHz + 38, 2 * kPitHz + 39})
    EXPECT_EQ(machine::Gf1FramesBefore(g, t), FramesBefore(t, 20)) << t;
}

// The question every platform call asks (are `n` more frames due than rendered?) answers as the
// frames' time points say, at each voice count, before and after some are rendered.
TEST(Gf1Output, FramesDueAsTheirTimePointsSay) {
  for (const uint8_t voices : {14, 20, 32}) {
    Card card;
    card.Reset(voices);
    Gf1& g = card.gf1();
    for (const uint64_t rendered_until : {uint64_t{0}, uint64_t{12345}}) {
      machine::Gf1CatchUp(g, rendered_until);
      const uint64_t rendered = FramesBefore(rendered_until, voices);
      for (const uint64_t n : {1, 2, 512}) {
        for (uint64_t t = rendered_until; t < rendered_until + 20000; ++t) {
          ASSERT_EQ(machine::Gf1FramesDue(g, t, n), FramesBefore(t, voices) >= rendered + n)
              << int{voices} << " voices, " << n << " frames, tick " << t;
        }
      }
    }
  }
}

TEST(Gf1Output, SmallStepsAndOneBigStepGiveTheSameFrames) {
  Card stepped, jumped;
  StartTone(stepped, 20);
  StartTone(jumped, 20);
  const uint64_t end = 2 * kPitHz;
  for (uint64_t t = 0; t <= end; t += 1193) machine::Gf1CatchUp(stepped.gf1(), t);
  machine::Gf1CatchUp(stepped.gf1(), end);
  machine::Gf1CatchUp(jumped.gf1(), end);
  const auto a = TakeAll(stepped.gf1());
  const auto b = TakeAll(jumped.gf1());
  EXPECT_EQ(a.size() / 2, FramesBefore(end, 20));
  EXPECT_EQ(a, b);
}

TEST(Gf1Output, RegisterWriteLandsAtTheFrameOfItsTime) {
  Card card;
  StartTone(card, 20);
  const uint64_t t = 12000;  // about 10 ms
  machine::Gf1CatchUp(card.gf1(), t);
  card.Select(0);
  card.Write16(0x09, 0);  // silence from here on
  machine::Gf1CatchUp(card.gf1(), 2 * t);
  const auto left = Channel(TakeAll(card.gf1()), 0);
  const size_t change = FramesBefore(t, 20);
  ASSERT_EQ(left.size(), FramesBefore(2 * t, 20));
  EXPECT_NE(left[change - 1], 0);
  for (size_t i = change; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
}

TEST(Gf1Output, RingCarriesExactlyWhatTheChipRenders) {
  Card card;
  StartTone(card, 24);
  auto reference = std::make_unique<Gf1>();
  std::memcpy(static_cast<void*>(reference.get()), &card.gf1(), sizeof(Gf1));
  // Several rounds of produce and consume that cross the ring's end.
  std::vector<int16_t> taken;
  uint64_t t = 0;
  for (int round = 0; round < 12; ++round) {
    t += 400000 + 30000 * round;  // up to about 15700 frames a round
    machine::Gf1CatchUp(card.gf1(), t);
    std::vector<int16_t> part(2 * 7000);
    for (;;) {
      const size_t n = machine::Gf1TakeFrames(card.gf1(), part.data(), 7000);
      if (n == 0) break;
      taken.insert(taken.end(), part.begin(), part.begin() + 2 * n);
    }
  }
  ASSERT_GT(taken.size() / 2, machine::kGf1RingFrames);
  std::vector<int16_t> expected(taken.size());
  machine::Gf1Render(*reference, expected.data(), taken.size() / 2);
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(machine::Gf1FramesLost(card.gf1()), 0u);
}

TEST(Gf1Output, FullRingCountsOverrunAndKeepsTime) {
  Card card;
  StartTone(card, 20);
  const uint64_t t = 4 * kPitHz;  // far more frames than the ring holds
  machine::Gf1CatchUp(card.gf1(), t);
  const uint64_t total = FramesBefore(t, 20);
  EXPECT_EQ(machine::Gf1QueuedFrames(card.gf1()), machine::kGf1RingFrames);
  EXPECT_EQ(machine::Gf1FramesLost(card.gf1()), total - machine::kGf1RingFrames);
  EXPECT_EQ(TakeAll(card.gf1()).size() / 2, machine::kGf1RingFrames);
  machine::Gf1CatchUp(card.gf1(), t + kPitHz);
  EXPECT_EQ(machine::Gf1QueuedFrames(card.gf1()), FramesBefore(t + kPitHz, 20) - total);
}

TEST(Gf1Output, TakeStopsWhereTheFrameRateChanges) {
  Card card;  // 14 voices from power-on
  machine::Gf1CatchUp(card.gf1(), 1000);
  const uint64_t before = FramesBefore(1000, 14);
  card.Reset(20);
  machine::Gf1CatchUp(card.gf1(), 3000);
  // Frames after the change are timed from the first frame at the new rate.
  const uint64_t after = machine::Gf1QueuedFrames(card.gf1()) - before;
  uint32_t voices = 0;
  EXPECT_EQ(TakeAll(card.gf1(), &voices).size() / 2, before);
  EXPECT_EQ(voices, 14u);
  EXPECT_EQ(TakeAll(card.gf1(), &voices).size() / 2, after);
  EXPECT_EQ(voices, 20u);
  const uint64_t units_now = 3000ull * 617400;
  const uint64_t units_first = before * 14 * kPitHz;  // the first frame at 20 voices
  EXPECT_EQ(after, (units_now - units_first + 20 * kPitHz - 1) / (20 * kPitHz));
  EXPECT_TRUE(TakeAll(card.gf1(), &voices).empty());
  EXPECT_EQ(voices, 20u);
}

TEST(Gf1Output, PowerOnTimeIsTheFirstFrame) {
  auto chip = std::make_unique<Gf1>();
  machine::Gf1PowerOn(*chip, 5 * kPitHz);
  machine::Gf1CatchUp(*chip, 5 * kPitHz);
  EXPECT_EQ(machine::Gf1QueuedFrames(*chip), 0u);
  machine::Gf1CatchUp(*chip, 5 * kPitHz + 1);
  EXPECT_EQ(machine::Gf1QueuedFrames(*chip), 1u);
}

}  // namespace
}  // namespace gf1_test
