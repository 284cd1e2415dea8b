#include "machine/devices.h"

#include "machine/bios_data.h"
#include "machine/port_bus.h"
#include "machine/timer.h"
#include "machine/vga.h"

namespace machine {

void AttachDevices(bool booting) {
  ResetPortBus();
  AttachBiosHandlers(booting);
  AttachTimer();
  AttachVga(booting);
}

}  // namespace machine
