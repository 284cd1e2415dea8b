// A child program that waits as the parts do, for the tests of pollings handed to the parent.
// IDLE_CHILD_WAIT says what it waits for and IDLE_CHILD_LOG where it writes what it saw:
//   retrace  20 frames of "wait until the retrace is over, then until it begins" (port 3DAh), one
//            line per frame: "frame F line L tick T" (the frame and scan line it saw the retrace
//            begin at, and the machine time)
//   own-timer  takes the timer interrupt itself (a handler that counts), waits for a frame to
//            begin, then polls the status until the retrace begins or its handler has run:
//            "handler H retrace R" (the handler's runs, whether the retrace had begun)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

std::atomic<int> handler_runs{0};  // changed by the interrupt handler
platform::FarPtr CountingHandler() {
  ++handler_runs;
  platform::Out8(0x20, 0x20);
  return platform::kReturnFromInterrupt;
}

}  // namespace

void ProgramMain() {
  const char* wait = getenv("IDLE_CHILD_WAIT");
  FILE* log = fopen(getenv("IDLE_CHILD_LOG"), "w");
  if (!wait || !log) return;
  // The waits say what they wait for, as the screen's retrace wait does.
  platform::WatchPortBits(0x3DA, 0x08);
  if (std::string(wait) == "retrace") {
    for (int frame = 0; frame < 20; ++frame) {
      while (platform::In8(0x3DA) & 0x08) {
      }
      while (!(platform::In8(0x3DA) & 0x08)) {
      }
      const machine::FramePosition at = machine::FrameAt(machine::Now());
      fprintf(log, "frame %llu line %llu tick %llu\n", static_cast<unsigned long long>(at.frame),
              static_cast<unsigned long long>(at.line),
              static_cast<unsigned long long>(machine::Now()));
    }
  } else if (std::string(wait) == "own-timer") {
    while (!(platform::In8(0x3DA) & 0x08)) {
    }
    while (platform::In8(0x3DA) & 0x08) {
    }
    const platform::FarPtr before = platform::GetVector(8);
    platform::SetVector(8, platform::MakeHandler(CountingHandler));
    handler_runs = 0;
    bool retrace = false;
    while (!(retrace = platform::In8(0x3DA) & 0x08) && handler_runs == 0) {
    }
    platform::SetVector(8, before);
    fprintf(log, "handler %d retrace %d\n", handler_runs.load(), retrace ? 1 : 0);
  }
  platform::WatchPortBits(0x3DA, 0);
  fclose(log);
}
