// quovel: the magazine on the virtual PC, in a window or headless.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "control/startup.h"
#include "data/load_image.h"
#include "host/content_dump.h"
#include "host/file_read.h"
#include "host/headless.h"
#include "machine/machine.h"
#include "host/options.h"
#include "machine/rom_font.h"
#include "host/runner.h"
#include "host/text_export.h"
#include "machine/trace.h"
#ifdef QUOVEL_HAVE_SDL2
#include "host/window.h"
#endif

namespace {
constexpr uint32_t kModuleOffset = 106'000;  // where the program file carries its S3M module

// Asks the /proc/self/exe link first, because argv[0] has no folder in it when the shell found the
// program through PATH. If the link cannot be read, argv[0] is used: "bin/quovel" gives "bin",
// plain "quovel" gives ".".
std::string programFolder(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().string();
  std::filesystem::path p(argv0 ? argv0 : ".");
  return p.has_parent_path() ? p.parent_path().string() : ".";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "quovel: %s\nTry quovel --help.\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", versionText());
    return 0;
  }
  // The content tasks end the program before a machine or backend is made, so they need neither a
  // display nor a DOS folder. When both are asked for, only the dump is done.
  if (!o.dumpContentDir.empty()) {
    if (!dumpContent(kLoadImage, kLoadImageSize, o.dumpContentDir, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!o.exportTextPath.empty() || !o.exportHtmlDir.empty()) {
    if (!exportTextEdition(kLoadImage, kLoadImageSize, o.exportTextPath, o.exportHtmlDir, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  MachineConfig mc;
  mc.cardPresent = o.cardPresent;
  mc.cardPort = o.cardPort;
  mc.highMemoryLimitKb = o.highMemoryLimitKb;
  mc.failDosAllocation = o.failDosAllocation;
  mc.dosDirectory = o.dosDirectory.empty() ? programFolder(argv[0]) : o.dosDirectory;
  if (!std::filesystem::is_directory(mc.dosDirectory)) {
    std::fprintf(stderr, "quovel: %s is not a folder\n", mc.dosDirectory.c_str());
    return 1;
  }
  mc.environment = buildEnvironment(o.cardPresent, o.cardPort, !o.cleanEnv, o.env);
  // mc holds only a pointer to these 4096 bytes (256 characters of 16 rows), so the array has to
  // outlive the machine; static sees to that. When the conversion fails, romFont8x16 keeps its
  // default.
  static std::array<uint8_t, 4096> romFont;
  if (romFontFromPageFont(kLoadImage + image::kPageFont, romFont)) mc.romFont8x16 = romFont.data();
  if (!o.modulePath.empty()) {
    std::vector<uint8_t> module;
    if (!readFileLimited(o.modulePath, kMaxModuleBytes, module, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    // The program is shown a "quovel#1.exe" that carries this module at its usual place.
    std::vector<uint8_t> file;
    // The bytes before the module come from the real program file if it can be read and is long
    // enough. A failure here is no error, so its text is dropped. The limit is raised by
    // kModuleOffset to leave room for those leading bytes as well as a module.
    std::vector<uint8_t> own;
    std::string ignored;
    if (readFileLimited(mc.dosDirectory + "/" + image::kProgramFileNameText, kMaxModuleBytes + kModuleOffset, own, ignored) &&
        own.size() >= kModuleOffset)
      file.assign(own.begin(), own.begin() + kModuleOffset);
    // Changes nothing after a successful copy; otherwise it fills the front with zeros. Either way
    // the module starts at byte 106,000, so a module of 1,000 bytes makes a file of 107,000.
    file.resize(kModuleOffset, 0);
    file.insert(file.end(), module.begin(), module.end());
    mc.virtualFiles[image::kProgramFileNameText] = std::move(file);
  }

  std::unique_ptr<Backend> backend;
  // A second, non-owning view of the backend, for the finish() call after the run. It stays null
  // in window mode and is valid only as long as backend holds the object.
  HeadlessBackend* headless = nullptr;
  if (o.headless) {
    auto h = std::make_unique<HeadlessBackend>(o.run);
    headless = h.get();
    backend = std::move(h);
  } else {
#ifdef QUOVEL_HAVE_SDL2
    WindowOptions wo;
    wo.fullscreen = o.fullscreen;
    wo.scale = o.scale;
    wo.keys = o.run.keys;      // a key script drives the window too (benchmarks, demonstrations)
    wo.frames = o.run.frames;
    backend = openWindowBackend(wo, error);
    if (!backend) {
      std::fprintf(stderr, "quovel: %s\nRun with --headless to use the magazine without a display.\n", error.c_str());
      return 1;
    }
#else
    std::fprintf(stderr, "quovel: this build has no window (SDL2 was not found); run with --headless.\n");
    return 1;
#endif
  }

  std::FILE* traceFile = nullptr;
  if (!o.traceRowsPath.empty()) {
    traceFile = std::fopen(o.traceRowsPath.c_str(), "w");
    if (!traceFile) {
      std::fprintf(stderr, "quovel: cannot write %s\n", o.traceRowsPath.c_str());
      return 1;
    }
    std::fprintf(traceFile, "# time_us order pattern row\n");
    // The sink keeps the bare FILE pointer, so it must be taken out before the file is closed.
    // Times arrive in picoseconds and are printed as microseconds with six decimals: 1,234,567
    // becomes 1.234567.
    trace::setRowSink([traceFile](int64_t t, unsigned order, unsigned pattern, unsigned row) {
      std::fprintf(traceFile, "%lld.%06lld %u %u %u\n", static_cast<long long>(t / kPsPerUs),
                   static_cast<long long>(t % kPsPerUs), order, pattern, row);
    });
  }

  mc.consoleSink = [](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at each call so that DOS text shows up at once and in order with messages on stderr.
    std::fflush(stdout);
  };
  Machine machine(mc, *backend);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  RunOutcome out = runProgram(machine, program);
  for (const std::string& name : machine.dos().environmentLeftOut())
    std::fprintf(stderr, "quovel: the DOS environment had no room for %s\n", name.c_str());
  trace::setRowSink(nullptr);
  if (traceFile) std::fclose(traceFile);
  // Ends an unfinished last line of DOS output, so that what follows on the terminal starts on a
  // line of its own.
  if (!machine.consoleText().empty() && machine.consoleText().back() != '\n') std::fputc('\n', stdout);
  int status = 0;
  // Only noted in status, not returned at once, so that a machine fault is still reported below
  // and its exit code 3 wins over this 1.
  if (headless && !headless->finish(error)) {
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    status = 1;
  }
  if (out.how == RunOutcome::How::Fault) {
    std::fprintf(stderr, "quovel: the machine stopped: %s\n", out.message.c_str());
    return 3;
  }
  // A lost output replaces the DOS program's own exit code, even when that was 0.
  return status ? status : out.exitCode;
}
