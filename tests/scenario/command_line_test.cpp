// The program as a user runs it: the real binary with a command line, its exit status, what it
// says on standard error (or prints on standard output) and the files it leaves. Every bad
// argument, path or output gets a message naming it and a non-zero status; nothing is written
// that was not asked for, and everything asked for is written or reported.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/files.h"

namespace {
namespace fs = std::filesystem;

struct Ran {
  int status = -1;  // the exit status; 128 + n for a signal n
  std::string out, err;
};

// Runs a bash command line in `dir` with $Q the program; standard output and error kept apart.
Ran run(const fs::path& dir, const std::string& commandLine) {
  std::string script = "set -o pipefail; cd '" + dir.string() + "' && Q='" QUOVEL_BINARY_DIR "/quovel' && { " + commandLine +
                       "; } > stdout.txt 2> stderr.txt";
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  int raw = std::system(("bash -c '" + quoted + "'").c_str());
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
bool isPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }
// A finished WAV file: its two sizes match the file, and it holds at least `frames` frames.
bool isFinishedWav(const std::string& bytes, uint64_t frames) {
  return bytes.size() >= 44 && bytes.rfind("RIFF", 0) == 0 && le32(bytes, 4) == bytes.size() - 8 &&
         le32(bytes, 40) == bytes.size() - 44 && (bytes.size() - 44) / 4 >= frames;
}

constexpr const char* kIntoMagazine = "--keys 30:Enter,140:Space";

struct Row {
  const char* name;
  std::string commandLine;
  int status;
  std::string message;  // on standard error (or, DOS's own output, on standard output)
  std::function<void(const fs::path& dir, const Ran&)> files = nullptr;
};
}  // namespace

TEST(CommandLine, EveryBadArgumentPathAndOutputIsNamedAndFailsTheRun) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("quovel_command_line_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "music");
  fs::create_directories(dir / "dosdir/quovel#1.exe");  // a folder where the program file should be
  fs::create_directories(dir / "sparse");
  { std::ofstream(dir / "keys.txt") << "30:Enter 140:Space\n"; }
  // The issue's own tune, as a module file of its own.
  {
    const std::vector<uint8_t> module = moduleOf(builtProgramFile());
    ASSERT_FALSE(module.empty());
    std::ofstream(dir / "own.s3m", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  }
  // Device nodes of the test's own, never the system's: "zero" reads as zeros for ever (as
  // /dev/zero does), "full" fails every write with "no space left" (as /dev/full does). Making
  // them needs root, as CI has; without it the rows that use them are left out, saying so.
  const bool haveNodes = ::mknod((dir / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 &&
                         ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  auto usesNode = [](const std::string& commandLine) {
    for (const char* node : {" zero", " full"}) {
      size_t at = commandLine.find(node);
      if (at != std::string::npos && (at + 5 == commandLine.size() || commandLine[at + 5] == ' ')) return true;
    }
    return false;
  };
  // Sparse files of 8 GB: no blocks on disk, but a program that read them whole would need 8 GB.
  for (const char* sparse : {"big.s3m", "sparse/quovel#1.exe"}) {
    std::ofstream(dir / sparse).close();
    fs::resize_file(dir / sparse, 8ull << 30);
  }

  const std::vector<Row> rows = {
      // A folder or a huge file as a module, a key file or the program file.
      {"module folder", "$Q --headless --frames 10 --module music", 1, "music is a folder, not a file"},
      {"module a device", "$Q --headless --frames 10 --module zero", 1, "zero is a device, not a file"},
      {"module sparse", "$Q --headless --frames 10 --module big.s3m", 1, "big.s3m is larger than 16 MB"},
      {"key file a device", "$Q --headless --frames 10 --key-file zero", 2, "zero is a device, not a file"},
      {"key file folder", "$Q --headless --frames 10 --key-file music", 2, "the key file: music is a folder, not a file"},
      {"program file a folder, with a module", "$Q --headless --frames 10 --dir dosdir --module own.s3m", 0, ""},
      {"program file a folder", "$Q --headless --frames 10 --dir dosdir", 0,
       "dosdir/quovel#1.exe is a folder, not the program file"},
      {"program file sparse", "$Q --headless --frames 1000 --dir sparse " + std::string(kIntoMagazine), 0,
       "Can`t find the file!"},
      {"dir not a folder", "$Q --headless --frames 10 --dir keys.txt", 1, "keys.txt is not a folder"},
      // Numbers and empty values.
      {"negative frames", "$Q --headless --frames -1", 2, "--frames needs a whole number from 1 to 100000000, not \"-1\""},
      {"frames past 2^64", "$Q --headless --frames=18446744073709551617", 2, "--frames needs a whole number"},
      {"negative shot", "$Q --headless --frames 10 --shot -1:x.png", 2, "--shot needs FRAME:FILE.png"},
      {"empty dump folder", "$Q --dump-content ''", 2, "--dump-content needs a value (DIR), not an empty one"},
      {"empty module", "$Q --headless --module=", 2, "--module needs a value"},
      {"unknown option", "$Q --headles", 2, "unknown option \"--headles\""},
      {"window option headless", "$Q --headless --scale 2", 2, "--scale works only in the window"},
      // Outputs that cannot be written.
      {"trace to a full disk", "$Q --headless --frames 600 --trace-rows full " + std::string(kIntoMagazine), 1,
       "cannot write full"},
      {"WAV to a full disk", "$Q --headless --frames 100 --wav full", 1, "cannot write full"},
      {"WAV into no folder", "$Q --headless --frames 10 --wav nowhere/x.wav", 1, "cannot write nowhere/x.wav"},
      {"shot into no folder", "$Q --headless --frames 30 --shot 20:nowhere/x.png", 1, "nowhere/x.png"},
      {"shot never taken", "$Q --headless --frames 100 --shot 500:late.png", 1,
       "the shot of frame 500 (late.png) was never taken: the run ended after 100 frames",
       [](const fs::path& d, const Ran&) { EXPECT_FALSE(fs::exists(d / "late.png")); }},
      {"two outputs in one file", "$Q --headless --frames 30 --shot 20:a.png --wav a.png", 2, "a.png would be written twice"},
      // Several shots of one frame; a text-mode shot's cells beside it, whatever the shot is called.
      {"two shots of one frame", "$Q --headless --frames 30 --shot 20:one.png --shot 20:two.png", 0, "",
       [](const fs::path& d, const Ran&) {
         EXPECT_TRUE(isPng(readText(d / "one.png")));
         EXPECT_EQ(readText(d / "one.png"), readText(d / "two.png"));
       }},
      {"text-mode shot named .txt", "$Q --headless --frames 30 --shot 20:cells.txt", 0, "",
       [](const fs::path& d, const Ran&) {
         EXPECT_TRUE(isPng(readText(d / "cells.txt"))) << "the PNG is not overwritten by the cells";
         std::string cells = readText(d / "cells.txt.cells.txt");
         EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 25);
         EXPECT_NE(cells.find("Start the mag"), std::string::npos);
       }},
      // The WAV to a stream, with DOS's output kept off it.
      {"WAV to a pipe", "$Q --headless --frames 2000 --high-memory-kb 100 --wav - " + std::string(kIntoMagazine) + " | cat > piped.wav", 1,
       "Not enough memory!",
       [](const fs::path& d, const Ran& r) {
         EXPECT_NE(r.err.find("Not enough memory!"), std::string::npos) << "DOS's output goes to standard error";
         std::string wav = readText(d / "piped.wav");
         ASSERT_GT(wav.size(), 44u + 4 * 38'588u) << "more than a second of sound";
         EXPECT_EQ(wav.substr(0, 4), "RIFF");
         EXPECT_EQ(le32(wav, 4), 0xFFFFFFFFu) << "a stream's sizes read as to the end";
         EXPECT_EQ(le32(wav, 40), 0xFFFFFFFFu);
         EXPECT_EQ(wav.find("Quovel Your Ass!"), std::string::npos) << "console text in the stream";
       }},
      {"WAV to a file", "$Q --headless --frames 140 --wav file.wav", 0, "",
       [](const fs::path& d, const Ran&) { EXPECT_TRUE(isFinishedWav(readText(d / "file.wav"), 38'588)); }},
      // SIGTERM and SIGINT end the run at the next frame with the WAV finished.
      {"SIGTERM during --wav", "{ $Q --headless --wav term.wav & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143,
       "stopped by signal 15",
       [](const fs::path& d, const Ran&) { EXPECT_TRUE(isFinishedWav(readText(d / "term.wav"), 1)); }},
      {"SIGINT during --wav", "{ $Q --headless --wav int.wav & p=$!; sleep 1; kill -INT $p; wait $p; }", 130,
       "stopped by signal 2",
       [](const fs::path& d, const Ran&) { EXPECT_TRUE(isFinishedWav(readText(d / "int.wav"), 1)); }},
      // Shots and the WAV in the window too (the driver that draws nowhere, asked for by name).
      {"shot and WAV in the window",
       "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $Q --frames 80 --shot 20:window.png --wav window.wav", 0, "",
       [](const fs::path& d, const Ran& r) {
         if (r.err.find("has no window") != std::string::npos) return;  // a build without SDL2
         EXPECT_TRUE(isPng(readText(d / "window.png")));
         EXPECT_TRUE(fs::exists(d / "window.png.cells.txt"));
         EXPECT_TRUE(isFinishedWav(readText(d / "window.wav"), 1));
       }},
      // No display: no window that nobody sees.
      {"no display", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $Q --frames 10", 1, "--headless"},
      // The run that ends on a failure message ends in text mode with a non-zero status.
      {"no PageBuffer", "$Q --headless --frames 2000 --high-memory-kb 100 " + std::string(kIntoMagazine), 1, "",
       [](const fs::path&, const Ran& r) { EXPECT_NE(r.out.find("Not enough memory!\r\nQuovel Your Ass!"), std::string::npos) << r.out; }},
      {"version", "$Q --version", 0, "", [](const fs::path&, const Ran& r) { EXPECT_EQ(r.out.rfind("quovel ", 0), 0u); }},
      {"help", "$Q --help", 0, "", [](const fs::path&, const Ran& r) { EXPECT_NE(r.out.find("(window only)"), std::string::npos); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + row.commandLine);
    if (!haveNodes && usesNode(row.commandLine)) {
      std::printf("left out (making a device node needs root): %s\n", row.name);
      continue;
    }
    Ran r = run(dir, row.commandLine);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (!row.message.empty()) {
      EXPECT_NE((r.err + r.out).find(row.message), std::string::npos) << r.err << r.out.substr(0, 200);
    }
    if (row.status != 0 && row.message.empty()) {
      EXPECT_FALSE(r.out.empty() && r.err.empty()) << "a failure says why";
    }
    if (row.files) row.files(dir, r);
  }
  fs::remove_all(dir);
}
