#include "machine/devices.h"

#include "machine/bios_data.h"
#include "machine/gus_card.h"
#include "machine/port_bus.h"
#include "machine/timer.h"
#include "machine/vga.h"

namespace machine {

void AttachDevices(bool booting) {
  ResetPortBus();
  AttachBiosHandlers(booting);
  AttachTimer();
  AttachVga(booting);
  AttachGus(booting);
}

}  // namespace machine
