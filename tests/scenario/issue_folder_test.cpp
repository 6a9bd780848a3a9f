// The program as an engine for issues in folders: the issue built at start-up from data/ runs
// exactly as the built-in one, a starter issue runs through every section with no message, and a
// folder with faults in many sources stops the program with every fault named at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/issue/issue_build.h"
#include "content/pictures/png_file.h"
#include "magazine/load_image.h"
#include "host/app/starter_issue.h"
#include "tests/support/files.h"
#include "tests/support/issue_tour.h"
#include "tests/support/run_magazine.h"

namespace {
namespace fs = std::filesystem;

// Only clears the path and returns it; nothing is created there. A caller makes the folder itself
// or appends a suffix such as ".wav" to get a file name beside it. The process id keeps test
// processes running at once apart, but two calls with the same name in one process give the same
// path, and the second wipes what the first caller put there.
std::string scratch(const std::string& name) {
  std::string dir = ::testing::TempDir() + "/quovel_issue_" + name + "_" + std::to_string(::getpid());
  fs::remove_all(dir);
  return dir;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller's next step reads it. An existing file is replaced; a missing parent folder is not
// created.
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A newline at the very end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and an
// empty text gives none. The fault messages below count on this when they work out a file's last
// line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Ends every line with a newline, the last one too, so a file that lacked its final newline gains
// one.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The program itself, as a user runs it: its exit status and what it printed.
int runProgram(const std::string& arguments, std::string& output) {
  const std::string log = scratch("log") + ".txt";
  // The redirection to the log must stand before 2>&1; the other way round, messages on the error
  // stream would miss the file. The quotes let the program's path and the log's contain spaces.
  int status = std::system(("\"" QUOVEL_BINARY_DIR "/quovel\" " + arguments + " > \"" + log + "\" 2>&1").c_str());
  output = readText(log);
  fs::remove(log);
  // std::system returns a wait status, not the exit code, so it has to be unpacked. The -1 for a
  // command that did not exit normally cannot be mistaken for an exit code, since those lie
  // between 0 and 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(IssueFolder, TheIssueBuiltFromDataRunsFrameForFrameAsTheBuiltInOne) {
  BuiltIssue issue;
  Diagnostics d;
  ASSERT_TRUE(buildIssue(sourcePath("data"), issue, d)) << (d.errors.empty() ? "" : d.errors.front());
  uint64_t frames = 0;
  // The script and its frame count come from one call, which has to precede both runs: they get
  // the same keys for the same number of frames, so a difference can only come from the issue.
  const std::string script = everySectionScript(frames);
  const std::vector<uint8_t> builtIn(kLoadImage, kLoadImage + kLoadImageSize);
  IssueRun own = runIssueHeadless(builtIn, nullptr, script, frames, scratch("builtin") + ".wav", true);
  IssueRun folder = runIssueHeadless(issue.image, &issue.programFile, script, frames, scratch("folder") + ".wav", true);

  // Stops here if the built-in run never reached its end, as comparing the other run with it would
  // then prove little.
  ASSERT_EQ(own.outcome.how, RunOutcome::How::Exited) << own.outcome.message << ": the tour must end the program";
  EXPECT_EQ(folder.outcome.how, RunOutcome::How::Exited) << folder.outcome.message;
  // Equal lengths are a condition of the loop below, which indexes both lists by the size of the
  // built-in one.
  ASSERT_EQ(folder.frameDigests.size(), own.frameDigests.size());
  size_t first = 0;
  while (first < own.frameDigests.size() && own.frameDigests[first] == folder.frameDigests[first]) ++first;
  EXPECT_EQ(first, own.frameDigests.size()) << "the frames part at frame " << first;
  EXPECT_EQ(folder.console, own.console);
  // Two empty recordings would also be equal, so the size is checked before the comparison.
  EXPECT_GT(own.wav.size(), 1'000'000u) << "the tune plays";
  // Compared inside EXPECT_TRUE so that a failure does not print both recordings.
  EXPECT_TRUE(folder.wav == own.wav) << "the card's output differs";
}

// Every picture of the issue saved again as a true-colour PNG, as a paint program may: the same
// load image, byte for byte.
TEST(IssueFolder, PicturesSavedInTrueColourGiveTheSameImage) {
  // The pictures are rewritten in place, so the work is done on a copy and the source folder keeps
  // its own.
  const std::string dir = scratch("truecolour");
  fs::copy(sourcePath("data"), dir, fs::copy_options::recursive);
  int converted = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    std::string error;
    ASSERT_TRUE(readPngRgb(entry.path().string(), width, height, rgb, error)) << error;
    ASSERT_TRUE(writePngRgb(entry.path().string(), width, height, rgb, error)) << error;
    IndexedPicture check;
    // The indexed reader must refuse the new file. If it still took it, the conversion would have
    // changed nothing and the comparison below would pass for the wrong reason.
    EXPECT_FALSE(readIndexedPng(entry.path().string(), check, error)) << entry.path() << " is true colour now";
    ++converted;
  }
  // Catches a loop that found no pictures, or fewer than expected, which would otherwise pass
  // unnoticed.
  EXPECT_EQ(converted, 8);
  BuiltIssue issue;
  Diagnostics d;
  ASSERT_TRUE(buildIssue(dir, issue, d)) << d.errors.front();
  EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
  ASSERT_EQ(issue.image.size(), kLoadImageSize);
  // The opening picture has its own palette, made anew from its colours in the order they appear:
  // its indices may differ, the colour of every pixel may not.
  const uint8_t* picture = issue.image.data() + image::kOpeningPicture;
  const uint8_t* palette = issue.image.data() + image::kOpeningPalette;
  // Each pixel is looked up in its own image's palette at three bytes a colour: index 5 means
  // bytes 15 to 17. Index 5 in one image and 9 in the other still match if those three bytes
  // agree.
  for (uint32_t i = 0; i < image::kOpeningPictureBytes; ++i)
    ASSERT_EQ(0, std::memcmp(palette + 3 * picture[i], kLoadImage + image::kOpeningPalette + 3 * kLoadImage[image::kOpeningPicture + i], 3))
        << "opening picture pixel " << i;
  std::vector<uint8_t> rest(issue.image), builtIn(kLoadImage, kLoadImage + kLoadImageSize);
  // Blanks the same range in both copies so that the rest can be compared byte for byte. The range
  // runs from the picture's start to the palette's end, so the palette has to lie after the
  // picture, and any bytes between them go unchecked.
  for (std::vector<uint8_t>* v : {&rest, &builtIn})
    std::fill(v->begin() + image::kOpeningPicture, v->begin() + image::kOpeningPalette + image::kOpeningPaletteBytes, 0);
  size_t first = 0;
  while (first < rest.size() && rest[first] == builtIn[first]) ++first;
  EXPECT_EQ(first, rest.size()) << "the images part at byte " << first;
  fs::remove_all(dir);
}

TEST(IssueFolder, AStarterIssueBuildsWithoutAMessageAndRunsThroughEverySection) {
  const std::string dir = scratch("starter");
  std::string error;
  ASSERT_TRUE(writeStarterIssue(dir, error)) << error;
  BuiltIssue issue;
  Diagnostics d;
  // Warnings count as well as errors: a maker's first build should start from an empty list of
  // messages.
  EXPECT_TRUE(buildIssue(dir, issue, d));
  EXPECT_TRUE(d.errors.empty()) << d.errors.front();
  EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
  ASSERT_EQ(issue.image.size(), image::kImageBytes);

  uint64_t frames = 0;
  const std::string script = everySectionScript(frames);
  // Asking for the name "starter" again removes the folder the issue was built from. The run works
  // from the image and program file held in `issue`, so the build has to come first and nothing
  // after this may read the folder.
  IssueRun run = runIssueHeadless(issue.image, &issue.programFile, script, frames, scratch("starter") + ".wav", false);
  EXPECT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(run.console, "Quovel Your Ass!") << "nothing but the exit message: no missing file, no lack of memory";
  // The starter's own texts are what the store holds: the editorial's title stands on its line 1.
  const std::string editorial(reinterpret_cast<const char*>(issue.image.data()) + 122'160 + 33, 33);
  EXPECT_EQ(editorial.substr(0, 10), " EDITORIAL");
  // Its tune plays: the card's output is far from silent over the tour.
  int peak = 0;
  // Skips the 44 bytes of a plain WAV header, then joins two bytes a sample, low byte first: 0x18
  // and 0xFC make 0xFC18, which is -1000 as a signed value and counts as 1000. The widening to int
  // before abs lets -32768 become 32768, and the i + 1 test keeps an odd last byte from being read
  // as half a sample.
  for (size_t i = 44; i + 1 < run.wav.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(run.wav[i] | run.wav[i + 1] << 8))));
  EXPECT_GT(peak, 1000);
  fs::remove_all(dir);
}

TEST(IssueFolder, AStarterIsNeverWrittenOverAnything) {
  const std::string dir = scratch("occupied");
  fs::create_directories(dir);
  writeAll(dir + "/notes.txt", "mine");
  std::string error;
  EXPECT_FALSE(writeStarterIssue(dir, error));
  EXPECT_EQ(error, dir + " is not empty; --new-issue writes only into a new or empty folder");
  EXPECT_EQ(readText(dir + "/notes.txt"), "mine");
  // The single entry is notes.txt, so the refusal came before anything was written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  writeAll(dir + "/file", "x");
  EXPECT_FALSE(writeStarterIssue(dir + "/file", error));
  EXPECT_EQ(error, dir + "/file is a file; --new-issue needs a new or empty folder");
  fs::remove_all(dir);
}

// One folder broken in many places: one run of the program names every fault, with its file and
// (where the source has lines) its line, and stops before anything runs.
TEST(IssueFolder, EveryFaultOfABrokenFolderIsNamedInOneRun) {
  const std::string dir = scratch("broken");
  std::string error;
  ASSERT_TRUE(writeStarterIssue(dir, error)) << error;
  // `make` damages the folder when it is called, not when the table is built. `message` leaves out
  // the "quovel: " that the program puts before it.
  struct Fault {
    const char* what;
    std::function<void()> make;
    std::string message;  // a line of the program's output
  };
  // Takes the line number as the messages give it, from 1, and the file must have that line. One
  // line is swapped for one line, so the numbers of the others stay as they were.
  auto editLine = [&](const std::string& file, int line, const std::string& text) {
    std::vector<std::string> lines = linesOf(readText(dir + "/" + file));
    lines[static_cast<size_t>(line - 1)] = text;
    writeAll(dir + "/" + file, joinLines(lines));
  };
  // Counted while the files are still whole. The text added later begins on the line after the
  // last, so with N lines the extra <<page>> or ballot is reported at N + 1; this needs the
  // starter's files to end in a newline.
  const int creditsLines = static_cast<int>(linesOf(readText(dir + "/texts/credits.txt")).size());
  const int votesLines = static_cast<int>(linesOf(readText(dir + "/charts/votes.txt")).size());
  // The height is right and only the width is 10 pixels too large, so the size is what gets
  // reported.
  std::vector<uint32_t> wide(330 * 340, 0x240024);  // colour 10 of the palette: 9, 0, 9
  std::vector<uint32_t> header(640 * 130, 0x000000);
  // Pixels are stored row by row, 640 to a row: 640 * 20 + 100 = 12,900 is the pixel at x 100, y
  // 20 that the message names.
  header[640 * 20 + 100] = 0xFF0000;
  // Each of the eight faults damages a different file, so none hides another or shifts its line
  // numbers. A new fault should keep to that.
  const Fault faults[] = {
      {"a line too long", [&] { editLine("texts/editorial.txt", 5, std::string(40, 'x')); },
       dir + "/texts/editorial.txt:5: line is 40 characters long; a column page allows 33"},
      {"a page too many", [&] { writeAll(dir + "/texts/credits.txt", readText(dir + "/texts/credits.txt") + "<<page>>\nmore\n"); },
       dir + "/texts/credits.txt:" + std::to_string(creditsLines + 1) +
           ": has 13 pages; it must have exactly 12 (pages are separated by a line reading <<page>>)"},
      {"a character outside code page 437", [&] { editLine("texts/messages/entry2.txt", 4, "say \u201Chi\u201D"); },
       dir + "/texts/messages/entry2.txt:4: column 5: '\u201C' (U+201C) has no code page 437 form; use ' \" - ... instead"},
      {"a picture too wide", [&] { ASSERT_TRUE(writePngRgb(dir + "/pictures/background.png", 330, 340, wide, error)); },
       dir + "/pictures/background.png: is 330x340 pixels; the background picture is 320x340"},
      {"a colour not allowed", [&] { ASSERT_TRUE(writePngRgb(dir + "/pictures/header.png", 640, 130, header, error)); },
       dir + "/pictures/header.png: pixel (100, 20) has colour #FF0000; the header picture may use 0 #000000, 1 #14203C, "
             "2 #243061, 3 #414982, 4 #596D92, 5 #9692B6, 6 #BEC7DB, 7 #340024, 8 #590428, 9 #82002C (1 pixel is outside)"},
      {"a malformed ballot", [&] { writeAll(dir + "/charts/votes.txt", readText(dir + "/charts/votes.txt") + "voter: Nobody\n"); },
       dir + "/charts/votes.txt:" + std::to_string(votesLines + 1) + ": a voter is 'Handle / Group / CC' or 'Handle / CC'"},
      {"a missing file", [&] { fs::remove(dir + "/font/page_font.txt"); }, dir + "/font/page_font.txt: missing or unreadable"},
      {"a note the tune cannot play", [&] { editLine("tune/patterns/verse.txt", 4, "01 | ... .. .. ... | ... .. .. ... | X-2 04 .. ... | ... .. .. ... |"); },
       dir + "/tune/patterns/verse.txt:4: channel 3: \"X-2\" is not a note (A-0 .. B-7 as C-4 or C#4, ^^^ for a key off, ... for none)"},
  };
  for (const Fault& f : faults) f.make();

  std::string output;
  int status = runProgram("--issue \"" + dir + "\" --headless --frames 10", output);
  EXPECT_EQ(status, 1);
  std::vector<std::string> lines = linesOf(output);
  // Each message must be a whole line of the output, but the order in which they come is left
  // open.
  for (const Fault& f : faults)
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quovel: " + f.message), lines.end()) << f.what << "\n" << output;
  EXPECT_EQ(lines.back(), "quovel: " + std::to_string(std::size(faults)) + " errors in the issue in " + dir) << output;
  // Eight faults and the closing count make nine lines; a follow-on message caused by one of the
  // faults would show up here.
  EXPECT_EQ(lines.size(), std::size(faults) + 1) << "one message a fault\n" << output;
  EXPECT_EQ(output.find("Quovel Your Ass!"), std::string::npos) << "nothing ran";
  fs::remove_all(dir);
}

TEST(IssueFolder, AStarterWrittenByTheProgramRunsInIt) {
  const std::string dir = scratch("cli");
  std::string output;
  ASSERT_EQ(runProgram("--new-issue \"" + dir + "\"", output), 0) << output;
  EXPECT_TRUE(fs::is_regular_file(dir + "/README.txt"));
  EXPECT_EQ(output, "A starter issue is in " + dir + ": read " + dir + "/README.txt, then run: " QUOVEL_BINARY_DIR "/quovel --issue " +
                        dir + " --watch\n")
      << "the program named as it was started";
  // Called directly to cover what the run above does not: a folder name with a space comes out in
  // quotes, so the command can be pasted into a shell.
  EXPECT_EQ(starterHint("build/quovel", "my issue"),
            "A starter issue is in my issue: read my issue/README.txt, then run: build/quovel --issue 'my issue' --watch\n");
  EXPECT_EQ(runProgram("--new-issue \"" + dir + "\"", output), 1) << "a second time, into a full folder";
  // The refused second attempt must have left the starter usable, since this runs the folder
  // written by the first.
  EXPECT_EQ(runProgram("--issue \"" + dir + "\" --headless --clean-env --frames 400 --keys \"30:Enter 140:Space\"", output), 0)
      << output;
  EXPECT_EQ(output, "") << "no message";
  fs::remove_all(dir);
}
