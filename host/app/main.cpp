// quovel: the magazine on the virtual PC, in a window or headless.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "host/app/content_dump.h"
#include "host/capture/checked_file.h"
#include "host/app/file_read.h"
#include "host/files/files.h"
#include "host/headless/headless.h"
#include "host/capture/run_outputs.h"
#include "host/app/issue_watch.h"
#include "host/app/module_report.h"
#include "host/app/starter_issue.h"
#include "machine/machine.h"
#include "host/app/options.h"
#include "machine/rom_font.h"
#include "host/run/row_trace.h"
#include "host/run/runner.h"
#include "host/app/text_export.h"
#include "host/app/tour.h"
#include "host/capture/video_writer.h"
#include "host/app/web_export.h"
#ifdef QUOVEL_HAVE_SDL2
#include "host/sdl/window.h"
#endif

namespace {
constexpr uint64_t kMaxProgramFileBytes = 16u << 20;  // what DOS reads of a file at most

std::string programFolder(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().string();
  std::filesystem::path p(argv0 ? argv0 : ".");
  return p.has_parent_path() ? p.parent_path().string() : ".";
}

// Whether standard output is where an output of the run goes ("-", /dev/stdout, or a path to the
// same file): DOS's text then goes to standard error.
bool stdoutCarriesData(const Options& o) {
  std::vector<std::string> outputs = {o.run.wavPath, o.traceRowsPath, o.videoPath};
  for (const auto& [frame, path] : o.run.shots) outputs.push_back(path);
  const files::Identity out = files::identify("-");
  for (const std::string& path : outputs)
    if (!path.empty() && (path == "-" || (files::identify(path) == out && !out.nullDevice))) return true;
  return false;
}

// The folder that holds "quovel#1.exe": the program's own (the build folder), or where the install
// put it, relative to the program (games/ and share/games/quovel/).
std::string dataFolder(const char* argv0) {
  std::string self = programFolder(argv0);
#ifdef QUOVEL_DATA_FROM_BIN
  std::error_code ec;
  std::string installed = self + "/" QUOVEL_DATA_FROM_BIN;
  if (!std::filesystem::exists(self + "/" + image::kProgramFileNameText, ec) &&
      std::filesystem::exists(installed + "/" + image::kProgramFileNameText, ec))
    return std::filesystem::path(installed).lexically_normal().string();
#endif
  return self;
}

}  // namespace

namespace {
int runMain(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "quovel: %s\nTry quovel --help.\n", error.c_str());
    return 2;
  }
  // Every path of the command line before anything is opened: no output over another or over an input.
  const std::string dosFolder = o.dosDirectory.empty() ? dataFolder(argv[0]) : o.dosDirectory;
  const std::string programFile = dosFolder + "/" + image::kProgramFileNameText;
  if (!o.help && !o.version && !checkFiles(o, programFile, error)) {
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    return 2;
  }
  // What goes to standard output instead of a run, written through the file layer: a failure is
  // named with its reason.
  auto print = [&error](const std::string& text) {
    if (files::writeWhole("-", text, error)) return 0;
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    return 1;
  };
  if (o.help) return print(usageText());
  if (o.version) return print(std::string(versionText()) + "\n");
  if (!o.newIssueDir.empty()) {
    if (!writeStarterIssue(o.newIssueDir, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    std::fputs(starterHint(argv[0] ? argv[0] : "", o.newIssueDir).c_str(), stdout);
    return 0;
  }
  // The issue the machine runs: the one built into the program, or one built now from a folder.
  BuiltIssue issue;
  const bool fromFolder = !o.issueDir.empty();
  if (fromFolder) {
    // A folder that cannot be looked into (not allowed, a name too long, a link loop): the reason.
    if (const files::Look dir = files::look(o.issueDir); dir.kind == files::Kind::Unknown) {
      std::fprintf(stderr, "quovel: cannot use the issue folder %s (%s)\n", o.issueDir.c_str(), files::reason(dir.error).c_str());
      return 1;
    }
    Diagnostics d;
    bool built = buildIssue(o.issueDir, issue, d);
    reportIssueMessages(o.issueDir, d);
    if (!built) return 1;
  }
  const unsigned char* image = fromFolder ? issue.image.data() : kLoadImage;
  const uint32_t imageBytes = fromFolder ? static_cast<uint32_t>(issue.image.size()) : kLoadImageSize;
  Tour tour;
  if (o.tour || o.autoread) {
    tour = makeTour(issueForTour(), o.tourSeconds);
    if (o.printKeys) return print(tourKeyScript(tour));
    for (const TourKey& k : tour.keys) {
      if (o.autoread && k.frame >= tour.loopStart) break;  // the Esc that ends the tour: the window loops instead
      o.run.keys.push_back({k.frame, k.key, true});
      o.run.keys.push_back({k.frame, k.key, false});
    }
  }
  if (!o.dumpContentDir.empty()) {
    if (!dumpContent(image, imageBytes, o.dumpContentDir, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!o.exportWebDir.empty()) return exportWebCommand(o.exportWebDir, fromFolder ? &issue : nullptr, dataFolder(argv[0]));
  if (!o.exportTextPath.empty() || !o.exportHtmlDir.empty()) {
    if (!exportTextEdition(image, imageBytes, o.exportTextPath, o.exportHtmlDir, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  MachineConfig mc;
  mc.cardPresent = o.cardPresent;
  mc.cardPort = o.cardPort;
  mc.highMemoryLimitKb = o.highMemoryLimitKb;
  mc.conventionalKb = o.conventionalKb;
  mc.failDosAllocation = o.failDosAllocation;
  mc.dosDirectory = dosFolder;
  if (const files::Look dos = files::look(mc.dosDirectory); dos.kind != files::Kind::Folder) {
    if (dos.kind == files::Kind::Missing || dos.kind == files::Kind::Unknown)
      std::fprintf(stderr, "quovel: cannot use %s as DOS's folder (%s)\n", mc.dosDirectory.c_str(), files::reason(dos.error).c_str());
    else
      std::fprintf(stderr, "quovel: %s is not a folder (it is %s)\n", mc.dosDirectory.c_str(), files::kindName(dos.kind));
    return 1;
  }
  // The program file in DOS's folder, read here through the file layer and handed to DOS as it
  // is. One DOS cannot read (a folder, a FIFO, a device, too large, unreadable) leaves the
  // magazine running as it does when the file is missing, and the host says why.
  std::vector<uint8_t> ownProgram;
  bool ownProgramRead = false;
  if (!fromFolder) {
    std::string why;
    files::ReadStatus s = files::readWhole(programFile, kMaxProgramFileBytes, ownProgram, why) ? files::ReadStatus::Read
                          : files::look(programFile).kind == files::Kind::Missing ? files::ReadStatus::Missing
                                                                                  : files::ReadStatus::Failed;
    ownProgramRead = s == files::ReadStatus::Read;
    if (o.modulePath.empty() && files::look(programFile).kind == files::Kind::Folder)
      std::fprintf(stderr, "quovel: %s is a folder, not the program file: the music cannot be read from it\n", programFile.c_str());
    else if (o.modulePath.empty() && s == files::ReadStatus::Failed)
      std::fprintf(stderr, "quovel: %s: DOS cannot read the program file, so the magazine runs without it\n", why.c_str());
  }
  // The folder the screenshot key writes into is checked now, like every other output.
  if (!o.shotDir.empty() && !files::writableFolder(o.shotDir, error)) {
    std::fprintf(stderr, "quovel: --shot-dir: %s\n", error.c_str());
    return 1;
  }
  mc.environment = buildEnvironment(o.cardPresent, o.cardPort, !o.cleanEnv, o.env);
  // Another module in place of the issue's own: the program file's head, then that module.
  std::vector<uint8_t> otherModule;
  if (!o.modulePath.empty() && !readFileLimited(o.modulePath, kMaxModuleBytes, otherModule, error)) {
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    return 1;
  }
  if (!o.modulePath.empty()) reportModuleForRun(o.modulePath, otherModule);
  // The machine's files and font for one issue: the issue's own program file when it was built
  // from a folder, the video BIOS's font from the issue's page font.
  static std::array<uint8_t, 4096> romFont;
  auto configureFor = [&](const BuiltIssue* built, const unsigned char* issueImage) {
    MachineConfig c = mc;
    c.romFont8x16 = romFontFromPageFont(issueImage + image::kPageFont, romFont) ? romFont.data() : nullptr;
    if (built) c.virtualFiles[image::kProgramFileNameText] = built->programFile;
    else if (ownProgramRead) c.virtualFiles[image::kProgramFileNameText] = ownProgram;
    if (!o.modulePath.empty()) {
      std::vector<uint8_t> file;
      const std::vector<uint8_t>& own = built ? built->programFile : ownProgram;
      if (own.size() >= image::kModuleOffsetBytes) file.assign(own.begin(), own.begin() + image::kModuleOffsetBytes);
      file.resize(image::kModuleOffsetBytes, 0);
      file.insert(file.end(), otherModule.begin(), otherModule.end());
      c.virtualFiles[image::kProgramFileNameText] = std::move(file);
    }
    return c;
  };

  // SIGINT, SIGTERM and SIGHUP end the run at its next frame (and any wait on an output), and the
  // outputs are finished as at any end.
  catchStopSignals();
  // An output that cannot be opened stops the program before the run; a stop signal that ended
  // the wait for it gives its own status.
  auto openFailed = [](const std::string& why) {
    std::fprintf(stderr, "quovel: %s\n", why.c_str());
    return stopSignal() ? 128 + stopSignal() : 1;
  };
  std::unique_ptr<Backend> backend;
  HeadlessBackend* headless = nullptr;
  std::unique_ptr<RunOutputs> windowOutputs;
  std::unique_ptr<IssueWatch> watch;
  // FFmpeg's libraries come with the video module, loaded only here.
  std::unique_ptr<VideoWriter> video;
  if (!o.videoPath.empty()) {
    const std::string self = programFolder(argv[0]);
    video = loadVideoWriter({self, self + "/" QUOVEL_MODULE_FROM_BIN}, error);
    if (!video || !video->open(o.videoPath, o.videoScale, videoDetails(o.tour ? &tour : nullptr, image, imageBytes), error)) {
      return openFailed(error);
    }
    video->showProgress(o.run.frames ? o.run.frames : o.tour ? tour.endFrame : 0);
    o.run.wantPixels = [](uint64_t) { return true; };
    o.run.onFrame = [&video](const FrameImage& f, TimePs at) { video->addFrame(f, at); };
    o.run.onAudio = [&video](const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) {
      video->addAudio(s, num, den, at);
    };
  }
  if (o.headless) {
    auto h = std::make_unique<HeadlessBackend>(o.run);
    if (!h->open(error)) {
      return openFailed(error);
    }
    headless = h.get();
    backend = std::move(h);
  } else {
#ifdef QUOVEL_HAVE_SDL2
    WindowOptions wo;
    wo.fullscreen = o.fullscreen;
    wo.scale = o.scale;
    wo.keys = o.run.keys;      // a key script drives the window too (benchmarks, demonstrations)
    wo.frames = o.run.frames;
    wo.shotDir = o.shotDir;
    wo.scriptYieldsToReader = o.tour || o.autoread;
    if (o.autoread) {
      for (const TourKey& k : tour.loop) {
        wo.loopKeys.push_back({k.frame, k.key, true});
        wo.loopKeys.push_back({k.frame, k.key, false});
      }
      wo.loopStart = tour.loopStart;
      wo.loopFrames = tour.loopFrames;
    }
    windowOutputs = std::make_unique<RunOutputs>(o.run.shots, o.run.wavPath);
    wo.outputs = windowOutputs.get();
    if (o.watch) wo.onKey = [&watch](uint64_t frame, Key key, bool press) {
      if (watch) watch->keyDelivered(frame, key, press);
    };
    backend = openWindowBackend(wo, error);
    if (!backend) {
      std::fprintf(stderr, "quovel: %s\nRun with --headless to use the magazine without a display.\n", error.c_str());
      return 1;
    }
    if (!windowOutputs->open(error)) {
      return openFailed(error);
    }
#else
    std::fprintf(stderr, "quovel: this build has no window (SDL2 was not found); run with --headless.\n");
    return 1;
#endif
  }

  CheckedFile trace;
  if (!o.traceRowsPath.empty()) {
    if (!trace.open(o.traceRowsPath, error)) {
      return openFailed(error);
    }
    trace.print("%s", kRowTraceHeader);
    mc.rowSink = [&trace](TimePs t, unsigned order, unsigned pattern, unsigned row) {
      trace.print("%s", rowTraceLine(t, order, pattern, row).c_str());
    };
  }

  // DOS's output goes to the terminal; to standard error when standard output carries the WAV.
  std::FILE* console = stdoutCarriesData(o) ? stderr : stdout;
  mc.consoleSink = [console](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), console);
    if (std::fflush(console) != 0 && console == stdout) files::noteStandardOutputError(errno);
  };
  // One run of the program on a new machine, from its entry to its end.
  auto runOnce = [&](const BuiltIssue* built, const unsigned char* issueImage, uint32_t issueBytes, Backend& on) {
    Machine machine(configureFor(built, issueImage), on);
    Program program{reloadProgramData, startUp, issueImage, issueBytes};
    RunOutcome run = runProgram(machine, program);
    for (const std::string& name : machine.dos().environmentLeftOut())
      std::fprintf(stderr, "quovel: the DOS environment had no room for %s\n", name.c_str());
    if (!machine.consoleText().empty() && machine.consoleText().back() != '\n') std::fputc('\n', console);
    return run;
  };
  RunOutcome out;
  if (o.watch) {
    WatchSettings ws;
#ifdef QUOVEL_HAVE_SDL2
    ws.onStale = [&](bool stale, const std::string& why) {
      setWindowTitle(*backend, stale ? "Quovel #1 - STALE: " + why + " (see the terminal)" : WindowOptions{}.title);
    };
#endif
    watch = std::make_unique<IssueWatch>(*backend, issueFolder(o.issueDir), std::move(issue), ws);
    out = watch->run([&](const BuiltIssue& now, Backend& on) {
      return runOnce(&now, now.image.data(), static_cast<uint32_t>(now.image.size()), on);
    });
  } else {
    out = runOnce(fromFolder ? &issue : nullptr, image, imageBytes, *backend);
  }
  // Every output is finished and every failure named, whatever ended the run.
  int status = 0;
  auto report = [&status](bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "quovel: %s\n", what.c_str());
    status = 1;
  };
  if (trace.isOpen()) report(trace.close(error), error);
  if (headless) report(headless->finish(error), error);
  if (windowOutputs) report(windowOutputs->finish(error), error);
  if (video) report(video->close(error), error);
  if (stopSignal() == SIGPIPE) {
    std::fprintf(stderr, "quovel: stopped: the reader of an output went away\n");
    return 128 + SIGPIPE;
  }
  if (stopSignal()) {
    std::fprintf(stderr, "quovel: stopped by signal %d\n", stopSignal());
    return 128 + stopSignal();
  }
  if (out.how == RunOutcome::How::Fault) {
    std::fprintf(stderr, "quovel: the machine stopped: %s\n", out.message.c_str());
    return 3;
  }
  return status ? status : out.exitCode;
}
}  // namespace

int main(int argc, char** argv) {
  int status = runMain(argc, argv);
  // Whatever went to standard output (the help, a key script, DOS's text) is checked at its close.
  std::string error;
  if (!files::finishStandardOutput(error)) {
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    if (status == 0) status = 1;
  }
  return status;
}
