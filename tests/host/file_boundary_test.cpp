// The program's files as a careless user or an attacker points them: the real binary with a command
// line, run in a folder of its own where the test makes its own FIFOs, device nodes (a node like
// /dev/full, one like /dev/zero) and links. Each case says the exit status, a fragment of what the
// program says, which files must be unchanged byte for byte afterwards, and which must be there
// and valid (or still be the FIFO, device or link they were). Nothing is lost: an output never
// deletes or replaces what it is pointed at, an input never blocks or reads without end, a maker's
// folder is never written over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/support/files.h"

namespace {
namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

// A bash script in `dir`, with $Q the program and $B its folder, bounded in time so that a hang is
// a failure and never a stuck suite. Standard output and error are kept apart.
Ran run(const fs::path& dir, const std::string& script) {
  std::string body = "cd '" + dir.string() + "' && Q='" QUOVEL_BINARY_DIR "/quovel' && B='" QUOVEL_BINARY_DIR "' && { " +
                     script + "; } > stdout.txt 2> stderr.txt";
  std::string quoted;
  for (char c : body) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  int raw = std::system(("timeout -k 5 120 bash -c '" + quoted + "'").c_str());
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readText(dir / "stdout.txt");
  r.err = readText(dir / "stderr.txt");
  return r;
}

uint32_t le32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                               static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// What a file must be afterwards, as "check:name": png, wav (finished, its sizes those of the
// file), mkv, text (holds at least a line), fifo, device, link, absent.
bool holds(const fs::path& dir, const std::string& check, std::string& why) {
  size_t colon = check.find(':');
  std::string kind = check.substr(0, colon), name = check.substr(colon + 1);
  fs::path p = dir / name;
  struct stat st {}, ls {};
  bool there = ::stat(p.c_str(), &st) == 0;
  bool linked = ::lstat(p.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode);
  std::string bytes = there && S_ISREG(st.st_mode) ? readText(p) : "";
  why = name + " is not " + kind;
  if (kind == "absent") return !there && !linked;
  if (kind == "fifo") return there && S_ISFIFO(st.st_mode);
  if (kind == "device") return there && S_ISCHR(st.st_mode);
  if (kind == "link") return linked;
  if (kind == "png") return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  if (kind == "mkv") return bytes.rfind("\x1A\x45\xDF\xA3", 0) == 0 && bytes.size() > 1000;
  if (kind == "text") return bytes.find('\n') != std::string::npos;
  if (kind == "wav")
    return bytes.size() >= 44 && bytes.rfind("RIFF", 0) == 0 && le32(bytes, 4) == bytes.size() - 8 &&
           le32(bytes, 40) == bytes.size() - 44;
  why = "unknown check " + check;
  return false;
}

struct Case {
  const char* name;
  std::string setup;    // bash, in the case's folder, before the command
  std::string command;  // bash
  int status;
  std::string message;  // on standard error (or standard output)
  std::vector<std::string> unchanged;  // byte for byte, from after the setup to after the command
  std::vector<std::string> after;      // "check:name", see holds()
};

// What every case's folder starts with: a starter issue in i/, the program file, a module file,
// a key file, an old picture, and (as root) device nodes of its own that act as /dev/full and
// /dev/zero do.
const char* const kCommon =
    "\"$Q\" --new-issue i > new-issue.txt && cp \"$B/quovel#1.exe\" . && tail -c +106001 'quovel#1.exe' > m.s3m && "
    "echo '30:Enter 140:Space' > k && echo old > old.png && ln -s old.png link.png && "
    "{ mknod full c 1 7 && mknod zero c 1 5 || true; }";

const std::string kIntoMagazine = " --keys 30:Enter,140:Space";

std::vector<Case> cases() {
  const std::vector<std::string> issueFiles = {"i/texts/editorial.txt", "i/magazine_palette.txt", "i/pictures/header.png",
                                               "i/charts/votes.txt", "i/tune/song.txt"};
  auto issuePlus = [&](std::vector<std::string> more) {
    more.insert(more.end(), issueFiles.begin(), issueFiles.end());
    return more;
  };
  return {
      // Outputs onto a device, a link, a file that was there: never deleted or replaced.
      {"a shot onto a device that fails writes", "", "$Q --headless --frames 30 --shot 20:full", 1,
       "cannot write full (No space left on device)", {}, {"device:full"}},
      {"the WAV onto a device that fails writes", "", "$Q --headless --frames 30 --wav full", 1,
       "cannot write full (No space left on device)", {}, {"device:full"}},
      {"the trace onto a device that fails writes", "", "$Q --headless --frames 600 --trace-rows full" + kIntoMagazine, 1,
       "cannot write full (No space left on device)", {}, {"device:full"}},
      {"a shot through a link", "", "$Q --headless --frames 30 --shot 20:link.png", 0, "", {}, {"link:link.png", "png:old.png"}},
      {"a shot never taken leaves the old file", "", "$Q --headless --frames 30 --shot 500:old.png", 1, "was never taken",
       {"old.png"}, {}},
      {"an output that fails leaves what was there", "",
       "$Q --headless --frames 30 --shot 20:old.png --wav nowhere/w.wav", 1, "cannot write nowhere/w.wav (No such file or directory)",
       {"old.png"}, {"absent:w.wav"}},
      // Two outputs that are one file; an output that is an input.
      {"--wav and --video one file", "", "$Q --headless --frames 30 --wav ./v.mkv --video v.mkv", 2, "are one file", {},
       {"absent:v.mkv"}},
      {"a shot and the trace one file", "", "$Q --headless --frames 30 --shot 500:s --trace-rows ./s", 2, "are one file", {},
       {"absent:s"}},
      {"--wav - and /dev/stdout", "", "$Q --headless --frames 30 --wav - --trace-rows /dev/stdout", 2, "are one file", {}, {}},
      {"a shot through a link onto another output", "", "$Q --headless --frames 30 --shot 20:link.png --wav old.png", 2,
       "are one file", {"old.png"}, {}},
      {"--wav over the module", "", "$Q --headless --frames 30 --module m.s3m --wav m.s3m", 2,
       "would write over m.s3m, the module the run plays", {"m.s3m"}, {}},
      {"the trace over the key file", "", "$Q --headless --frames 30 --key-file k --trace-rows k", 2,
       "would write over k, the key file", {"k"}, {}},
      {"--export-text into the issue folder", "", "$Q --issue i --export-text i/texts/editorial.txt", 2,
       "would write into the issue folder i", issueFiles, {}},
      {"a shot into the issue folder", "", "$Q --headless --frames 30 --issue i --shot 20:i/new.png", 2,
       "would write into the issue folder i", issueFiles, {"absent:i/new.png"}},
      {"--wav over the program file", "", "$Q --headless --frames 30 --dir . --wav 'quovel#1.exe'", 2,
       "the program file", {"quovel#1.exe"}, {}},
      // A maker's folder is never written over.
      {"--dump-content into an issue", "", "$Q --dump-content i", 1,
       "i is not empty; --dump-content writes only into a new or empty folder", issueFiles, {}},
      {"--dump-content into a new folder", "", "$Q --dump-content d", 0, "", {}, {"png:d/pictures/header.png", "text:d/texts/editorial.txt"}},
      // Every wait on an output ends at a stop signal, the other outputs finished.
      {"SIGTERM while a FIFO has no reader", "mkfifo f.wav",
       "{ $Q --headless --wav f.wav & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143, "stopped while waiting for a reader of f.wav",
       {}, {"fifo:f.wav"}},
      {"SIGINT while a FIFO has no reader (the trace)", "mkfifo f.txt",
       "{ $Q --headless --trace-rows f.txt & p=$!; sleep 1; kill -INT $p; wait $p; }", 130, "a reader of f.txt", {}, {"fifo:f.txt"}},
      {"SIGTERM while a FIFO has no reader (the video)", "mkfifo f.mkv",
       "{ $Q --headless --video f.mkv & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143, "a reader of f.mkv", {}, {"fifo:f.mkv"}},
      {"SIGTERM while a shot waits for a FIFO", "mkfifo f.png",
       "{ $Q --headless --shot 20:f.png --wav w.wav & p=$!; sleep 2; kill -TERM $p; wait $p; }", 143, "a reader of f.png", {},
       {"fifo:f.png", "wav:w.wav"}},
      {"SIGTERM while the reader of the WAV reads nothing", "mkfifo p",
       "{ sleep 60 < p & s=$!; $Q --headless --wav p --trace-rows t.txt & q=$!; sleep 2; kill -TERM $q; wait $q; r=$?; kill $s; exit $r; }",
       143, "stopped while waiting to write p", {}, {"fifo:p", "text:t.txt"}},
      {"SIGTERM while the reader of the video reads nothing", "mkfifo p.mkv",
       "{ sleep 60 < p.mkv & s=$!; $Q --headless --video p.mkv --wav w.wav & q=$!; sleep 3; kill -TERM $q; wait $q; r=$?; kill $s; exit $r; }",
       143, "stopped while waiting to write p.mkv", {}, {"fifo:p.mkv", "wav:w.wav"}},
      {"the reader of the WAV goes away", "mkfifo p",
       "{ head -c 1000 < p > head.out & $Q --headless --wav p --trace-rows t.txt; }", 141, "the reader of p closed it", {},
       {"fifo:p", "text:t.txt"}},
      {"SIGHUP during --wav", "", "{ $Q --headless --wav hup.wav & p=$!; sleep 1; kill -HUP $p; wait $p; }", 129,
       "stopped by signal 1", {}, {"wav:hup.wav"}},
      // Standard output is checked at its close.
      {"the tour's keys to a full device", "", "$Q --tour --print-keys > full", 1, "cannot write standard output (No space left",
       {}, {"device:full"}},
      {"DOS's text to a full device", "mkdir dos", "$Q --headless --frames 1000 --dir dos" + kIntoMagazine + " > full", 1,
       "cannot write standard output (No space left on device)", {}, {"device:full"}},
      {"--help to a full device", "", "$Q --help > full", 1, "cannot write standard output", {}, {}},
      {"--version to a full device", "", "$Q --version > full", 1, "cannot write standard output", {}, {}},
      // Options that cannot act together.
      {"--export-text with run outputs", "", "$Q --export-text x.md --shot 10:a.png --wav w.wav", 2,
       "--export-text does its work instead of a run, so --shot would never be written", {}, {"absent:x.md", "absent:a.png"}},
      {"--dump-content with --wav", "", "$Q --dump-content d --wav x.wav", 2, "--wav would never be written", {}, {"absent:d"}},
      {"--new-issue with --dump-content", "", "$Q --new-issue n --dump-content d", 2, "cannot act together", {},
       {"absent:n", "absent:d"}},
      {"--wav twice", "", "$Q --headless --frames 30 --wav a.wav --wav b.wav", 2, "--wav is given twice", {},
       {"absent:a.wav", "absent:b.wav"}},
      {"--video-scale without --video", "", "$Q --headless --frames 30 --video-scale 2", 2, "--video-scale works with --video",
       {}, {}},
      // A video's name is a file name, never a protocol.
      {"--video take:1.mkv", "", "$Q --headless --frames 20 --video take:1.mkv", 0, "", {}, {"mkv:take:1.mkv"}},
      {"--video file:f.mkv", "", "$Q --headless --frames 20 --video file:f.mkv", 0, "", {}, {"mkv:file:f.mkv", "absent:f.mkv"}},
      {"--video pipe:1.mkv beside --wav -", "", "$Q --headless --frames 20 --wav - --video pipe:1.mkv", 0, "", {},
       {"mkv:pipe:1.mkv"}},
      // Every file message carries the reason.
      {"--export-text onto a folder", "mkdir d", "$Q --export-text d", 1, "d is a folder, not a file", {}, {}},
      {"a folder where the cells go", "mkdir a.png.cells.txt", "$Q --headless --frames 30 --shot 20:a.png", 1,
       "a.png.cells.txt is a folder, not a file", {}, {}},
      {"--export-html under a file", "", "$Q --export-html k/sub", 1, "cannot create the folder k/sub (Not a directory)", {"k"}, {}},
      {"--export-html onto a device", "", "$Q --export-html full", 1, "full is a device", {}, {"device:full"}},
      // The screenshot folder is checked at the start.
      {"--shot-dir not there", "", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $Q --frames 10 --shot-dir nowhere", 1,
       "--shot-dir: the folder nowhere is not there (No such file or directory)", {}, {}},
      {"--shot-dir a file", "", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $Q --frames 10 --shot-dir k", 1,
       "--shot-dir: k is a file, not a folder", {}, {}},
      // --dir: the folder and the reason.
      {"--dir with a 300-character name", "", "$Q --headless --frames 10 --dir " + std::string(300, 'x'), 1,
       "as DOS's folder (File name too long)", {}, {}},
      {"--dir a link loop", "ln -s loop loop", "$Q --headless --frames 10 --dir loop", 1,
       "cannot use loop as DOS's folder (Too many levels of symbolic links)", {}, {}},
      {"--issue a link loop", "ln -s iloop iloop", "$Q --headless --frames 10 --issue iloop", 1,
       "cannot use the issue folder iloop (Too many levels of symbolic links)", {}, {}},
      // The sources of an issue: sized before they are read, a regular file only, "missing" only
      // when nothing is there.
      {"a sparse 100 GB text", "truncate -s 100G i/texts/credits.txt", "$Q --headless --frames 10 --issue i", 1,
       "i/texts/credits.txt: is larger than 1 MB", issuePlus({}), {}},
      {"a sparse 100 GB tune", "rm -r i/tune && truncate -s 100G i/tune.s3m", "$Q --headless --frames 10 --issue i", 1,
       "i/tune.s3m: is larger than 16 MB", {}, {}},
      {"a device as the votes", "rm i/charts/votes.txt && ln -s ../../zero i/charts/votes.txt",
       "$Q --headless --frames 10 --issue i", 1, "votes.txt: is a device, not a file", {}, {"link:i/charts/votes.txt"}},
      {"a device as the last count", "rm i/charts/previous.txt && ln -s ../../zero i/charts/previous.txt",
       "$Q --headless --frames 10 --issue i", 1, "previous.txt: is a device, not a file", {}, {}},
      {"a FIFO as the rules", "rm i/charts/rules.txt && mkfifo i/charts/rules.txt", "$Q --headless --frames 10 --issue i", 1,
       "rules.txt: is a FIFO, not a file", {}, {"fifo:i/charts/rules.txt"}},
      {"a FIFO as a picture", "rm i/pictures/header.png && mkfifo i/pictures/header.png", "$Q --headless --frames 10 --issue i",
       1, "header.png: is a FIFO, not a file", {}, {"fifo:i/pictures/header.png"}},
      {"a FIFO as the instruments", "rm i/tune/instruments.txt && mkfifo i/tune/instruments.txt",
       "$Q --headless --frames 10 --issue i", 1, "instruments.txt: is a FIFO, not a file", {}, {}},
      {"a FIFO as the song", "rm i/tune/song.txt && mkfifo i/tune/song.txt", "$Q --headless --frames 10 --issue i", 1,
       "song.txt: is a FIFO, not a file", {}, {}},
      {"a FIFO as a pattern", "mkfifo i/tune/patterns/bridge.txt", "$Q --headless --frames 10 --issue i", 1,
       "patterns/bridge.txt: is a FIFO, not a file", {}, {"fifo:i/tune/patterns/bridge.txt"}},
      {"a link loop as a pattern", "ln -s loop.txt i/tune/patterns/loop.txt", "$Q --headless --frames 10 --issue i", 1,
       "patterns/loop.txt: cannot be read (Too many levels of symbolic links)", {}, {}},
      {"a FIFO as the tune's module", "rm -r i/tune && mkfifo i/tune.s3m", "$Q --headless --frames 10 --issue i", 1,
       "i/tune.s3m: is a FIFO, not a file", {}, {"fifo:i/tune.s3m"}},
      {"a folder as a text", "rm i/texts/editorial.txt && mkdir i/texts/editorial.txt", "$Q --headless --frames 10 --issue i", 1,
       "i/texts/editorial.txt: is a folder, not a file", {}, {}},
      {"a link loop as a text", "rm i/texts/editorial.txt && ln -s editorial.txt i/texts/editorial.txt",
       "$Q --headless --frames 10 --issue i", 1, "editorial.txt: cannot be read (Too many levels of symbolic links)", {}, {}},
      {"a FIFO as a list page", "rm i/texts/lists/charts.txt && mkfifo i/texts/lists/charts.txt",
       "$Q --headless --frames 10 --issue i", 1, "charts.txt: is a FIFO, not a file", {}, {}},
      {"a missing text is still missing", "rm i/texts/credits.txt", "$Q --headless --frames 10 --issue i", 0,
       "credits.txt: missing; using stand-in pages", {}, {}},
      // The program file in --dir: named with the reason before the run, which goes on.
      {"a FIFO as the program file", "mkdir dos && mkfifo 'dos/quovel#1.exe'",
       "$Q --headless --frames 1000 --dir dos" + kIntoMagazine, 0, "dos/quovel#1.exe is a FIFO, not a file", {},
       {"fifo:dos/quovel#1.exe"}},
      {"a device link as the program file", "mkdir dos && ln -s ../zero 'dos/quovel#1.exe'",
       "$Q --headless --frames 1000 --dir dos" + kIntoMagazine, 0, "dos/quovel#1.exe is a device, not a file", {}, {}},
      {"a program file over the limit", "mkdir dos && truncate -s 1G 'dos/quovel#1.exe'",
       "$Q --headless --frames 1000 --dir dos" + kIntoMagazine, 0, "dos/quovel#1.exe is larger than", {}, {}},
      // Inputs given on the command line: a regular file only.
      {"a FIFO as the module", "mkfifo f.s3m", "$Q --headless --frames 10 --module f.s3m", 1, "f.s3m is a FIFO, not a file", {},
       {}},
      {"a FIFO as the key file", "mkfifo f.keys", "$Q --headless --frames 10 --key-file f.keys", 2, "f.keys is a FIFO, not a file",
       {}, {}},
  };
}
}  // namespace

TEST(FileBoundary, EveryOutputAndInputKeepsWhatItIsPointedAt) {
  const bool root = ::geteuid() == 0;
  const fs::path base = fs::path(::testing::TempDir()) / ("quovel_file_boundary_" + std::to_string(::getpid()));
  fs::remove_all(base);
  int index = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.command);
    const fs::path dir = base / std::to_string(index++);
    fs::create_directories(dir);
    Ran prepared = run(dir, std::string(kCommon) + (c.setup.empty() ? "" : " && " + c.setup));
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    const bool needsNodes = (c.command + c.setup).find("full") != std::string::npos || c.setup.find("zero") != std::string::npos;
    if (needsNodes && !fs::exists(dir / "full")) {
      ASSERT_FALSE(root) << "root could not make a device node";
      std::printf("skipped (device nodes need root): %s\n", c.name);
      continue;
    }
    std::map<std::string, std::string> before;
    for (const std::string& f : c.unchanged) before[f] = readText(dir / f);
    Ran r = run(dir, c.command);
    EXPECT_EQ(r.status, c.status) << r.err << r.out.substr(0, 300);
    if (!c.message.empty()) {
      EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out.substr(0, 300);
    }
    if (c.status != 0) {
      EXPECT_FALSE(r.err.empty()) << "a failure says why";
    }
    for (const std::string& f : c.unchanged) EXPECT_EQ(readText(dir / f), before[f]) << f << " was changed";
    for (const std::string& check : c.after) {
      std::string why;
      EXPECT_TRUE(holds(dir, check, why)) << why;
    }
    // No temporary file is left beside an output (they are the only hidden files here).
    for (const auto& e : fs::recursive_directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary left: " << e.path();
  }
  fs::remove_all(base);
}
