#include "machine/devices.h"

#include "machine/bios_data.h"
#include "machine/port_bus.h"
#include "machine/timer.h"

namespace machine {

void AttachDevices(bool booting) {
  ResetPortBus();
  AttachBiosHandlers(booting);
  AttachTimer();
}

}  // namespace machine
