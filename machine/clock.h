#pragma once
// The one clock of the virtual PC. Machine time moves only by what the programs spend (a port
// access, a video call), by idle waits that jump to the next change (idle.h), and with every timer
// interrupt delivered at its edge's machine time: a run is the same every time, whatever the host
// does meanwhile. A live run only paces it: the machine never runs further ahead of the host's
// clock than kLookaheadNs, sleeping when it is; when the host was slow it catches up without
// sleeping until it is back in step. The only live input, keys, come at the machine time the
// program asked for them (keyboard.h), so a live run can be replayed exactly.
#include <cstdint>
#include <ctime>

namespace machine {

// Machine time, in PIT input ticks (1193182 per second).
uint64_t Now();
// Lets `ticks` of machine time pass, delivering the interrupts that fall due.
void Spend(uint64_t ticks);
// The machine time this process's latest Spend took (a program reading a register again takes as
// long for each read).
uint64_t LastSpend();
// A point where an interrupt may come: every platform call passes here.
void Poll();
// Runs time forward to each of the next `count` timer interrupts and delivers it.
void RunTimerInterrupts(uint64_t count);
// Runs time forward to `when`, delivering the interrupts at their edges (and pacing a live run).
void RunUntil(uint64_t when);
// The same for another process, whose time this one runs on for it (idle.h): this process's poll
// hooks, which watch its own platform calls, do not run (a handler that runs meanwhile makes
// platform calls of its own, which run them).
void RunUntilForAnother(uint64_t when);

// This process's platform calls so far (every Spend and Poll counts one): a device sees from it
// whether a program asked it again with nothing else in between, the mark of a polling loop.
uint64_t PlatformCalls();

// Hooks that run whenever time has moved (for devices that must keep up with time, such as the
// synthesizer), process-local.
void AddPollHook(void (*hook)());
void ClearPollHooks();

// The programs' time of day, in microseconds since 1970: the host's when the machine booted, run on
// by machine time (a replay sets the live run's, so its programs see the same).
int64_t TimeOfDayUs();
// The host's own time of day, in the same measure (what the machine boots with).
int64_t HostTimeOfDayUs();
int64_t TimeOfDayAtBoot();
void SetTimeOfDayAtBoot(int64_t us);

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();
// A span, or a CLOCK_MONOTONIC time, of `ns` nanoseconds as the host's calls take it.
timespec TimespecOf(int64_t ns);

// How far machine time may run ahead of the host's clock: two frames of the VGA (1 / 70.086 s
// each), so that a paced run sleeps about once every two frames (one frame ahead made it sleep at
// nearly every frame), and the sound of a frame is rendered before the frame is due. The screen
// shows each frame at its own time whatever the lead (screen_frames.h).
constexpr int64_t kVgaFrameNs = 14268000;
constexpr int64_t kLookaheadNs = 2 * kVgaFrameNs;
// Behind the host by more than this (a stopped process, a host busy for long), a paced run does
// not race through what it missed: pacing begins anew from where the machine is.
constexpr int64_t kMostBehindNs = 1000000000;

// A run that starts at a later moment of the demo: it goes there unpaced, with nothing drawn,
// recorded or sent to the audio device, and from the first frame at or after `when` on it is the
// run that was asked for (paced, recorded, drawn) exactly as a whole run shows it. Returns that
// frame's machine time.
uint64_t ShowFrom(uint64_t when);
// The run shown up to the first frame at or after `when` (not that frame): nothing is drawn or
// recorded from there on. Returns that frame's machine time.
uint64_t ShowUntil(uint64_t when);
// Whether the run is being shown: machine time has reached where it was asked to start, and not
// where it was asked to stop.
bool Shown();
// Whether the run was asked to start at a moment (ShowFrom) that machine time has not reached.
bool NeverShown();

// Paces machine time to the host's clock from machine time `from` on (at once when it has passed):
// the host's clock when machine time first reaches `from` is its epoch.
void StartPacing(uint64_t from);
bool Paced();
// Whether pacing has begun (machine time reached the start), and the host time at which machine
// time `ticks` is due then.
bool PacingStarted();
int64_t HostTimeOf(uint64_t ticks);
// The machine time due at host time `ns` (0 before pacing begins).
uint64_t MachineTimeAt(int64_t ns);

}  // namespace machine
