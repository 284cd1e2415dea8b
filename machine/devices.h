#pragma once
// Attaches the devices of the virtual PC to the port bus of this process (and, when booting,
// gives them their power-on state).
namespace machine {
void AttachDevices(bool booting);
}
