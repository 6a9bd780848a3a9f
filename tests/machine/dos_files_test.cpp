// DOS files as the player reads its module (INT 21h 3Dh, 42h, 3Fh, 3Eh): names of the current
// directory only, matched regardless of case; reads into conventional memory; the 32-bit pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/extender.h"
#include "tests/support/bare_machine.h"

namespace {
// Reads land at the start of this segment, linear 90000h, and open() puts its name 8000h above
// that, so a read of up to 32 KB leaves the name alone.
constexpr uint16_t kBufferSegment = 0x9000;

// Byte i holds i mod 256, so a byte read back tells the file offset it came from, as long as that
// is below 256.
std::vector<uint8_t> countingBytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// A machine with a 100-byte program loaded, and DOS calls made on it through registers as a
// program would make them. Failure shows in carry(), with the error code in AX.
struct Disk {
  BareMachine bm;
  explicit Disk(MachineConfig config) : bm(std::move(config)) {
    std::vector<unsigned char> image(100, 0);
    bm.machine.loadProgram(image.data(), static_cast<uint32_t>(image.size()));
  }
  static MachineConfig withFile(const std::string& name, std::vector<uint8_t> data) {
    MachineConfig c;
    c.virtualFiles[name] = std::move(data);
    return c;
  }
  // INT 21h 3Dh with the name as an ASCIIZ string in conventional memory.
  extender::RealRegs open(const std::string& name, uint8_t mode = 0) {
    // The extra byte is the terminating zero, so an empty name becomes a single zero byte.
    uint8_t* at = bm.machine.memory().at(kBufferSegment * 16u + 0x8000, static_cast<uint32_t>(name.size() + 1));
    std::memcpy(at, name.c_str(), name.size() + 1);
    return call(static_cast<uint16_t>(0x3D00 | mode), 0, 0, 0x8000, kBufferSegment);
  }
  // BX, CX, DX or DS left out go in as zero. The returned set is the one the interrupt changed, so
  // results and the carry flag are read from it.
  extender::RealRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t ds = 0) {
    extender::RealRegs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = ds;
    extender::realModeInterrupt(0x21, r);
    return r;
  }
  extender::RealRegs read(uint16_t handle, uint16_t bytes, uint16_t segment = kBufferSegment, uint16_t offset = 0) {
    return call(0x3F00, handle, bytes, offset, segment);
  }
  // The origin is 0 for the start, 1 for the current position and 2 for the end. The offset is
  // split into CX:DX, so -6 (FFFFFFFAh) goes in as FFFFh:FFFAh, and the new position comes back in
  // DX:AX.
  extender::RealRegs seek(uint16_t handle, uint8_t how, uint32_t offset) {
    return call(static_cast<uint16_t>(0x4200 | how), handle, static_cast<uint16_t>(offset >> 16), offset & 0xFFFF);
  }
  uint8_t at(uint32_t offset) { return *bm.machine.memory().at(kBufferSegment * 16u + offset, 1); }
};

TEST(DosFiles, OpenReadSeekAndCloseAFileOfTheCurrentDirectory) {
  Disk d(Disk::withFile("QUOVEL#1.EXE", countingBytes(300)));
  extender::RealRegs r = d.open("quovel#1.exe");
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  EXPECT_EQ(h, 5) << "the first handle after the five standard devices";
  r = d.read(h, 10);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 10);
  EXPECT_EQ(d.at(0), 0);
  EXPECT_EQ(d.at(9), 9);
  r = d.seek(h, 0, 106);
  EXPECT_EQ((r.dx << 16) | r.ax, 106);
  // Reading 4 bytes from 106 moves the pointer to 110, which is where the seek by -6 below starts:
  // 110 - 6 = 104.
  d.read(h, 4, kBufferSegment, 0x100);
  EXPECT_EQ(d.at(0x100), 106);
  EXPECT_EQ(d.at(0x103), 109);
  r = d.seek(h, 1, static_cast<uint32_t>(-6));
  EXPECT_EQ((r.dx << 16) | r.ax, 104) << "from the current position, signed";
  r = d.seek(h, 2, 0);
  EXPECT_EQ((r.dx << 16) | r.ax, 300) << "from the end";
  r = d.read(h, 50);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0) << "at the end a read gives nothing";
  r = d.seek(h, 1, static_cast<uint32_t>(-400));
  EXPECT_FALSE(r.carry()) << "DOS lets the pointer go before the start";
  EXPECT_EQ(d.read(h, 10).ax, 0) << "and a read there finds nothing";
  EXPECT_FALSE(d.call(0x3E00, h).carry());
  r = d.call(0x3E00, h);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 6) << "invalid handle";
  EXPECT_EQ(d.read(h, 1).ax, 6);
  EXPECT_EQ(d.bm.machine.dos().openHandles(), 0u);
}

TEST(DosFiles, OnlyPlainNamesOfTheCurrentDirectoryOpen) {
  Disk d(Disk::withFile("quovel#1.exe", countingBytes(10)));
  struct Case {
    const char* name;
    uint16_t error;  // 0: opens
  };
  // Error 3 is for names that carry a path or drive, even where they would lead to the same file;
  // error 2 is for plain names that match nothing, the wildcard and the empty name among them.
  const Case cases[] = {
      {"quovel#1.exe", 0},    {"QUOVEL#1.EXE", 0},      {"Quovel#1.Exe", 0},    {"..\\quovel#1.exe", 3},
      {"../quovel#1.exe", 3}, {"C:quovel#1.exe", 3},    {"C:\\quovel#1.exe", 3}, {"sub/quovel#1.exe", 3},
      {"sub\\x.dat", 3},      {"..", 3},                {"missing.dat", 2},     {"quovel#1.exe.bak", 2},
      {"overlongname.exe", 2}, {"quovel#1.exee", 2},     {"*.exe", 2},           {"", 2},
      {"quo vel.exe", 2},
  };
  for (const Case& c : cases) {
    extender::RealRegs r = d.open(c.name);
    EXPECT_EQ(r.carry(), c.error != 0) << '"' << c.name << '"';
    if (c.error) {
      EXPECT_EQ(r.ax, c.error) << '"' << c.name << '"';
    } else {
      d.call(0x3E00, r.ax);
    }
  }
  extender::RealRegs r = d.open("quovel#1.exe", 2);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 5) << "read-only: access denied";
}

TEST(DosFiles, HostFilesAreFoundRegardlessOfCase) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "quovel_dos_files_test";
  std::filesystem::create_directories(dir);
  {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the machine opens it.
    std::ofstream(dir / "Data.Bin", std::ios::binary) << "ABCDEF";
    std::filesystem::create_directories(dir / "inner");
  }
  MachineConfig c;
  c.dosDirectory = dir.string();
  Disk d(c);
  extender::RealRegs r = d.open("DATA.bin");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(d.read(r.ax, 100).ax, 6);
  EXPECT_EQ(d.at(5), 'F');
  EXPECT_EQ(d.open("inner").ax, 2) << "a folder is no file";
  std::filesystem::remove_all(dir);
}

TEST(DosFiles, FifteenFilesCanBeOpenAtOnce) {
  Disk d(Disk::withFile("a.dat", countingBytes(1)));
  // Each open of the same name gets its own handle, 5 to 19; with the five standard ones that
  // makes 20.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(d.open("a.dat").ax, 5 + i);
  extender::RealRegs r = d.open("a.dat");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 4) << "too many open files";
}

TEST(DosFiles, AReadStopsAtTheTopOfConventionalMemory) {
  Disk d(Disk::withFile("a.dat", countingBytes(100)));
  uint16_t h = d.open("a.dat").ax;
  // 9FFF0h + 0Ah = 9FFFAh, and A0000h - 9FFFAh = 6. The read is cut short there and still
  // succeeds.
  extender::RealRegs r = d.read(h, 100, 0x9FFF, 0x000A);  // 6 bytes below A0000h
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 6);
  EXPECT_EQ(d.read(h, 1).ax, 1) << "the pointer moved by what was read";
  // Byte 6 of the file, the first one the short read did not take.
  EXPECT_EQ(d.at(0), 6);
}
}  // namespace
