#pragma once
// The port bus: routes each I/O port to the device that claims it. An unclaimed port reads all ones
// and drops writes. Tests can record every access in order.
#include <cstdint>
#include <vector>

namespace machine {

struct PortDevice {
  uint8_t (*in8)(uint16_t port);
  void (*out8)(uint16_t port, uint8_t value);
  // 16-bit accesses; when left out they are made of two 8-bit accesses, low byte first.
  uint16_t (*in16)(uint16_t port) = nullptr;
  void (*out16)(uint16_t port, uint16_t value) = nullptr;
};

// Claims ports first..last for a device of this process. A later claim of the same ports wins.
void ClaimPorts(uint16_t first, uint16_t last, const PortDevice& device);
void ReleasePorts(uint16_t first, uint16_t last);
void ResetPortBus();

uint8_t PortIn8(uint16_t port);
uint16_t PortIn16(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
void PortOut16(uint16_t port, uint16_t value);

struct PortAccess {
  uint16_t port;
  uint16_t value;
  uint8_t width;  // 8 or 16
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

void StartPortRecording();
void StopPortRecording();
const std::vector<PortAccess>& RecordedPortAccesses();
void ClearPortRecording();

}  // namespace machine
