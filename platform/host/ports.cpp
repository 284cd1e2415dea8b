#include "platform/ports.h"

#include "machine/machine.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace platform {

// A port access costs about a microsecond on the ISA bus: one PIT tick of machine time.
constexpr uint64_t kPortAccessTicks = 1;

uint8_t In8(uint16_t port) {
  machine::Spend(kPortAccessTicks);
  return machine::PortIn8(port);
}
uint16_t In16(uint16_t port) {
  machine::Spend(kPortAccessTicks);
  return machine::PortIn16(port);
}
void Out8(uint16_t port, uint8_t value) {
  machine::Spend(kPortAccessTicks);
  machine::PortOut8(port, value);
}
void Out16(uint16_t port, uint16_t value) {
  machine::Spend(kPortAccessTicks);
  machine::PortOut16(port, value);
}

void WatchPortBits(uint16_t port, uint8_t mask) {
  machine::WatchPolledBits(port, mask);
}

}  // namespace platform
