// The command line: every option is checked for its value's kind and range, "--name=value" is the
// same as "--name value", an empty value is refused, and an option that works only in the window
// (or only headless) is refused elsewhere. Each bad case names the option or the value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/app/options.h"

namespace {
// Runs parseOptionList over a table of command lines and compares the result with what each row
// expects. A row holds the argument list, a fragment the error must contain (or null when the line
// must be accepted) and an optional check of the parsed Options. The rows that read a key file
// depend on the file written to the temporary folder before the table is built. A second test
// reads the usage text for option names, the window-only mark and the line width.
struct Case {
  std::vector<std::string> args;
  const char* errorFragment;  // nullptr: accepted
  std::function<bool(const Options&)> holds;
};

// The space added to the input ends the last word like the others, so nothing has to be flushed
// after the loop. Runs of spaces give no empty words, so an empty argument cannot come from here:
// rows that need one, or one with a space inside, spell the list out, as {"--shot", ""} does.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s + ' ') {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  return out;
}
}  // namespace

TEST(OptionsParser, EveryRowAcceptsWhatItShouldAndNamesWhatItRefuses) {
  // The name is fixed and the folder stays after the run. A later run copes with that:
  // create_directories accepts an existing folder and the stream truncates the old keys.txt.
  std::string dir = ::testing::TempDir() + "quovel_options_parser";
  // The stream below is a temporary, closed at the end of its statement, so the file is complete
  // before the parser reads it. Its entries must add up to the 4 keys a row expects: 10:Enter
  // without a suffix counts as a press and a release (2), the two Down entries as one each.
  std::filesystem::create_directories(dir);
  { std::ofstream(dir + "/keys.txt") << "# a comment\n10:Enter 20:Down:press\n30:Down:release\n"; }
  // The number rows sit on the edges: 100000000 passes and 100000001 does not.
  // 18446744073709551617 is 2^64 + 1, which would wrap to an acceptable 1 if overflow went
  // unnoticed; "+5", " 5" and "5x" are forms that strtoull would take at least in part. Card ports
  // are read as hex, so 240 means 0x240. A shot of a.png also claims a.png.cells.txt, hence the
  // clash with a second shot of that name.
  const std::vector<Case> cases = {
      {words("--headless --frames 100"), nullptr, [](const Options& o) { return o.headless && o.run.frames == 100; }},
      {words("--frames=100"), nullptr, [](const Options& o) { return o.run.frames == 100; }},
      {words("--frames 100000000"), nullptr, [](const Options& o) { return o.run.frames == 100000000; }},
      {words("--frames -1"), "--frames needs a whole number from 1 to 100000000, not \"-1\"", nullptr},
      {words("--frames=-1"), "not \"-1\"", nullptr},
      {words("--frames 0"), "--frames needs a whole number", nullptr},
      {words("--frames 100000001"), "--frames needs a whole number", nullptr},
      {words("--frames 18446744073709551617"), "--frames needs a whole number", nullptr},
      {words("--frames +5"), "--frames needs a whole number", nullptr},
      {words("--frames 5x"), "--frames needs a whole number", nullptr},
      {{"--frames", " 5"}, "--frames needs a whole number", nullptr},
      {words("--frames"), "--frames needs a value (N)", nullptr},
      {words("--frames="), "--frames needs a value (N), not an empty one", nullptr},
      {words("--shot 5:a.png --shot 5:b.png --shot=7:c.png"), nullptr,
       [](const Options& o) { return o.run.shots.count(5) == 2 && o.run.shots.count(7) == 1; }},
      {words("--shot 5:a.png --shot 6:a.png"), "a.png would be written twice: by --shot 5:a.png and by --shot 6:a.png",
       nullptr},
      {words("--shot 5:a.png --shot 6:a.png.cells.txt"), "a.png.cells.txt would be written twice", nullptr},
      {words("--shot 5:a.wav --wav a.wav"), "a.wav would be written twice", nullptr},
      {words("--trace-rows t.txt --wav t.txt"), "t.txt would be written twice", nullptr},
      {words("--wav - --shot 5:a.png"), nullptr, [](const Options& o) { return o.run.wavPath == "-"; }},
      {words("--shot -1:x.png"), "--shot needs FRAME:FILE.png", nullptr},
      {words("--shot 99999999999999999999:x.png"), "--shot needs FRAME:FILE.png", nullptr},
      {words("--shot 5:"), "--shot needs FRAME:FILE.png", nullptr},
      {words("--shot x.png"), "--shot needs FRAME:FILE.png", nullptr},
      {{"--shot", ""}, "--shot needs a value (FRAME:FILE.png), not an empty one", nullptr},
      {{"--dump-content", ""}, "--dump-content needs a value (DIR), not an empty one", nullptr},
      {words("--dump-content="), "--dump-content needs a value", nullptr},
      {{"--wav", ""}, "--wav needs a value (FILE)", nullptr},
      {{"--module", ""}, "--module needs a value", nullptr},
      {{"--dir", ""}, "--dir needs a value", nullptr},
      {{"--trace-rows", ""}, "--trace-rows needs a value", nullptr},
      {{"--keys", ""}, "--keys needs a value", nullptr},
      {{"--key-file", ""}, "--key-file needs a value", nullptr},
      {{"--env", ""}, "--env needs a value", nullptr},
      {words("--keys 10:Enter"), nullptr, [](const Options& o) { return o.run.keys.size() == 2; }},
      {words("--keys 10:Nothing"), "unknown key \"Nothing\"", nullptr},
      {words("--key-file " + dir + "/keys.txt"), nullptr, [](const Options& o) { return o.run.keys.size() == 4; }},
      {words("--key-file " + dir), "is a folder, not a file", nullptr},
      {words("--key-file /dev/zero"), "/dev/zero is a device, not a file", nullptr},
      {words("--key-file " + dir + "/missing.txt"), "cannot read", nullptr},
      {words("--env ULTRASND=240,1,1,5,7 --env=A=b"), nullptr,
       [](const Options& o) { return o.machine.env.size() == 2 && o.machine.env[1].first == "A" && o.machine.env[1].second == "b"; }},
      {words("--env =x"), "--env needs NAME=VALUE", nullptr},
      {words("--card-port 240"), nullptr, [](const Options& o) { return o.machine.config.cardPort == 0x240; }},
      {words("--card-port=260h"), nullptr, [](const Options& o) { return o.machine.config.cardPort == 0x260; }},
      {words("--card-port 245"), "--card-port must be one of", nullptr},
      {words("--card-port -220"), "--card-port must be one of", nullptr},
      {words("--no-card --clean-env"), nullptr, [](const Options& o) { return !o.machine.config.cardPresent && !o.machine.hostEnvironment; }},
      {words("--high-memory-kb 100"), nullptr, [](const Options& o) { return o.machine.config.highMemoryLimitKb == 100; }},
      {words("--high-memory-kb 65537"), "--high-memory-kb needs a whole number from 0 to 65536", nullptr},
      {words("--fail-dos-alloc 0"), "--fail-dos-alloc needs a whole number from 1", nullptr},
      {words("--fail-dos-alloc 3"), nullptr, [](const Options& o) { return o.machine.config.failDosAllocation == 3; }},
      {words("--scale 2 --fullscreen"), nullptr, [](const Options& o) { return o.scale == 2 && o.fullscreen; }},
      {words("--scale 9"), "--scale needs a whole number from 1 to 8", nullptr},
      {words("--headless --scale 2"), "--scale works only in the window", nullptr},
      {words("--fullscreen --headless"), "--fullscreen works only in the window", nullptr},
      {words("--headless=yes"), "--headless takes no value", nullptr},
      {words("--version"), nullptr, [](const Options& o) { return o.version; }},
      {words("-h"), nullptr, [](const Options& o) { return o.help; }},
      {words("--frame 10"), "unknown option \"--frame\"", nullptr},
      {words("--frame=10"), "unknown option \"--frame=10\"", nullptr},
      {words("frames"), "unknown option \"frames\"", nullptr},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep the argument boundaries visible in a failure: {"--frames", " 5"} shows as
    // [--frames][ 5], and an empty argument as [].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    // Declared inside the loop so that each row starts from the defaults and no setting of an
    // earlier row can satisfy a later check.
    Options o;
    std::string error;
    bool ok = parseOptionList(c.args, o, error);
    if (!c.errorFragment) {
      EXPECT_TRUE(ok) << error;
      // EXPECT_TRUE does not stop the test, so ok is asked again: the options of a refused line
      // are not examined. The test of holds matters too, as calling an empty std::function throws.
      if (ok && c.holds) {
        EXPECT_TRUE(c.holds(o));
      }
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    }
  }
}

// Names are looked up together with their value's placeholder, so renaming either in the usage
// text fails here.
TEST(OptionsParser, HelpListsEveryOptionAndWhereItWorks) {
  std::string help = usageText();
  for (const char* name : {"--headless", "--frames N", "--shot FRAME:FILE.png", "--key-file FILE", "--dump-content DIR",
                           "--version", "--card-port HEX", "--high-memory-kb N"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_NE(help.find("--scale N"), std::string::npos);
  size_t scale = help.find("--scale N");
  // The search starts at --scale itself, so a mark that stands earlier in the text does not count.
  // Were --scale missing, the start would be npos and this check would fail as well.
  EXPECT_NE(help.find("(window only)", scale), std::string::npos);
  for (size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    // A last line without a newline is measured up to the end of the text; start then becomes size
    // + 1 and the loop ends. For "ab\ncd" the lines are 0 to 2 and 3 to 5.
    if (end == std::string::npos) end = help.size();
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}
