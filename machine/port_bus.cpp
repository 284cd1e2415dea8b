#include "machine/port_bus.h"

#include <array>
#include <memory>

namespace machine {
namespace {

std::vector<PortDevice> devices;  // index + 1 is stored in the routing table; 0 = unclaimed
std::unique_ptr<std::array<uint16_t, 65536>> routes;
bool recording = false;
std::vector<PortAccess> recorded;

const PortDevice* DeviceAt(uint16_t port) {
  if (!routes) return nullptr;
  uint16_t index = (*routes)[port];
  return index ? &devices[index - 1] : nullptr;
}

void Record(uint16_t port, uint16_t value, uint8_t width, bool write) {
  if (recording) recorded.push_back(PortAccess{port, value, width, write});
}

uint8_t RawIn8(uint16_t port) {
  const PortDevice* d = DeviceAt(port);
  return d && d->in8 ? d->in8(port) : 0xFF;
}
void RawOut8(uint16_t port, uint8_t value) {
  const PortDevice* d = DeviceAt(port);
  if (d && d->out8) d->out8(port, value);
}

}  // namespace

void ClaimPorts(uint16_t first, uint16_t last, const PortDevice& device) {
  if (!routes) routes = std::make_unique<std::array<uint16_t, 65536>>();
  devices.push_back(device);
  for (uint32_t p = first; p <= last; ++p) (*routes)[p] = uint16_t(devices.size());
}

void ReleasePorts(uint16_t first, uint16_t last) {
  if (!routes) return;
  for (uint32_t p = first; p <= last; ++p) (*routes)[p] = 0;
}

void ResetPortBus() {
  devices.clear();
  routes.reset();
  recording = false;
  recorded.clear();
}

uint8_t PortIn8(uint16_t port) {
  uint8_t value = RawIn8(port);
  Record(port, value, 8, false);
  return value;
}

uint16_t PortIn16(uint16_t port) {
  const PortDevice* d = DeviceAt(port);
  uint16_t value;
  if (d && d->in16) {
    value = d->in16(port);
  } else {
    value = uint16_t(RawIn8(port) | RawIn8(uint16_t(port + 1)) << 8);
  }
  Record(port, value, 16, false);
  return value;
}

void PortOut8(uint16_t port, uint8_t value) {
  Record(port, value, 8, true);
  RawOut8(port, value);
}

void PortOut16(uint16_t port, uint16_t value) {
  Record(port, value, 16, true);
  const PortDevice* d = DeviceAt(port);
  if (d && d->out16) {
    d->out16(port, value);
  } else {
    RawOut8(port, uint8_t(value));
    RawOut8(uint16_t(port + 1), uint8_t(value >> 8));
  }
}

void StartPortRecording() {
  recording = true;
  recorded.clear();
}
void StopPortRecording() { recording = false; }
const std::vector<PortAccess>& RecordedPortAccesses() { return recorded; }
void ClearPortRecording() { recorded.clear(); }

}  // namespace machine
