// Key scripts' messages: every value they quote is readable and short, whatever the file holds.
// The length of a run: every front-end ends a run of N frames at the same frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/run_outputs.h"
#include "host/headless/headless.h"
#include "host/run/key_script.h"
#include "host/run/runner.h"
#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "tests/support/run_magazine.h"
#ifdef QUOVEL_HAVE_SDL2
#include "host/sdl/window.h"
#endif

TEST(KeyScript, MessagesQuoteValuesCutAndReadable) {
  const struct {
    std::string script;
    std::string message;  // "" when the script is fine
  } cases[] = {
      {"\xEF\xBB\xBF" "30:Enter", ""},
      {"# a comment\r30:Enter\r", ""},
      {std::string("30:En\0ter", 9), "key script: unknown key \"En\\0ter\""},
      {"\xEF\xBB\xBF" "\xEF\xBB\xBF" "30:Enter", "key script: \"\\uFEFF30\" is not a frame number"},
      {std::string(1 << 20, '7') + ":Enter", "key script: \"" + std::string(60, '7') + "…\" is not a frame number"},
      {"30:Enter:" + std::string(5000, 'p'), "key script: \"" + std::string(60, 'p') + "…\" is not press, release or tap"},
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> events;
    std::string error;
    const bool parsed = parseKeyScript(c.script, events, error);
    if (c.message.empty()) {
      EXPECT_TRUE(parsed) << error;
      EXPECT_EQ(events.size(), 2u);
      continue;
    }
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    EXPECT_LT(error.size(), 400u) << "a message is never as long as the value it quotes";
  }
}

namespace {
// Passes every call on to a front-end's backend and notes the frames it presents and the frame
// whose keys it was given last.
class Noted : public Backend {
 public:
  explicit Noted(Backend& inner) : inner_(inner) {}
  bool wantsPixels(uint64_t n) const override { return inner_.wantsPixels(n); }
  void presentFrame(const FrameImage& f, TimePs at) override {
    presented.push_back(f.number);
    inner_.presentFrame(f, at);
  }
  void takeAudio(const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) override { inner_.takeAudio(s, num, den, at); }
  void deliverKeys(uint64_t frame, TimePs now, Keyboard& k) override {
    keysOf = frame;
    inner_.deliverKeys(frame, now, k);
  }
  void pace(TimePs now) override { inner_.pace(now); }
  std::vector<uint64_t> presented;
  uint64_t keysOf = 0;

 private:
  Backend& inner_;
};

// How a front-end's run of a script ended: what it presented, what its outputs wrote (a shot of the
// run's last frame, one of the frame after it, the WAV) and what it said of them.
struct Ended {
  std::string who;  // "headless", "window": the names of its output files
  RunOutcome outcome;
  std::vector<uint64_t> presented;
  uint64_t keysOf = 0;
  bool outputsFine = false;
  std::string outputsError, lastShot, wav;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Ended runOn(Backend& backend) {
  Noted noted(backend);
  Machine machine(makeRunConfig(), noted);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  Ended e;
  e.outcome = runProgram(machine, program);
  e.presented = noted.presented;
  e.keysOf = noted.keysOf;
  return e;
}
}  // namespace

// A run of N frames presents frames 0 to N - 1 and ends as frame N begins, headless and in the
// window alike (SDL's dummy drivers): the same frames, the same last picture, the same sound; a
// shot of frame N is never taken. (The web page's ?frames=N is held to it by tests/web/web_test.mjs.)
TEST(RunLength, HeadlessAndTheWindowEndARunOfNFramesAtTheSameFrame) {
  const std::string dir = ::testing::TempDir() + "/quovel_run_length_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const struct {
    uint64_t frames;
    std::string keys;
  } cases[] = {
      {1, ""},
      {2, ""},
      {56, "30:Enter"},  // the opening picture mid-fade: every frame a different picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a run of " + std::to_string(c.frames) + " frames");
    const RunLength length{c.frames};
    auto outputsIn = [&](const std::string& who) {
      return std::multimap<uint64_t, std::string>{{length.lastFrame(), dir + "/" + who + "-last.png"},
                                                  {c.frames, dir + "/" + who + "-after.png"}};
    };
    std::vector<Ended> ends;

    HeadlessOptions ho;
    ho.frames = c.frames;
    ho.keys = keys(c.keys);
    ho.shots = outputsIn("headless");
    ho.wavPath = dir + "/headless.wav";
    {
      HeadlessBackend headless(ho);
      std::string error;
      ASSERT_TRUE(headless.open(error)) << error;
      Ended e = runOn(headless);
      e.who = "headless";
      e.outputsFine = headless.finish(e.outputsError);
      e.lastShot = fileBytes(dir + "/headless-last.png");
      e.wav = fileBytes(ho.wavPath);
      ends.push_back(e);
    }
#ifdef QUOVEL_HAVE_SDL2
    {
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      RunOutputs outputs(outputsIn("window"), dir + "/window.wav");
      std::string error;
      ASSERT_TRUE(outputs.open(error)) << error;
      WindowOptions wo;
      wo.frames = c.frames;
      wo.keys = keys(c.keys);
      wo.outputs = &outputs;
      std::unique_ptr<Backend> window = openWindowBackend(wo, error);
      ASSERT_TRUE(window) << error;
      Ended e = runOn(*window);
      e.who = "window";
      EXPECT_EQ(windowFigures(*window).frames, c.frames);
      window.reset();
      e.outputsFine = outputs.finish(e.outputsError);
      e.lastShot = fileBytes(dir + "/window-last.png");
      e.wav = fileBytes(dir + "/window.wav");
      ends.push_back(e);
    }
#endif
    std::vector<uint64_t> all(c.frames);
    for (uint64_t n = 0; n < c.frames; ++n) all[n] = n;
    for (const Ended& e : ends) {
      SCOPED_TRACE(e.who);
      EXPECT_EQ(e.outcome.how, RunOutcome::How::Ended) << e.outcome.message;
      EXPECT_EQ(e.presented, all);
      EXPECT_EQ(e.keysOf, c.frames) << "the run ends as frame N begins";
      EXPECT_FALSE(e.outputsFine);
      EXPECT_EQ(e.outputsError, "the shot of frame " + std::to_string(c.frames) + " (" + dir + "/" + e.who +
                                    "-after.png) was never taken: the run ended after " + std::to_string(c.frames) + " frames");
      EXPECT_FALSE(e.lastShot.empty());
      EXPECT_GT(e.wav.size(), 44u);
      EXPECT_EQ(e.lastShot, ends[0].lastShot) << "the last picture is the same frame's";
      EXPECT_EQ(e.wav, ends[0].wav) << "the sound runs to the same end";
    }
  }
  std::filesystem::remove_all(dir);
}
