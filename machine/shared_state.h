#pragma once
// The memory that all processes of one run of the virtual PC share: 1 MiB of conventional memory,
// then the machine's own state (clock, timer, interrupt routing, processes), then named blocks that
// devices claim for their state. Everything in here is plain data: no pointers, since each process
// maps it at an address of its own.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine/timer.h"  // kPitHz

namespace machine {

constexpr uint32_t kMemoryBytes = 1u << 20;
constexpr int kMaxProcesses = 16;
constexpr int kMaxHandlerSlots = 64;
constexpr int kMaxCallDepth = 32;
constexpr int kMaxNamedBlocks = 32;
constexpr size_t kNamedArenaBytes = 8u << 20;

enum class ClockMode : uint32_t { kVirtual, kLive };

// A handler slot: a far address that maps back to a handler body of one process (or the machine's).
constexpr int32_t kSlotFree = -1;
constexpr int32_t kSlotMachine = -2;
struct HandlerSlot {
  int32_t owner;        // process index, kSlotMachine or kSlotFree
  uint32_t body_index;  // index into the owner's table of bodies
};

struct ProcessEntry {
  int32_t host_pid;  // 0 = entry free
  int32_t parent;    // index of the parent process, -1 for the first program
  uint16_t psp_segment;
  uint8_t exited;  // set by the process when it ends normally
  uint8_t exit_code;
};

// A handler call that one process asks another to run (the owner of the handler runs it).
struct HandlerCall {
  int32_t slot;
  int32_t caller;
  int32_t served;
};

// How long a process took to start running once another handed it the CPU (live runs), by the
// microsecond; the last bucket holds everything longer.
constexpr int kHandOverBuckets = 4096;
// On the live clock, an idle wait that a child program passed to its parent (idle.h): the parent
// serves the timer interrupts up to `until` and then hands the CPU back to `waiter`.
struct IdleHandOver {
  int32_t waiter = -1;  // the index of the child program idling, -1 when none
  uint64_t until;       // machine time at which the answer the child polls changes
  uint8_t key_came;     // set by the parent: the wait ended because a key came
};

struct HandOverStats {
  int64_t handed_ns;  // CLOCK_MONOTONIC time of the last hand-over
  uint64_t count;
  uint64_t worst_ns;
  uint32_t micros[kHandOverBuckets];
};

struct NamedBlock {
  char name[24];
  uint64_t offset;  // from the start of the named arena
  uint64_t size;
};

// The CPU token: the index of the process that runs. Nobody else touches machine state.
constexpr int32_t kRunnerOutside =
    -1;  // a program outside the virtual PC runs (a child not attached)

struct MachineState {
  uint32_t magic;
  ClockMode clock_mode;
  int64_t live_epoch_ns;  // CLOCK_MONOTONIC time at machine time live_epoch_ticks
  uint64_t live_epoch_ticks;
  uint64_t now;  // machine time in PIT input ticks

  // PIT channel 0 and the primary PIC, as far as the system uses them.
  uint32_t pit_divisor;  // 1..65536
  uint8_t pit_mode_byte;
  uint8_t pit_write_high_next;
  uint8_t pit_low_latch;
  uint8_t irq0_requested;     // IRR bit 0
  uint8_t irq0_in_service;    // ISR bit 0
  uint64_t next_timer_edge;   // machine time of the next channel 0 interrupt
  uint64_t timer_interrupts;  // interrupts raised by channel 0 since boot
  uint64_t timer_interrupts_lost;
  // On the live clock an edge that finds the previous interrupt still requested (the host was too
  // slow to take it) does not lose it: it is owed, and given once no handler runs.
  uint64_t timer_interrupts_owed;
  uint64_t timer_interrupts_late;        // given late this way since boot
  uint64_t timer_interrupts_delivered;   // handlers entered for IRQ 0 since boot
  uint64_t timer_interrupts_programmed;  // of those, entered while a program had set the rate
  int32_t interrupt_depth;               // interrupt handlers running, nested, in any process
  HandOverStats hand_over;
  // On the live clock, the latest timer interrupt delivered: the machine time of its edge and the
  // host time it was delivered at. Against the boot, they give the drift of the time the programs
  // see from the wall clock over the run, whatever the end of the run costs.
  uint64_t last_delivered_edge;
  int64_t last_delivered_ns;

  std::atomic<int32_t> runner;
  std::atomic<int32_t> runner_sleepers;  // processes asleep on `runner`: a hand-over wakes them
  int32_t call_depth;
  HandlerCall calls[kMaxCallDepth];
  IdleHandOver idle;
  HandlerSlot slots[kMaxHandlerSlots];
  ProcessEntry processes[kMaxProcesses];

  // Keyboard input: end of input reached (a blocking read then delivers Escape).
  uint8_t input_closed;
  uint8_t input_is_terminal;
  // Keys typed into the window of the run, on their way to the BIOS buffer: the window's thread
  // adds them, whichever process reads keys takes them. With a window, it is the only keyboard.
  uint8_t keys_from_window;
  std::atomic<uint32_t> window_keys_added;
  std::atomic<uint32_t> window_keys_taken;
  uint16_t window_keys[64];
  // A sound output drains the card's ring: on the virtual clock the machine waits for it rather
  // than let the ring overflow.
  uint8_t sound_backpressure;

  uint64_t named_used;
  NamedBlock named[kMaxNamedBlocks];
};

struct SharedLayout {
  uint8_t memory[kMemoryBytes];
  MachineState state;
  alignas(64) uint8_t named_arena[kNamedArenaBytes];
};

}  // namespace machine
