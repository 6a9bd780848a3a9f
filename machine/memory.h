// The machine's RAM: 640 KB of conventional memory, the upper memory area (whose A0000h-BFFFFh
// part belongs to the VGA and is never read from here), and extended memory above 1 MB from which
// the extender hands out high-memory blocks. Plain bytes; ordinary memory accesses cost no time.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A fault of the program that a real PC would show as a hang or a crash: the runner stops the run
// with the message. Never thrown for outside input; only for the program misusing the machine.
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Memory {
 public:
  static constexpr uint32_t kConventionalBytes = 640 * 1024;
  static constexpr uint32_t kOneMegabyte = 1024 * 1024;
  static constexpr uint32_t kExtendedBase = 0x110000;  // above the HMA

  explicit Memory(uint32_t extendedBytes) : bytes_(kExtendedBase + extendedBytes, 0) {}

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  // A view of linear memory [address, address + length); a range outside RAM is a fault.
  uint8_t* at(uint32_t address, uint32_t length) {
    if (address > bytes_.size() || length > bytes_.size() - address)
      throw MachineFault("memory access outside RAM at " + std::to_string(address));
    return bytes_.data() + address;
  }
  bool inRange(uint32_t address, uint32_t length) const {
    return address <= bytes_.size() && length <= bytes_.size() - address;
  }
  uint16_t word(uint32_t address) { uint8_t* p = at(address, 2); return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
  void setWord(uint32_t address, uint16_t v) { uint8_t* p = at(address, 2); p[0] = v & 0xFF; p[1] = v >> 8; }

 private:
  std::vector<uint8_t> bytes_;
};
