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

// Machine time is always the virtual clock's: it moves by what the programs spend and by idle waits.
// A live run only paces it to the host's clock (clock.h); any other runs as fast as it can.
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
  uint32_t calls_served;  // handler calls it has run for other processes
};

// A handler call that one process asks another to run (the owner of the handler runs it).
struct HandlerCall {
  int32_t slot;
  int32_t caller;
  int32_t served;
};

// Hand-overs of the CPU between processes, and (paced runs) how long a process took to start
// running once another handed it the CPU, by the microsecond; the last bucket holds everything
// longer.
constexpr int kHandOverBuckets = 4096;
struct HandOverStats {
  int64_t handed_ns;  // CLOCK_MONOTONIC time of the last hand-over
  uint64_t count;     // hand-overs of the CPU
  uint64_t worst_ns;
  uint32_t micros[kHandOverBuckets];
};

// A program polling a register whose answer only time changes (idle.h), as its parent runs the
// polling on for it.
enum class PolledRegister : uint8_t { kVgaStatus };
struct Polling {
  PolledRegister reg;
  uint8_t seen;     // the answer the program got twice in a row
  uint8_t watched;  // the bits whose change ends its loop
  uint64_t spend;   // machine time each of its reads takes
};
struct PollingHandOver {
  int32_t waiter = -1;  // the index of the child program whose polling the parent runs, -1: none
  Polling polling;
  uint8_t answer;  // the answer of the read that ends the polling (set by the parent)
};

// Pacing (clock.h): a paced run keeps machine time to the host's clock.
struct Pacing {
  uint8_t on;               // paced at all (a live run)
  uint8_t started;          // machine time has reached start_at: the epoch holds
  uint64_t start_at;        // machine time from which the run is paced
  int64_t epoch_ns;         // CLOCK_MONOTONIC time at which machine time epoch_ticks is due
  uint64_t epoch_ticks;
  uint64_t next_check;      // machine time of the next look at the host's clock
  // What the report says of a paced run.
  uint64_t sleeps;          // times the machine was ahead and waited for the host
  int64_t worst_behind_ns;  // the furthest the machine fell behind the host
  uint64_t behind_ticks;    // machine time spent more than a frame behind
  uint64_t restarts;        // times it fell so far behind that pacing began anew
  int64_t restarted_ns;     // host time given up that way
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
  uint64_t timer_interrupts_delivered;   // handlers entered for IRQ 0 since boot
  uint64_t timer_interrupts_programmed;  // of those, entered while a program had set the rate
  int32_t interrupt_depth;               // interrupt handlers running, nested, in any process
  HandOverStats hand_over;
  Pacing pacing;

  std::atomic<int32_t> runner;
  std::atomic<int32_t> runner_sleepers;  // processes asleep on `runner`: a hand-over wakes them
  int32_t call_depth;
  HandlerCall calls[kMaxCallDepth];
  PollingHandOver polling;
  HandlerSlot slots[kMaxHandlerSlots];
  ProcessEntry processes[kMaxProcesses];

  // Keyboard input: end of input reached (a blocking read then delivers Escape).
  uint8_t input_closed;
  uint8_t input_is_terminal;
  uint8_t replaying;  // the keys come from a live run's key log
  // The host's time of day when the machine booted (a replay: the live run's), in microseconds
  // since 1970. The programs' time of day runs on from it with machine time, so a replay sees the
  // same one.
  int64_t time_of_day_at_boot_us;
  // A run started at a later moment (ShowFrom in clock.h): until machine time reaches shown_from,
  // nothing is drawn, recorded or sent to the audio device. 0: shown from the start.
  uint64_t shown_from;
  uint64_t shown_until;  // and from here on (--until) nothing; 0: to the end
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
