// quovel: the magazine on the virtual PC, in a window or headless. main() reads as the steps of
// one start of the program: the command line read and its files checked, a command that does its
// work instead of a run (--help, --version, --new-issue, and on the issue --print-keys,
// --dump-content, --export-*), the machine's settings completed, the backend and the outputs
// opened, the run (once, or again at every change under --watch), the outputs finished.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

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
#include "host/run/machine_setup.h"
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

void say(const std::string& what) { std::fprintf(stderr, "quovel: %s\n", what.c_str()); }

// What goes to standard output instead of a run, written through the file layer: a failure is
// named with its reason.
int printOut(const std::string& text) {
  std::string error;
  if (files::writeWhole("-", text, error)) return 0;
  say(error);
  return 1;
}

// An output that cannot be opened stops the program before the run; a stop signal that ended
// the wait for it gives its own status.
int openFailed(const std::string& why) {
  say(why);
  return stopSignal() ? 128 + stopSignal() : 1;
}

// One start of the program, as its steps fill it in. A step that ends the program returns its
// exit status; one that lets it go on returns none.
struct Invocation {
  const char* self = nullptr;  // argv[0]
  Options options;             // with DOS's folder settled: --dir, or the folder of the program file
  std::string programFile;     // "quovel#1.exe" in DOS's folder
  // The issue the machine runs: the one built into the program, or one built from --issue DIR.
  bool fromFolder = false;
  BuiltIssue issue;
  // The built-in issue's program file, read from DOS's folder by the host (when DOS could read it).
  std::vector<uint8_t> ownProgram;
  bool ownProgramRead = false;
  Tour tour;  // --tour and --autoread: the keys that read the whole issue

  std::span<const uint8_t> image() const {
    return fromFolder ? std::span<const uint8_t>(issue.image) : std::span<const uint8_t>(kLoadImage, kLoadImageSize);
  }
  const std::vector<uint8_t>* programFileBytes() const {
    return fromFolder ? &issue.programFile : ownProgramRead ? &ownProgram : nullptr;
  }
};
using Step = std::optional<int>;

// Where a run is shown and what it writes: the backend (headless, or the window with its own shots
// and WAV file), the issue watch around the window, the video, the row trace, and the terminal
// that DOS's text goes to. Destroyed in reverse: the watch before the window it drives.
struct RunTargets {
  std::unique_ptr<Backend> backend;
  HeadlessBackend* headless = nullptr;
  std::unique_ptr<RunOutputs> windowOutputs;
  std::unique_ptr<IssueWatch> watch;
  std::unique_ptr<VideoWriter> video;  // FFmpeg's libraries come with the video module, loaded only for it
  CheckedFile trace;
  std::FILE* console = stdout;
};

// The command line read, then every path of it checked before anything is opened: no output over
// another or over an input.
Step parseAndCheck(int argc, char** argv, Invocation& inv) {
  Options& o = inv.options;
  std::string error;
  inv.self = argv[0];
  if (!parseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "quovel: %s\nTry quovel --help.\n", error.c_str());
    return 2;
  }
  std::string& dosFolder = o.machine.config.dosDirectory;
  if (dosFolder.empty()) dosFolder = dataFolder(argv[0]);
  inv.programFile = dosFolder + "/" + image::kProgramFileNameText;
  if (!o.help && !o.version && !checkFiles(o, inv.programFile, error)) {
    say(error);
    return 2;
  }
  return std::nullopt;
}

// The commands that need no issue: --help, --version, --new-issue.
Step commandWithoutIssue(const Invocation& inv) {
  const Options& o = inv.options;
  if (o.help) return printOut(usageText());
  if (o.version) return printOut(std::string(versionText()) + "\n");
  if (o.newIssueDir.empty()) return std::nullopt;
  std::string error;
  if (!writeStarterIssue(o.newIssueDir, error)) {
    say(error);
    return 1;
  }
  std::fputs(starterHint(inv.self ? inv.self : "", o.newIssueDir).c_str(), stdout);
  return 0;
}

// The issue of --issue DIR built now (every fault of its sources named), and the tour's keys
// for --tour and --autoread put into the run's key script.
Step openIssue(Invocation& inv) {
  Options& o = inv.options;
  inv.fromFolder = !o.issueDir.empty();
  if (inv.fromFolder) {
    // A folder that cannot be looked into (not allowed, a name too long, a link loop): the reason.
    if (const files::Look dir = files::look(o.issueDir); dir.kind == files::Kind::Unknown) {
      std::fprintf(stderr, "quovel: cannot use the issue folder %s (%s)\n", o.issueDir.c_str(), files::reason(dir.error).c_str());
      return 1;
    }
    Diagnostics d;
    bool built = buildIssue(o.issueDir, inv.issue, d);
    reportIssueMessages(o.issueDir, d);
    if (!built) return 1;
  }
  if (o.tour || o.autoread) {
    inv.tour = makeTour(issueForTour(), o.tourSeconds);
    for (const TourKey& k : inv.tour.keys) {
      if (o.autoread && k.frame >= inv.tour.loopStart) break;  // the Esc that ends the tour: the window loops instead
      o.run.keys.push_back({k.frame, k.key, true});
      o.run.keys.push_back({k.frame, k.key, false});
    }
  }
  return std::nullopt;
}

// The commands that do their work on the issue instead of a run: --print-keys, --dump-content,
// --export-web, --export-text and --export-html.
Step commandOnIssue(const Invocation& inv) {
  const Options& o = inv.options;
  const std::span<const uint8_t> image = inv.image();
  const uint32_t imageBytes = static_cast<uint32_t>(image.size());
  std::string error;
  if (o.printKeys) return printOut(tourKeyScript(inv.tour));
  if (!o.dumpContentDir.empty()) {
    if (!dumpContent(image.data(), imageBytes, o.dumpContentDir, error)) {
      say(error);
      return 1;
    }
    return 0;
  }
  if (!o.exportWebDir.empty()) return exportWebCommand(o.exportWebDir, inv.fromFolder ? &inv.issue : nullptr, dataFolder(inv.self));
  if (!o.exportTextPath.empty() || !o.exportHtmlDir.empty()) {
    if (!exportTextEdition(image.data(), imageBytes, o.exportTextPath, o.exportHtmlDir, error)) {
      say(error);
      return 1;
    }
    return 0;
  }
  return std::nullopt;
}

// What the machine's settings take from the files of the run: DOS's folder must be a folder, the
// built-in issue's program file is read from it, and --module's module is read and reported on.
// The folder the screenshot key writes into is checked with them, like every other output.
Step settleMachine(Invocation& inv) {
  Options& o = inv.options;
  const std::string& dosFolder = o.machine.config.dosDirectory;
  std::string error;
  if (const files::Look dos = files::look(dosFolder); dos.kind != files::Kind::Folder) {
    if (dos.kind == files::Kind::Missing || dos.kind == files::Kind::Unknown)
      std::fprintf(stderr, "quovel: cannot use %s as DOS's folder (%s)\n", dosFolder.c_str(), files::reason(dos.error).c_str());
    else
      std::fprintf(stderr, "quovel: %s is not a folder (it is %s)\n", dosFolder.c_str(), files::kindName(dos.kind));
    return 1;
  }
  // The program file in DOS's folder, read here through the file layer and handed to DOS as it
  // is. One DOS cannot read (a folder, a FIFO, a device, too large, unreadable) leaves the
  // magazine running as it does when the file is missing, and the host says why.
  if (!inv.fromFolder) {
    const std::string& programFile = inv.programFile;
    std::string why;
    files::ReadStatus s = files::readWhole(programFile, kMaxProgramFileBytes, inv.ownProgram, why) ? files::ReadStatus::Read
                          : files::look(programFile).kind == files::Kind::Missing ? files::ReadStatus::Missing
                                                                                  : files::ReadStatus::Failed;
    inv.ownProgramRead = s == files::ReadStatus::Read;
    if (o.modulePath.empty() && files::look(programFile).kind == files::Kind::Folder)
      std::fprintf(stderr, "quovel: %s is a folder, not the program file: the music cannot be read from it\n", programFile.c_str());
    else if (o.modulePath.empty() && s == files::ReadStatus::Failed)
      std::fprintf(stderr, "quovel: %s: DOS cannot read the program file, so the magazine runs without it\n", why.c_str());
  }
  if (!o.shotDir.empty() && !files::writableFolder(o.shotDir, error)) {
    say("--shot-dir: " + error);
    return 1;
  }
  // Another module in place of the issue's own (machineConfigFor splices it into the program file).
  if (!o.modulePath.empty()) {
    std::vector<uint8_t>& module = o.machine.module.emplace();
    if (!readFileLimited(o.modulePath, kMaxModuleBytes, module, error)) {
      say(error);
      return 1;
    }
    reportModuleForRun(o.modulePath, module);
  }
  return std::nullopt;
}

#ifdef QUOVEL_HAVE_SDL2
// The window, its shots and WAV file, and the key script and the tour's loop that drive it.
Step openWindow(Invocation& inv, RunTargets& t) {
  const Options& o = inv.options;
  std::string error;
  WindowOptions wo;
  wo.fullscreen = o.fullscreen;
  wo.scale = o.scale;
  wo.keys = o.run.keys;      // a key script drives the window too (benchmarks, demonstrations)
  wo.frames = o.run.frames;
  wo.shotDir = o.shotDir;
  wo.scriptYieldsToReader = o.tour || o.autoread;
  if (o.autoread) {
    for (const TourKey& k : inv.tour.loop) {
      wo.loopKeys.push_back({k.frame, k.key, true});
      wo.loopKeys.push_back({k.frame, k.key, false});
    }
    wo.loopStart = inv.tour.loopStart;
    wo.loopFrames = inv.tour.loopFrames;
  }
  t.windowOutputs = std::make_unique<RunOutputs>(o.run.shots, o.run.wavPath);
  wo.outputs = t.windowOutputs.get();
  if (o.watch) wo.onKey = [&t](uint64_t frame, Key key, bool press) {
    if (t.watch) t.watch->keyDelivered(frame, key, press);
  };
  t.backend = openWindowBackend(wo, error);
  if (!t.backend) {
    std::fprintf(stderr, "quovel: %s\nRun with --headless to use the magazine without a display.\n", error.c_str());
    return 1;
  }
  if (!t.windowOutputs->open(error)) return openFailed(error);
  return std::nullopt;
}
#endif

// The backend and every output of the run, opened before it starts: the video (its frames and
// sound taken from the headless run), the headless backend or the window, the row trace.
Step openTargets(Invocation& inv, RunTargets& t) {
  Options& o = inv.options;
  std::string error;
  if (!o.videoPath.empty()) {
    const std::string self = programFolder(inv.self);
    t.video = loadVideoWriter({self, self + "/" QUOVEL_MODULE_FROM_BIN}, error);
    const std::span<const uint8_t> image = inv.image();
    if (!t.video || !t.video->open(o.videoPath, o.videoScale,
                                   videoDetails(o.tour ? &inv.tour : nullptr, image.data(), static_cast<uint32_t>(image.size())), error))
      return openFailed(error);
    VideoWriter* video = t.video.get();
    video->showProgress(o.run.frames ? o.run.frames : o.tour ? inv.tour.endFrame : 0);
    o.run.wantPixels = [](uint64_t) { return true; };
    o.run.onFrame = [video](const FrameImage& f, TimePs at) { video->addFrame(f, at); };
    o.run.onAudio = [video](const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) { video->addAudio(s, num, den, at); };
  }
  if (o.headless) {
    auto h = std::make_unique<HeadlessBackend>(o.run);
    if (!h->open(error)) return openFailed(error);
    t.headless = h.get();
    t.backend = std::move(h);
  } else {
#ifdef QUOVEL_HAVE_SDL2
    if (Step failed = openWindow(inv, t)) return failed;
#else
    std::fprintf(stderr, "quovel: this build has no window (SDL2 was not found); run with --headless.\n");
    return 1;
#endif
  }
  if (!o.traceRowsPath.empty()) {
    if (!t.trace.open(o.traceRowsPath, error)) return openFailed(error);
    t.trace.print("%s", kRowTraceHeader);
  }
  // DOS's output goes to the terminal; to standard error when standard output carries the WAV.
  t.console = stdoutCarriesData(o) ? stderr : stdout;
  return std::nullopt;
}

// The machine of one run: its configuration as every set-up of a run makes it, with what only
// the native program has: DOS's text on the terminal, every row the replay reads in the trace.
MachineConfig nativeMachineConfig(std::span<const uint8_t> image, const std::vector<uint8_t>* programFile,
                                  const MachineSettings& settings, RunTargets& t) {
  MachineConfig c = machineConfigFor(image, programFile, settings);
  std::FILE* console = t.console;
  c.consoleSink = [console](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), console);
    if (std::fflush(console) != 0 && console == stdout) files::noteStandardOutputError(errno);
  };
  if (t.trace.isOpen()) c.rowSink = [&trace = t.trace](TimePs at, unsigned order, unsigned pattern, unsigned row) {
    trace.print("%s", rowTraceLine(at, order, pattern, row).c_str());
  };
  return c;
}

// One run of the program on a new machine, from its entry to its end.
RunOutcome runOnce(const Invocation& inv, std::span<const uint8_t> image, const std::vector<uint8_t>* programFile,
                   Backend& on, RunTargets& t) {
  Machine machine(nativeMachineConfig(image, programFile, inv.options.machine, t), on);
  Program program{reloadProgramData, startUp, image.data(), static_cast<uint32_t>(image.size())};
  RunOutcome run = runProgram(machine, program);
  for (const std::string& name : machine.dos().environmentLeftOut())
    std::fprintf(stderr, "quovel: the DOS environment had no room for %s\n", name.c_str());
  if (!machine.consoleText().empty() && machine.consoleText().back() != '\n') std::fputc('\n', t.console);
  return run;
}

// The run: once, or under --watch again on every issue the folder builds into, until a run ends
// for another reason than a change.
RunOutcome runIssue(Invocation& inv, RunTargets& t) {
  const Options& o = inv.options;
  if (!o.watch) return runOnce(inv, inv.image(), inv.programFileBytes(), *t.backend, t);
  WatchSettings ws;
#ifdef QUOVEL_HAVE_SDL2
  ws.onStale = [&t](bool stale, const std::string& why) {
    setWindowTitle(*t.backend, stale ? "Quovel #1 - STALE: " + why + " (see the terminal)" : WindowOptions{}.title);
  };
#endif
  t.watch = std::make_unique<IssueWatch>(*t.backend, issueFolder(o.issueDir), std::move(inv.issue), ws);
  return t.watch->run([&](const BuiltIssue& now, Backend& on) { return runOnce(inv, now.image, &now.programFile, on, t); });
}

// Every output finished and every failure named, whatever ended the run; then the status: a
// signal's, the machine's fault (3), a failed output (1), or the program's own exit code.
int finish(RunTargets& t, const RunOutcome& out) {
  int status = 0;
  std::string error;
  auto report = [&](bool ok) {
    if (ok) return;
    say(error);
    status = 1;
  };
  if (t.trace.isOpen()) report(t.trace.close(error));
  if (t.headless) report(t.headless->finish(error));
  if (t.windowOutputs) report(t.windowOutputs->finish(error));
  if (t.video) report(t.video->close(error));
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

int runMain(int argc, char** argv) {
  Invocation inv;
  if (Step s = parseAndCheck(argc, argv, inv)) return *s;
  if (Step s = commandWithoutIssue(inv)) return *s;
  if (Step s = openIssue(inv)) return *s;
  if (Step s = commandOnIssue(inv)) return *s;
  if (Step s = settleMachine(inv)) return *s;
  // SIGINT, SIGTERM and SIGHUP end the run at its next frame (and any wait on an output), and the
  // outputs are finished as at any end.
  catchStopSignals();
  RunTargets targets;
  if (Step s = openTargets(inv, targets)) return *s;
  const RunOutcome out = runIssue(inv, targets);
  return finish(targets, out);
}
}  // namespace

int main(int argc, char** argv) {
  int status = runMain(argc, argv);
  // Whatever went to standard output (the help, a key script, DOS's text) is checked at its close.
  std::string error;
  if (!files::finishStandardOutput(error)) {
    say(error);
    if (status == 0) status = 1;
  }
  return status;
}
