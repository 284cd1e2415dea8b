#include "machine/keyboard.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "machine/bios_data.h"
#include "machine/front/terminal_keys.h"
#include "machine/idle.h"
#include "machine/input_wait.h"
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

// On the live clock, a program waiting for a key sleeps until the next timer edge or the key.
void SleepUntilNextEventOrKey() {
  WaitForKeyOr(LiveDeadlineNs(NextEvent(Now())));
}

// Reads host bytes; `wait` blocks for the first one. Returns false at the end of input.
bool ReadHostBytes(bool wait) {
  if (input_fd < 0) return false;
  pollfd p{input_fd, POLLIN, 0};
  const bool live = State().clock_mode == ClockMode::kLive;
  int timeout = wait && !live ? -1 : 0;
  for (;;) {
    int r = poll(&p, 1, timeout);
    if (r > 0) break;
    if (!wait) return true;
    SleepUntilNextEventOrKey();
    Poll();  // interrupts keep coming while the program waits for a key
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
    if (!PushKey(st.window_keys[taken % std::size(st.window_keys)])) break;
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
    if (st.clock_mode == ClockMode::kLive) {
      SleepUntilNextEventOrKey();
    } else {
      usleep(1000);
    }
    Poll();
  }
}

// Moves whole keys from the host input into the BIOS buffer; `wait` blocks until there is one.
void Feed(bool wait) {
  MachineState& st = State();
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
      if (!PushKey(key)) return;
      pending.erase(0, used);
    }
    if (!BufferEmpty()) return;
    if (!ReadHostBytes(wait)) {
      st.input_closed = 1;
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

bool WaitForKeyOr(int64_t deadline_ns) {
  MachineState& st = State();
  const int64_t left = deadline_ns - MonotonicNs();
  if (left <= 0) return false;
  const bool room = !BufferFull() && !st.input_closed;
  if (room && st.keys_from_window) {
    const uint32_t added = st.window_keys_added.load(std::memory_order_acquire);
    if (added == st.window_keys_taken.load(std::memory_order_acquire)) {
      const timespec timeout = TimespecOf(left);
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&st.window_keys_added), FUTEX_WAIT, added,
              &timeout, nullptr, 0);
    }
    return st.window_keys_added.load(std::memory_order_acquire) !=
           st.window_keys_taken.load(std::memory_order_acquire);
  }
  if (room && input_fd >= 0) return WaitReadable(input_fd, left);
  const timespec deadline = TimespecOf(deadline_ns);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);  // a signal ends it early
  return false;
}

void TakeTypedKeys() {
  MachineState& st = State();
  if (st.keys_from_window) return TakeWindowKeys();
  if (!st.input_closed && !ReadHostBytes(false)) st.input_closed = 1;
  while (!pending.empty()) {
    uint16_t key;
    const size_t used = DecodeHostKey(pending, false, key);
    if (used == 0 || !PushKey(key)) return;  // the rest of a sequence is taken when it is asked
    pending.erase(0, used);
  }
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
  // A program waiting idle for time to pass wakes for the key.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&st.window_keys_added), FUTEX_WAKE, INT_MAX,
          nullptr, nullptr, 0);
}

void CloseWindowKeyboard() {
  State().input_closed = 1;
}

void SetKeyInput(int fd) {
  input_fd = fd;
  ForgetInputWait();
  pending.clear();
  if (Booted()) State().input_closed = fd < 0;
}

}  // namespace machine
