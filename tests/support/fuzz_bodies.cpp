#include "tests/support/fuzz_bodies.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "magazine/control/startup.h"
#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "host/headless/headless.h"
#include "host/app/options.h"
#include "host/files/files.h"
#include "machine/machine.h"
#include "magazine/player/player.h"
#include "content/charts/charts.h"
#include "content/pictures/page_font.h"
#include "content/text/setup_rows.h"
#include "content/edition/text_edition.h"
#include "content/text/text_source.h"
#include "content/cp437.h"
#include "content/tune/tune_source.h"
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// A fault the fuzzer must see as a crash.
[[noreturn]] void fail(const char* what) {
  // The message goes out before the abort, so the broken rule can be read beside the crash.
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// A machine with the program image loaded. The members are built in the order declared: the
// machine takes the backend by reference, and the binding takes the machine, so they must stay in
// this order.
struct Run {
  HeadlessBackend backend{HeadlessOptions{}};
  Machine machine;
  MachineBinding bind{machine};
  explicit Run(MachineConfig c) : machine(c, backend) {
    machine.loadProgram(kLoadImage, kLoadImageSize);
    reloadProgramData();
    pspSegment = static_cast<uint16_t>(machine.pspSegment());
  }
};
}  // namespace

void fuzzModuleLoader(const uint8_t* data, size_t size) {
  MachineConfig c;
  c.dosDirectory = "/nonexistent";
  c.environment = {{"ULTRASND", "220,1,1,11,7"}};
  std::vector<uint8_t> file(image::kModuleOffsetBytes, 0);
  file.insert(file.end(), data, data + size);
  c.virtualFiles[image::kProgramFileNameText] = std::move(file);
  Run run(c);
  Machine& m = run.machine;
  uint16_t freeBefore = m.dos().largestFree();
  extender::RealRegs r;
  r.ax = 0x4A00;  // the program's block shrunk as start-up shrinks it
  r.es = m.pspSegment();
  r.bx = 0x77A1;
  extender::realModeInterrupt(0x21, r);
  freeBefore = m.dos().largestFree();
  cpu::sti();
  extender::callRealMode(parseUltrasnd);
  extender::callRealMode(resetCard);
  extender::callRealMode(rewindSong);
  extender::callRealMode(probeCardMemory);
  extender::callRealMode(loadModule);
  extender::callRealMode(startMusic);
  // Half a second of replay on the card's interrupt.
  while (m.now() < kPsPerSecond / 2) m.idle();
  extender::callRealMode(stopMusic);
  extender::callRealMode(freeModule);
  if (!m.dos().chainValid()) fail("the DOS memory chain is broken");
  // DOS joins free neighbours only when it next allocates: ask it for everything that was free.
  extender::RealRegs a;
  a.ax = 0x4800;
  a.bx = freeBefore;
  extender::realModeInterrupt(0x21, a);
  if (a.carry()) fail("the player left DOS memory allocated");
  extender::RealRegs f;
  f.ax = 0x4900;
  f.es = a.ax;
  extender::realModeInterrupt(0x21, f);
  if (m.dos().openHandles() != 0) fail("the player left a file open");
}

void fuzzUltrasnd(const uint8_t* data, size_t size) {
  MachineConfig c;
  c.dosDirectory = "/nonexistent";
  // The bytes as environment strings: NUL separates them; the first is ULTRASND's value.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cur;
  bool first = true;
  for (size_t i = 0; i < size && i < 3000; ++i) {
    if (data[i] == 0) {
      if (first) env.push_back({"ULTRASND", cur});
      else if (!cur.empty()) env.push_back({cur.substr(0, cur.find('=')), cur.find('=') == std::string::npos ? "" : cur.substr(cur.find('=') + 1)});
      first = false;
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  // Without a single NUL the whole input, up to the 3000-byte cap, is the value of ULTRASND; an
  // empty input gives an empty value.
  if (first) env.push_back({"ULTRASND", cur});
  c.environment = env;
  Run run(c);
  extender::callRealMode(parseUltrasnd);
  static const uint16_t ports[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  static const uint16_t irqs[] = {2, 3, 5, 7, 11, 12, 15};
  // Whatever the string held, even nonsense, the parser must leave a port and an IRQ from these
  // lists.
  bool portOk = false, irqOk = false;
  for (uint16_t p : ports) portOk |= cardPort == p;
  for (uint16_t q : irqs) irqOk |= cardIrq == q;
  if (!portOk) fail("parseUltrasnd left a port outside the list");
  if (!irqOk) fail("parseUltrasnd left an IRQ outside the list");
  if (cardPresent > 1) fail("cardPresent is neither 0 nor 1");
}

void fuzzContent(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  Diagnostics d;
  switch (data[0] % 9) {
    case 0: {
      StoreText t;
      parseTextSource("fuzz.txt", content, TextLayout::Column, 1 + data[0] / 9 % 14, t, d);
      break;
    }
    case 1: {
      StoreText t;
      parseTextSource("fuzz.txt", content, TextLayout::Full, 1 + data[0] / 9 % 7, t, d);
      break;
    }
    case 2: {
      std::vector<uint8_t> rows;
      parseSetupRows("setup_rows.txt", content, rows, d);
      break;
    }
    case 3: {
      std::vector<uint8_t> rows;
      parseInfoPage("info_page.txt", content, rows, d);
      break;
    }
    case 4: {
      SourceFont font;
      parsePageFontSource("page_font.txt", content, font, d);
      break;
    }
    case 5: {
      tune::SongDef song;
      tune::parseSong("song.txt", content, song, d);
      break;
    }
    case 6: {
      std::vector<tune::InstrumentDef> instruments;
      tune::parseInstruments("instruments.txt", content, instruments, d);
      break;
    }
    case 7: {
      tune::PatternDef pattern;
      tune::parsePattern("pattern.txt", content, 1 + data[0] / 9 % 8, pattern, d);
      break;
    }
    default: {
      // The votes in a folder of their own, beside the issue's own rules and last count.
      static const std::string dir = (std::filesystem::temp_directory_path() / ("quovel_fuzz_charts_" + std::to_string(getpid()))).string();
      static bool made = [] {
        std::filesystem::create_directories(dir);
        for (const char* f : {"previous.txt", "rules.txt"})
          std::filesystem::copy_file(std::string(QUOVEL_SOURCE_DIR) + "/data/charts/" + f, dir + "/" + f,
                                     std::filesystem::copy_options::overwrite_existing);
        return true;
      }();
      (void)made;
      std::ofstream(dir + "/votes.txt", std::ios::binary) << content;
      std::vector<std::vector<std::vector<std::string>>> entries;
      buildCharts(dir, entries, d);
      break;
    }
  }
}

namespace {
// The kinds of file the option fuzzer puts in place of a path ("@fifo", "--wav=@full",
// "--shot 5:@link"), each made once in a folder of its own: a FIFO nobody reads, device nodes
// like /dev/full and /dev/zero (made where the fuzzer may, as root), a folder, a link to a file,
// a link loop, a file and nothing.
struct FileKinds {
  std::string dir;
  std::vector<std::pair<std::string, mode_t>> made;  // name, what lstat must still say
  FileKinds() {
    dir = (std::filesystem::temp_directory_path() / ("quovel_fuzz_files_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder");
    std::ofstream(dir + "/file") << "30:Enter\n";
    ::mkfifo((dir + "/fifo").c_str(), 0600);
    ::mknod((dir + "/full").c_str(), S_IFCHR | 0600, makedev(1, 7));
    ::mknod((dir + "/zero").c_str(), S_IFCHR | 0600, makedev(1, 5));
    std::error_code ec;
    std::filesystem::create_symlink("file", dir + "/link", ec);
    std::filesystem::create_symlink("loop", dir + "/loop", ec);
    for (const char* name : {"folder", "file", "fifo", "full", "zero", "link", "loop"}) {
      struct stat st {};
      if (::lstat((dir + "/" + name).c_str(), &st) == 0) made.push_back({name, st.st_mode & S_IFMT});
    }
  }
  ~FileKinds() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Whether a path is one of these (only they are opened: the fuzzer never writes anywhere else).
  bool ours(const std::string& path) const { return path.rfind(dir + "/", 0) == 0 && path.find("/..") == std::string::npos; }
  // A piece with "@kind" in it, the path of that kind; any other piece as it is.
  std::string place(const std::string& piece) const {
    size_t at = piece.find('@');
    if (at == std::string::npos) return piece;
    std::string name = piece.substr(at + 1);
    return piece.substr(0, at) + dir + "/" + (name.empty() ? "missing" : name);
  }
  void checkUnchanged() const {
    for (const auto& [name, kind] : made) {
      struct stat st {};
      if (::lstat((dir + "/" + name).c_str(), &st) != 0 || (st.st_mode & S_IFMT) != kind) fail("a file the options named was replaced");
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().filename().string()[0] == '.') fail("a temporary output was left");
  }
};
}  // namespace

void fuzzOptions(const uint8_t* data, size_t size) {
  static const FileKinds kinds;
  // A stop asked once: a wait on an output (a FIFO nobody reads, a pipe that is full) ends at
  // once, as it does at a signal, instead of holding the fuzzer.
  files::requestStop(SIGTERM);
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) pieces.emplace_back();
    else pieces.back().push_back(static_cast<char>(data[i]));
  }
  // The first piece is the key file; every --key-file of the command line reads it, unless its
  // value names a kind of file.
  static const std::string keyFile =
      (std::filesystem::temp_directory_path() / ("quovel_fuzz_keys_" + std::to_string(getpid()))).string();
  std::ofstream(keyFile, std::ios::binary) << pieces[0];
  std::vector<std::string> args(pieces.begin() + 1, pieces.end());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--key-file=", 0) == 0 && args[i].find('@') == std::string::npos) args[i] = "--key-file=" + keyFile;
    else if (args[i] == "--key-file" && i + 1 < args.size() && args[i + 1].find('@') == std::string::npos) args[++i] = keyFile;
  }
  for (std::string& a : args) a = kinds.place(a);
  Options o;
  std::string error;
  if (parseOptionList(args, o, error)) {
    if (o.run.frames > 100'000'000) fail("--frames out of range");
    if (o.machine.config.highMemoryLimitKb > 65536 || o.scale < 0 || o.scale > 8) fail("a number out of range");
    for (const auto& [frame, path] : o.run.shots)
      if (frame >= 100'000'000 || path.empty()) fail("a shot out of range");
    for (size_t k = 1; k < o.run.keys.size(); ++k)
      if (o.run.keys[k].frame < o.run.keys[k - 1].frame) fail("key events out of order");
    if (o.headless && (o.fullscreen || o.scale)) fail("a window option accepted headless");
    // The files of the line: checked as the program checks them, every input read and every
    // output opened and written as a run would, then abandoned so that nothing is changed.
    error.clear();
    if (!checkFiles(o, kinds.dir + "/file", error) && error.empty()) fail("a refused file without a message");
    std::vector<uint8_t> bytes;
    error.clear();
    if (kinds.ours(o.modulePath) && !files::readWhole(o.modulePath, kMaxModuleBytes, bytes, error) && error.empty())
      fail("a module refused without a message");
    std::vector<std::string> outputs = {o.run.wavPath, o.traceRowsPath, o.exportTextPath};
    for (const auto& [frame, path] : o.run.shots) outputs.push_back(path);
    for (const std::string& path : outputs) {
      if (!kinds.ours(path)) continue;
      files::Output out;
      error.clear();
      if (out.open(path, error)) {
        out.write("RIFF", 4);
        out.abandon();
      } else if (error.find(path) == std::string::npos) {
        fail("an output refused without naming it");
      }
    }
    for (const std::string& folder : {o.shotDir, o.machine.config.dosDirectory}) {
      error.clear();
      if (!folder.empty() && !files::writableFolder(folder, error) && error.empty()) fail("a folder refused without a message");
    }
  } else if (error.empty()) {
    fail("a refused command line without a message");
  }
  kinds.checkUnchanged();
  files::clearStop();
  // The key file's text read as a script on its own.
  std::vector<KeyEvent> keys;
  error.clear();
  if (!parseKeyScript(pieces[0], keys, error) && error.empty()) fail("a refused key script without a message");
}

void fuzzTextEdition(const uint8_t* data, size_t size) {
  if (size == 0) return;
  static const int kWidths[3] = {33, 68, 80};
  int width = kWidths[data[0] % 3];
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  EditionDocument doc;
  std::vector<std::string> page;
  auto flush = [&] {
    analysePage(page, width, 4, "T", doc);
    page.clear();
  };
  size_t from = 0;
  while (from <= content.size()) {
    size_t end = content.find('\n', from);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(from, end - from);
    if (line == "<<page>>") flush();
    else page.push_back(line);
    if (page.size() == 20) flush();
    from = end + 1;
  }
  flush();
  for (const std::string& out : {editionMarkdown(doc), editionHtml(doc)}) {
    std::u32string text;
    for (size_t i = 0; i < out.size();) {
      int64_t c = decodeUtf8(out, i);
      if (c < 0) fail("the text edition wrote malformed UTF-8\n");
      text.push_back(static_cast<char32_t>(c));
    }
    // Line art stays only inside a sentence: with other characters at most one space away on both
    // sides of its run.
    auto art = [](char32_t c) { return c >= 0x2500 && c <= 0x25A0; };
    auto other = [&](size_t i) { return i < text.size() && !art(text[i]) && text[i] != U' ' && text[i] != U'\n'; };
    for (size_t i = 0; i < text.size();) {
      if (!art(text[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && art(text[end])) ++end;
      bool before = (i >= 1 && other(i - 1)) || (i >= 2 && text[i - 1] == U' ' && other(i - 2));
      bool after = other(end) || (end + 1 < text.size() && text[end] == U' ' && other(end + 1));
      if (!before || !after) fail("the text edition kept line art that draws\n");
      i = end;
    }
  }
}

std::string fuzzRegressionDir(const std::string& target) {
  return std::string(QUOVEL_SOURCE_DIR) + "/tests/fuzz/regressions/" + target;
}
