#pragma once
// Idle waits: a program that keeps asking a question whose answer only time changes (the retrace
// bit of the VGA status, an empty keyboard) does not spin the host. The device that sees the same
// answer again calls IdleUntil with the time its answer next changes; the machine then passes the
// time up to there (or to an earlier event) at once: on the virtual clock machine time jumps there,
// delivering the timer interrupts that fall due on the way as stepping would; on the live clock
// the process sleeps until the host clock gets there, a timer edge falls due or a key comes.
#include <cstdint>

namespace machine {

// An event source: the first machine time after `now` at which something changes that an
// observer must not see jumped over (a device's next change, a frame to capture). Sources are
// process-local and registered once.
using NextEventFn = uint64_t (*)(uint64_t now);
void AddEventSource(NextEventFn source);
// The earliest of the next timer edge and every source's next event after `now`.
uint64_t NextEvent(uint64_t now);

// Lets machine time run to `when`, or to the first event before it, without spending the host's
// time. Returns at once when `when` is not in the future. On the live clock, a child program whose
// wait spans timer edges passes it to its parent (ServeIdleOfChild in child_process.h).
void IdleUntil(uint64_t when);

// Forgets the sources (a new machine, or one joined).
void ResetEventSources();

}  // namespace machine
