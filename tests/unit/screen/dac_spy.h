#pragma once
// Watches the DAC through its ports: a snapshot of all 256 entries, with the machine time, each
// time a full palette (768 levels after an index was set) has been written.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace test_support {

using DacLevels = std::array<uint8_t, 768>;

inline DacLevels CurrentDac() {
  DacLevels levels;
  std::memcpy(levels.data(), machine::Vga().dac, 768);
  return levels;
}

struct DacWrite {
  uint64_t time;  // machine time of the last level written
  DacLevels levels;
};

class DacSpy {
 public:
  DacSpy() {
    instance_ = this;
    machine::ClaimPorts(machine::kDacPelMask, machine::kDacData, machine::PortDevice{In, Out});
  }
  ~DacSpy() {
    machine::ClaimPorts(machine::kDacPelMask, machine::kDacData, machine::DacPortDevice());
    instance_ = nullptr;
  }
  const std::vector<DacWrite>& Writes() const { return writes_; }
  int IndexWrites() const { return index_writes_; }

 private:
  static uint8_t In(uint16_t port) { return machine::DacPortDevice().in8(port); }
  static void Out(uint16_t port, uint8_t value) {
    machine::DacPortDevice().out8(port, value);
    DacSpy& self = *instance_;
    if (port == machine::kDacWriteIndex) {
      self.levels_since_index_ = 0;
      ++self.index_writes_;
    } else if (port == machine::kDacData && ++self.levels_since_index_ == 768) {
      self.writes_.push_back(DacWrite{machine::Now(), CurrentDac()});
    }
  }

  static inline DacSpy* instance_ = nullptr;
  std::vector<DacWrite> writes_;
  int levels_since_index_ = 0;
  int index_writes_ = 0;
};

// The DAC levels `palette` shows once written: bytes of 128..255 as 0, 63..127 as 63.
inline DacLevels Shown(const std::array<int, 768>& levels) {
  DacLevels shown;
  for (int i = 0; i < 768; ++i)
    shown[i] = uint8_t(levels[i] < 0 ? 0 : levels[i] > 63 ? 63 : levels[i]);
  return shown;
}

}  // namespace test_support
