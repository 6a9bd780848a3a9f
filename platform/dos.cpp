/*
 * Answers the DOS calls a program makes: a register set comes in, and results, error codes and the
 * carry flag go back in it. Memory calls work on a chain of block headers kept inside the emulated
 * memory itself, where the program can overwrite them. File calls work on copies read whole at
 * open. The constructor lays out an empty chain, loadProgram then places the environment and the
 * program in it, and call serves requests after that.
 */
#include "platform/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/memory.h"

namespace {
constexpr uint16_t kErrInvalidFunction = 1, kErrFileNotFound = 2, kErrPathNotFound = 3, kErrTooManyFiles = 4,
                   kErrAccessDenied = 5, kErrInvalidHandle = 6, kErrMcbDestroyed = 7, kErrNoMemory = 8,
                   kErrInvalidBlock = 9;
constexpr uint32_t kMaxFileBytes = 16u << 20;  // larger files are refused rather than read whole
constexpr size_t kMaxHandles = 15;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
void fail(extender::RealRegs& r, uint16_t code) {
  r.ax = code;
  r.flags |= 1;
}
void ok(extender::RealRegs& r) { r.flags &= ~1; }
}  // namespace

Dos::Dos(Memory& memory, std::string directory, std::map<std::string, std::vector<uint8_t>> virtualFiles, Hooks hooks)
    : memory_(memory), directory_(std::move(directory)), hooks_(hooks) {
  // Keys are folded to lower case to match the lookup in openFile. Of two names that differ only
  // in case, the later one in map order replaces the earlier.
  for (auto& [name, data] : virtualFiles) virtualFiles_[lower(name)] = std::move(data);
  // One free block from the first MCB to the top of conventional memory.
  writeMcb(kFirstMcbSegment, 'Z', 0, static_cast<uint16_t>(kTopSegment - kFirstMcbSegment - 1));
}

// A header holds the kind, then owner and size as little-endian words. Size counts the paragraphs
// after the header, so the next header is at seg + 1 + size.
Dos::Mcb Dos::readMcb(uint16_t seg) const {
  const uint8_t* p = const_cast<Memory&>(memory_).at(static_cast<uint32_t>(seg) * 16, 16);
  return {seg, static_cast<char>(p[0]), static_cast<uint16_t>(p[1] | (p[2] << 8)), static_cast<uint16_t>(p[3] | (p[4] << 8))};
}

void Dos::writeMcb(uint16_t seg, char kind, uint16_t owner, uint16_t size) {
  uint8_t* p = memory_.at(static_cast<uint32_t>(seg) * 16, 16);
  p[0] = static_cast<uint8_t>(kind);
  p[1] = owner & 0xFF;
  p[2] = owner >> 8;
  p[3] = size & 0xFF;
  p[4] = size >> 8;
}

// Walks from the first header to the 'Z' block, which must end exactly at the top. The step limit
// bounds the walk, so a longer chain also counts as broken.
bool Dos::chainValid() const {
  uint32_t seg = kFirstMcbSegment;
  for (int guard = 0; guard < 4096; ++guard) {
    Mcb m = readMcb(static_cast<uint16_t>(seg));
    if (m.kind != 'M' && m.kind != 'Z') return false;
    // Summed in 32 bits so that a bad size shows up: 9000h + 1 + FFFFh is 19000h, past the top,
    // but in 16 bits it would wrap back to 9000h.
    uint32_t next = seg + 1 + m.size;
    if (next > kTopSegment) return false;
    if (m.kind == 'Z') return next == kTopSegment;
    seg = next;
  }
  return false;
}

void Dos::mergeFree() {
  uint16_t seg = kFirstMcbSegment;
  while (true) {
    Mcb m = readMcb(seg);
    if (m.kind == 'Z') return;
    uint16_t next = static_cast<uint16_t>(seg + 1 + m.size);
    Mcb n = readMcb(next);
    if (m.owner == 0 && n.owner == 0) {
      // The second header becomes usable space, hence the extra 1: sizes 10 and 20 join as 31.
      // Taking the second block's kind keeps a 'Z' at the end of the chain.
      writeMcb(seg, n.kind, 0, static_cast<uint16_t>(m.size + 1 + n.size));
      // Stay on the same block, so a third free neighbour is joined as well.
      continue;
    }
    seg = next;
  }
}

uint16_t Dos::largestFree() const {
  uint16_t best = 0;
  uint16_t seg = kFirstMcbSegment;
  for (int guard = 0; guard < 4096; ++guard) {
    Mcb m = readMcb(seg);
    if (m.owner == 0) best = std::max(best, m.size);
    if (m.kind == 'Z') break;
    seg = static_cast<uint16_t>(seg + 1 + m.size);
  }
  return best;
}

// First fit, as DOS allocates by default.
bool Dos::allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest) {
  if (!chainValid()) {
    largest = 0;
    return false;
  }
  mergeFree();
  uint16_t seg = kFirstMcbSegment;
  while (true) {
    Mcb m = readMcb(seg);
    if (m.owner == 0 && m.size >= paragraphs) {
      if (m.size > paragraphs) {
        uint16_t rest = static_cast<uint16_t>(seg + 1 + paragraphs);
        // One paragraph of the surplus becomes the header of the rest: 30 taken from 100 leaves 69
        // at seg + 31. The rest inherits the kind, so a split last block still ends in 'Z'.
        writeMcb(rest, m.kind, 0, static_cast<uint16_t>(m.size - paragraphs - 1));
        writeMcb(seg, 'M', owner, paragraphs);
      } else {
        writeMcb(seg, m.kind, owner, paragraphs);
      }
      segment = static_cast<uint16_t>(seg + 1);
      return true;
    }
    if (m.kind == 'Z') break;
    seg = static_cast<uint16_t>(seg + 1 + m.size);
  }
  largest = largestFree();
  return false;
}

// Changes the block in place. When the request is too big, the block keeps its size and largest
// tells how far it could grow; for a segment with no owned block, largest is 0.
bool Dos::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  uint16_t seg = static_cast<uint16_t>(segment - 1);
  Mcb m = readMcb(seg);
  if ((m.kind != 'M' && m.kind != 'Z') || m.owner == 0) {
    largest = 0;
    return false;
  }
  mergeFree();
  m = readMcb(seg);
  uint32_t available = m.size;
  if (m.kind == 'M') {
    Mcb n = readMcb(static_cast<uint16_t>(seg + 1 + m.size));
    if (n.owner == 0) available += 1u + n.size;
  }
  if (paragraphs > available) {
    largest = static_cast<uint16_t>(std::min<uint32_t>(available, 0xFFFF));
    return false;
  }
  // The end of the joined space must carry the kind of whichever block ended it, or the 'Z' would
  // be lost.
  char endKind = m.kind;
  if (m.kind == 'M') {
    Mcb n = readMcb(static_cast<uint16_t>(seg + 1 + m.size));
    if (n.owner == 0) endKind = n.kind;
  }
  // With a block of 50 and a free neighbour of 20, 71 paragraphs are available, counting the
  // neighbour's header. A request for 60 leaves a free block of 10, since the new header costs
  // one.
  if (paragraphs < available) {
    writeMcb(seg, 'M', m.owner, paragraphs);
    writeMcb(static_cast<uint16_t>(seg + 1 + paragraphs), endKind, 0, static_cast<uint16_t>(available - paragraphs - 1));
  } else {
    writeMcb(seg, endKind, m.owner, paragraphs);
  }
  return true;
}

bool Dos::release(uint16_t segment) {
  uint16_t seg = static_cast<uint16_t>(segment - 1);
  if (seg < kFirstMcbSegment || seg >= kTopSegment) return false;
  // The block must be one of the chain's, not any paragraph that looks like an MCB.
  uint16_t s = kFirstMcbSegment;
  while (true) {
    Mcb m = readMcb(s);
    if (m.kind != 'M' && m.kind != 'Z') return false;
    if (s == seg) {
      if (m.owner == 0) return false;
      // Only the owner is cleared; joining with free neighbours waits until the next allocate or
      // resize.
      writeMcb(seg, m.kind, 0, m.size);
      return true;
    }
    if (m.kind == 'Z' || s > kTopSegment) return false;
    s = static_cast<uint16_t>(s + 1 + m.size);
  }
}

void Dos::loadProgram(const std::vector<std::pair<std::string, std::string>>& environment, const unsigned char* image,
                      uint32_t imageBytes, uint16_t& pspSegment, uint32_t& imageAddress) {
  uint16_t envSeg = 0, largest = 0;
  allocate(kEnvironmentParagraphs, 0x0008, envSeg, largest);  // owned by DOS until the PSP exists
  // The environment: NAME=VALUE strings, an empty string, a count of 1 and the program's path.
  std::vector<uint8_t> env;
  const std::string path = "C:\\QUOVEL#1.EXE";
  // Room is kept back for what follows the strings: the empty string, the two-byte count, the path
  // and its terminator, 19 bytes in all.
  const size_t capacity = kEnvironmentParagraphs * 16u - (3 + path.size() + 1);
  for (const auto& [name, value] : environment) {
    std::string s = name + "=" + value;
    if (env.size() + s.size() + 1 + 1 > capacity) continue;  // what does not fit is left out
    env.insert(env.end(), s.begin(), s.end());
    env.push_back(0);
  }
  if (env.empty()) env.push_back(0);
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), path.begin(), path.end());
  env.push_back(0);
  std::memcpy(memory_.at(static_cast<uint32_t>(envSeg) * 16, static_cast<uint32_t>(env.size())), env.data(), env.size());

  // The program's block takes everything that is left.
  uint16_t progSeg = 0;
  uint16_t all = largestFree();
  allocate(all, 0, progSeg, largest);
  psp_ = progSeg;
  // The owner is the block's own segment, known only after the allocation, so the header went in
  // with owner 0 and gets its real owner here.
  writeMcb(static_cast<uint16_t>(progSeg - 1), readMcb(static_cast<uint16_t>(progSeg - 1)).kind, psp_, all);
  writeMcb(static_cast<uint16_t>(envSeg - 1), 'M', psp_, kEnvironmentParagraphs);
  uint8_t* psp = memory_.at(static_cast<uint32_t>(psp_) * 16, 256);
  std::memset(psp, 0, 256);
  psp[0] = 0xCD;  // INT 20h
  psp[1] = 0x20;
  uint16_t top = kTopSegment;
  psp[2] = top & 0xFF;
  psp[3] = top >> 8;
  psp[0x2C] = envSeg & 0xFF;
  psp[0x2D] = envSeg >> 8;
  psp[0x80] = 0;
  psp[0x81] = 0x0D;
  imageAddress = static_cast<uint32_t>(psp_) * 16 + 256;
  // The PSP's 256 bytes come out of the same block: 1000 paragraphs leave 15,744 bytes for the
  // image.
  uint32_t room = static_cast<uint32_t>(all) * 16 - 256;
  if (imageBytes > room) throw MachineFault("the program does not fit conventional memory");
  std::memcpy(memory_.at(imageAddress, imageBytes), image, imageBytes);
  pspSegment = psp_;
}

// Twelve characters is the length of a full 8.3 name with its dot. Separators and colons are
// refused because the name must be a single entry of the directory.
bool Dos::acceptableName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name == ".") return false;
  for (unsigned char c : name)
    if (c < 0x21 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c >= 0x7F) return false;
  return true;
}

// Returns a handle, or an error code negated so that both fit one int. A virtual file hides a host
// file of the same name.
int Dos::openFile(const std::string& name) {
  if (!acceptableName(name)) return -static_cast<int>(kErrPathNotFound);
  if (files_.size() >= kMaxHandles) return -static_cast<int>(kErrTooManyFiles);
  std::string key = lower(name);
  File f;
  auto v = virtualFiles_.find(key);
  if (v != virtualFiles_.end()) {
    f.data = v->second;
  } else {
    // DOS names are case-insensitive: find the host file whose name matches regardless of case.
    std::string found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
      if (lower(entry.path().filename().string()) == key && entry.is_regular_file(ec)) {
        found = entry.path().string();
        break;
      }
    }
    if (found.empty()) return -static_cast<int>(kErrFileNotFound);
    std::ifstream in(found, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return -static_cast<int>(kErrAccessDenied);
    if (static_cast<uint64_t>(size) > kMaxFileBytes) return -static_cast<int>(kErrAccessDenied);
    in.seekg(0);
    f.data.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(f.data.data()), size);
    if (!in) return -static_cast<int>(kErrAccessDenied);
  }
  // DOS keeps 0 to 4 for the standard devices. The lowest free number is taken: with 5 and 7 open,
  // the next is 6.
  uint16_t handle = 5;
  while (files_.count(handle)) ++handle;
  files_[handle] = std::move(f);
  return handle;
}

void Dos::call(extender::RealRegs& r) {
  uint8_t ah = r.ax >> 8;
  switch (ah) {
    case 0x09: {  // print "$"-terminated string at DS:DX
      std::string text;
      uint32_t a = static_cast<uint32_t>(r.ds) * 16 + r.dx;
      for (uint32_t i = 0; i < 65536 && memory_.inRange(a + i, 1); ++i) {
        char c = static_cast<char>(*memory_.at(a + i, 1));
        if (c == '$') break;
        text.push_back(c);
      }
      if (hooks_.print) hooks_.print(hooks_.ctx, text);
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
      ok(r);
      return;
    }
    case 0x3D: {  // open
      std::string name;
      uint32_t a = static_cast<uint32_t>(r.ds) * 16 + r.dx;
      for (uint32_t i = 0; i < 128 && memory_.inRange(a + i, 1); ++i) {
        char c = static_cast<char>(*memory_.at(a + i, 1));
        if (!c) break;
        name.push_back(c);
      }
      if ((r.ax & 0x07) != 0) return fail(r, kErrAccessDenied);  // the disk is read-only here
      int h = openFile(name);
      if (h < 0) return fail(r, static_cast<uint16_t>(-h));
      r.ax = static_cast<uint16_t>(h);
      return ok(r);
    }
    case 0x3E: {  // close
      if (!files_.erase(r.bx)) return fail(r, kErrInvalidHandle);
      return ok(r);
    }
    case 0x3F: {  // read CX bytes into DS:DX
      auto it = files_.find(r.bx);
      if (it == files_.end()) return fail(r, kErrInvalidHandle);
      File& f = it->second;
      uint32_t a = static_cast<uint32_t>(r.ds) * 16 + r.dx;
      uint32_t want = r.cx;
      // A seek may leave the position past the end; the comparison keeps the subtraction from
      // wrapping and makes such a read return 0 bytes.
      uint32_t left = f.position < f.data.size() ? static_cast<uint32_t>(f.data.size() - f.position) : 0;
      uint32_t n = std::min(want, left);
      // Reads that would run past conventional memory stop at its end.
      uint32_t top = static_cast<uint32_t>(kTopSegment) * 16;
      if (a >= top) n = 0;
      else n = std::min(n, top - a);
      if (n) std::memcpy(memory_.at(a, n), f.data.data() + f.position, n);
      f.position += n;
      r.ax = static_cast<uint16_t>(n);
      return ok(r);
    }
    case 0x42: {  // seek: AL = 0 start, 1 current, 2 end; CX:DX offset
      auto it = files_.find(r.bx);
      if (it == files_.end()) return fail(r, kErrInvalidHandle);
      File& f = it->second;
      // Sign-extended for modes 1 and 2: FFFF:FFFC is -4, so from the end of a 100-byte file the
      // position becomes 96. Mode 0 replaces this below with the unsigned value.
      int64_t off = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
      int64_t base = 0;
      uint8_t how = r.ax & 0xFF;
      if (how == 1) base = f.position;
      else if (how == 2) base = static_cast<int64_t>(f.data.size());
      else if (how != 0) return fail(r, kErrInvalidFunction);
      if (how == 0) off = static_cast<uint32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
      int64_t pos = base + off;
      if (pos < 0) return fail(r, 0x19);  // seek error
      f.position = static_cast<uint32_t>(std::min<int64_t>(pos, 0xFFFFFFFF));
      r.dx = static_cast<uint16_t>(f.position >> 16);
      r.ax = static_cast<uint16_t>(f.position & 0xFFFF);
      return ok(r);
    }
    case 0x48: {  // allocate BX paragraphs
      ++allocations_;
      uint16_t seg = 0, largest = 0;
      // Makes one chosen allocation fail on purpose, counting calls from 1 and including failed
      // ones; 0 turns this off.
      if (failAllocation_ > 0 && allocations_ == failAllocation_) {
        r.bx = largestFree();
        return fail(r, kErrNoMemory);
      }
      if (!allocate(r.bx, psp_ ? psp_ : 8, seg, largest)) {
        r.bx = largest;
        // allocate returns false for both causes, so the chain is checked again to choose the
        // error.
        return fail(r, chainValid() ? kErrNoMemory : kErrMcbDestroyed);
      }
      r.ax = seg;
      return ok(r);
    }
    case 0x49: {  // free ES
      if (!release(r.es)) return fail(r, kErrInvalidBlock);
      return ok(r);
    }
    case 0x4A: {  // resize ES to BX paragraphs
      uint16_t largest = 0;
      if (!resize(r.es, r.bx, largest)) {
        r.bx = largest;
        return fail(r, kErrNoMemory);
      }
      return ok(r);
    }
    case 0x4C:
      // Leaves by exception with the exit code from AL, so the registers are not updated.
      throw ProgramExit{static_cast<uint8_t>(r.ax & 0xFF)};
    default:
      return fail(r, kErrInvalidFunction);
  }
}
