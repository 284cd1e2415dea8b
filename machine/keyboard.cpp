#include "machine/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "machine/bios_data.h"
#include "machine/clock.h"
#include "machine/front/terminal_keys.h"
#include "machine/idle.h"
#include "machine/key_log.h"
#include "machine/machine.h"

namespace machine {
namespace {

int input_fd = 0;
std::string pending;  // host bytes read but not yet a whole key

uint16_t Head() {
  return MemWord(kBdaKeyboardHead);
}
uint16_t Tail() {
  return MemWord(kBdaKeyboardTail);
}
uint16_t NextSlot(uint16_t offset) {
  offset = uint16_t(offset + 2);
  return offset >= kBdaKeyboardBufferEnd - kBdaBase ? uint16_t(kBdaKeyboardBufferStart - kBdaBase)
                                                    : offset;
}
bool BufferEmpty() {
  return Head() == Tail();
}
bool BufferFull() {
  return NextSlot(Tail()) == Head();
}

// Keys replayed from a key log instead of the host's input: each process reads the log; which of
// its keys have been taken is the machine's.
struct Replay {
  bool on = false;
  std::vector<LoggedKey> keys;
};
Replay replay;
struct ReplayProgress {
  uint64_t taken;
};
ReplayProgress& Progress() {
  return Named<ReplayProgress>("replayed keys");
}

// A paced run waiting for a key lets machine time go on to the next timer edge: interrupts keep
// coming, and pacing sleeps when the machine is ahead of the host.
void WaitStep() {
  IdleUntil(UINT64_MAX);
}

// Takes the key, noting it in the run's key log with the machine time it was taken at.
bool TakeKey(uint16_t key) {
  if (!PushKey(key)) return false;
  NoteKeyTaken(Now(), key);
  return true;
}

void CloseInput() {
  if (State().input_closed) return;
  State().input_closed = 1;
  NoteInputClosed(Now());
}

// Reads host bytes; `wait` blocks for the first one. Returns false at the end of input.
bool ReadHostBytes(bool wait) {
  if (input_fd < 0) return false;
  pollfd p{input_fd, POLLIN, 0};
  // Unpaced, a program waiting for a key waits with machine time standing (a script's keys come
  // at the same machine time in every run); paced, time goes on while somebody is to type.
  const int timeout = wait && !Paced() ? -1 : 0;
  for (;;) {
    int r = poll(&p, 1, timeout);
    if (r > 0) break;
    if (!wait) return true;
    WaitStep();
  }
  char buffer[64];
  ssize_t n = read(input_fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending.append(buffer, size_t(n));
  return true;
}

// Moves the keys the window has queued into the BIOS buffer, as far as it has room.
void TakeWindowKeys() {
  MachineState& st = State();
  uint32_t taken = st.window_keys_taken.load(std::memory_order_relaxed);
  while (taken != st.window_keys_added.load(std::memory_order_acquire)) {
    if (!TakeKey(st.window_keys[taken % std::size(st.window_keys)])) break;
    st.window_keys_taken.store(++taken, std::memory_order_release);
  }
}

// Moves keys from the window into the BIOS buffer; `wait` waits until there is one (interrupts
// keep coming meanwhile) or the window is gone.
void FeedFromWindow(bool wait) {
  MachineState& st = State();
  for (;;) {
    TakeWindowKeys();
    if (!wait || !BufferEmpty() || st.input_closed) return;
    if (Paced()) {
      WaitStep();
    } else {
      usleep(1000);
      Poll();
    }
  }
}

// Moves the replayed keys due by now into the BIOS buffer; `wait` lets machine time go on until
// there is one, as the live run did while it waited. Past the last one the input is closed.
void FeedFromReplay(bool wait) {
  ReplayProgress& progress = Progress();
  for (;;) {
    while (progress.taken < replay.keys.size() && replay.keys[progress.taken].when <= Now()) {
      const LoggedKey& next = replay.keys[progress.taken];
      if (next.closed) {
        State().input_closed = 1;
      } else if (!PushKey(next.key)) {
        return;
      }
      ++progress.taken;
    }
    if (!wait || !BufferEmpty() || State().input_closed) return;
    if (progress.taken == replay.keys.size()) {
      State().input_closed = 1;
      return;
    }
    WaitStep();
  }
}

// Moves whole keys from the host input into the BIOS buffer; `wait` blocks until there is one.
void Feed(bool wait) {
  MachineState& st = State();
  if (replay.on) return FeedFromReplay(wait);
  if (st.keys_from_window) return FeedFromWindow(wait);
  while (!st.input_closed) {
    while (!pending.empty()) {
      uint16_t key;
      size_t used = DecodeHostKey(pending, false, key);
      if (used == 0) {
        // The start of a sequence: wait briefly for the rest, else take it as it is.
        pollfd p{input_fd, POLLIN, 0};
        if (input_fd >= 0 && poll(&p, 1, 50) > 0 && ReadHostBytes(false)) continue;
        used = DecodeHostKey(pending, true, key);
      }
      if (!TakeKey(key)) return;
      pending.erase(0, used);
    }
    if (!BufferEmpty()) return;
    if (!ReadHostBytes(wait)) {
      CloseInput();
      return;
    }
    if (pending.empty()) return;  // nothing there and not waiting
  }
}

}  // namespace

bool PushKey(uint16_t key) {
  uint16_t tail = Tail();
  uint16_t next = NextSlot(tail);
  if (next == Head()) return false;
  SetMemWord(kBdaBase + tail, key);
  SetMemWord(kBdaKeyboardTail, next);
  return true;
}

// A program that asks again straight after it was told that no key is waiting polls the keyboard:
// only a key or time passing (an interrupt) can change the answer, so the machine lets time pass to
// the next event at once (live: sleeps until then or until a key comes).
static uint64_t last_empty_poll_call = 0;

bool KeyWaiting() {
  if (BufferEmpty()) Feed(false);
  if (BufferEmpty() && last_empty_poll_call && last_empty_poll_call + 1 == PlatformCalls()) {
    IdleUntil(UINT64_MAX);
    if (BufferEmpty()) Feed(false);
  }
  last_empty_poll_call = BufferEmpty() ? PlatformCalls() : 0;
  return !BufferEmpty();
}

uint16_t ReadKey() {
  if (BufferEmpty()) Feed(true);
  if (BufferEmpty()) return kKeyEscape;  // end of input
  uint16_t head = Head();
  uint16_t key = MemWord(kBdaBase + head);
  SetMemWord(kBdaKeyboardHead, NextSlot(head));
  return key;
}

void UseWindowKeyboard() {
  State().keys_from_window = 1;
  State().input_closed = 0;
}

void QueueWindowKey(uint16_t key) {
  MachineState& st = State();
  uint32_t added = st.window_keys_added.load(std::memory_order_relaxed);
  if (added - st.window_keys_taken.load(std::memory_order_acquire) >= std::size(st.window_keys))
    return;  // full: the key is dropped, as a full BIOS buffer drops it
  st.window_keys[added % std::size(st.window_keys)] = key;
  st.window_keys_added.store(added + 1, std::memory_order_release);
}

void CloseWindowKeyboard() {
  State().input_closed = 1;  // from the window's thread: the program notes it when it looks
}

bool ReplayKeys(const std::string& path, std::string& error) {
  int64_t time_of_day_us = -1;
  if (!ReadKeyLog(path, replay.keys, error, &time_of_day_us)) return false;
  if (time_of_day_us >= 0) SetTimeOfDayAtBoot(time_of_day_us);  // an older log has none
  replay.on = true;
  State().replaying = 1;
  return true;
}

void SetKeyInput(int fd) {
  replay.on = false;
  input_fd = fd;
  pending.clear();
  if (Booted()) State().input_closed = fd < 0;
}

}  // namespace machine
