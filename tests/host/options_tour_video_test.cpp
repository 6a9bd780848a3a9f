// The options of the tour and the video file: what each takes, where it works, and the
// combinations that cannot go together, each refused with a message that names it.
#include <gtest/gtest.h>

#include <functional>

#include "host/app/options.h"

namespace {
// Feeds command lines for the tour, autoread, video and shot folder options to parseOptionList,
// one table row at a time. A row is split at spaces, parsed into fresh Options, and then either
// checked through its predicate or matched against a fragment of the error. Several rows differ
// only in a companion option, since that decides whether the line is accepted.
struct Case {
  std::string args;
  const char* errorFragment;  // nullptr: accepted
  std::function<bool(const Options&)> holds;
};

// Cuts at each space and skips empty pieces. In "a  b" the second space is found at i itself, so j
// equals i and nothing is added. After the last word i is past the end, which stops the loop.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}
}  // namespace

TEST(OptionsTourVideo, EachOptionTakesItsValueAndRefusesWhatCannotWork) {
  // --autoread may stand alone or take seconds, and it stores them in tourSeconds, the field
  // --tour uses, with the same default of 6.0. The trailing space in "--autoread= " is dropped by
  // words(), so the parser sees an empty value after the equals sign. Comparing doubles with == is
  // exact here because 2.5, 3.5 and the whole numbers have exact binary forms.
  const std::vector<Case> cases = {
      {"--headless --tour", nullptr, [](const Options& o) { return o.tour && o.tourSeconds == 6.0; }},
      {"--tour --tour-seconds 2.5", nullptr, [](const Options& o) { return o.tourSeconds == 2.5; }},
      {"--tour --tour-seconds=0", nullptr, [](const Options& o) { return o.tourSeconds == 0.0; }},
      {"--tour --tour-seconds 601", "--tour-seconds", nullptr},
      {"--tour --tour-seconds -1", "--tour-seconds", nullptr},
      {"--tour --tour-seconds 1.2.3", "--tour-seconds", nullptr},
      {"--tour --tour-seconds six", "\"six\"", nullptr},
      {"--tour-seconds 3", "--tour-seconds works with --tour", nullptr},
      {"--tour --print-keys", nullptr, [](const Options& o) { return o.printKeys; }},
      {"--print-keys", "give --tour too", nullptr},
      {"--tour --keys 10:Enter", "--tour brings its own keys", nullptr},
      {"--headless --video run.mkv", nullptr,
       [](const Options& o) { return o.videoPath == "run.mkv" && o.videoScale == 2; }},
      {"--headless --video run.mp4 --video-scale 4", nullptr, [](const Options& o) { return o.videoScale == 4; }},
      {"--headless --video run.mkv --video-scale 5", "--video-scale", nullptr},
      {"--headless --video run.mkv --video-scale 0", "--video-scale", nullptr},
      {"--video run.mkv", "--video works only with --headless", nullptr},
      {"--headless --video", "--video needs a value", nullptr},
      {"--autoread", nullptr, [](const Options& o) { return o.autoread && o.tourSeconds == 6.0; }},
      {"--autoread 12", nullptr, [](const Options& o) { return o.autoread && o.tourSeconds == 12.0; }},
      {"--autoread=3.5 --fullscreen", nullptr, [](const Options& o) { return o.tourSeconds == 3.5 && o.fullscreen; }},
      {"--autoread --fullscreen", nullptr, [](const Options& o) { return o.autoread && o.fullscreen; }},
      {"--autoread soon", "--autoread takes seconds", nullptr},
      {"--autoread= ", "--autoread needs a value", nullptr},
      {"--headless --autoread", "--autoread works only in the window", nullptr},
      {"--autoread --tour", "give one of them", nullptr},
      {"--shot-dir shots", nullptr, [](const Options& o) { return o.shotDir == "shots"; }},
      {"--headless --shot-dir shots", "--shot-dir works only in the window", nullptr},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    bool ok = parseOptionList(words(c.args), o, error);
    if (!c.errorFragment) {
      EXPECT_TRUE(ok) << c.args << ": " << error;
      // The predicate runs only on an accepted line; the refusal itself has already been reported
      // above, with the parser's error.
      if (ok && c.holds) {
        EXPECT_TRUE(c.holds(o)) << c.args;
      }
    } else {
      EXPECT_FALSE(ok) << c.args;
      EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.args << ": " << error;
    }
  }
}
