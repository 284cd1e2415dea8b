#pragma once
// Idle waits: a program that keeps asking a question whose answer only time changes (the retrace
// bit of the VGA status, an empty keyboard) does not spin the host; machine time jumps to the next
// change instead, and every program sees each change at the same tick as if it had asked at every
// step. A live run then sleeps only where pacing says so (clock.h).
//
// A child program that polls a register across timer edges hands its polling to its parent, which
// runs the timer's handler anyway: the parent runs the polling on read for read, delivering the
// interrupts on the way, and hands the CPU back with the answer of the read that ends it, once
// instead of twice an interrupt. The child sees the same answers at the same ticks: between two of
// its reads it makes no platform call, so nothing a handler changes in the machine can reach it;
// a handler of its own ends the polling at its interrupt.
#include <cstdint>

#include "machine/shared_state.h"

namespace machine {

// Lets machine time run to `when`, or to the next timer edge before it. Returns at once when
// `when` is not in the future.
void IdleUntil(uint64_t when);

// A program read `polling.reg` twice in a row and got `polling.seen` both times: runs its polling on
// (each read taking `polling.spend`) until the answer changes in a watched bit, or an interrupt
// could have changed what it looks at, and returns the answer of that read.
uint8_t PollUntilChange(const Polling& polling);

// The parent's side: runs the polling a child handed over (PollingHandOver in the machine's
// state), then hands the CPU back. Called by the parent's wait for its child when it finds one.
bool ChildPollingHandedOver();
void ServePollingOfChild();

}  // namespace machine
