// Addresses of the magazine's screens, and the link that drives the magazine to one and follows
// the reader: the whole program headless, its keys handed over by ReaderLink as the web edition
// hands them over.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "host/headless/headless.h"
#include "host/web/page_address.h"
#include "host/run/runner.h"
#include "tests/support/run_magazine.h"

namespace {
TEST(PageAddress, ReadsAndWritesEveryKindOfScreen) {
  struct Case {
    const char* text;
    PageAddress::Screen screen;
    int section, entry, page;
  };
  const Case cases[] = {
      {"menu", PageAddress::Screen::Menu, 0, 0, 0},
      {"charts", PageAddress::Screen::List, 1, 0, 0},
      {"adverts/3/2", PageAddress::Screen::Text, 2, 2, 1},
      {"messages/5/11", PageAddress::Screen::Text, 3, 4, 10},
      {"charts/14/1", PageAddress::Screen::Text, 1, 13, 0},
      {"editorial/2", PageAddress::Screen::Text, 0, 0, 1},
      {"credits/1", PageAddress::Screen::Text, 4, 0, 0},
  };
  for (const Case& c : cases) {
    PageAddress a;
    std::string error;
    ASSERT_TRUE(parsePageAddress(c.text, a, error)) << c.text << ": " << error;
    EXPECT_EQ(a.screen, c.screen) << c.text;
    EXPECT_EQ(a.section, c.section) << c.text;
    EXPECT_EQ(a.entry, c.entry) << c.text;
    EXPECT_EQ(a.page, c.page) << c.text;
    EXPECT_EQ(formatPageAddress(a), c.text);
  }
  PageAddress a;
  std::string error;
  ASSERT_TRUE(parsePageAddress("adverts/3", a, error));
  EXPECT_EQ(formatPageAddress(a), "adverts/3/1");  // an entry alone opens its first page
}

TEST(PageAddress, RefusesWhatTheIssueDoesNotHave) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "is not SECTION"},
      {"sports", "no section \"sports\""},
      {"adverts/9", "no entry \"9\" in adverts (1-8)"},
      {"adverts/0", "no entry \"0\""},
      {"charts/x", "no entry \"x\""},
      {"adverts/4/5", "no page \"5\" in adverts/4 (1-4)"},
      {"editorial/1/2", "has pages but no entries"},
      {"editorial/-1", "no page \"-1\""},
      {"adverts/1/1/1", "is not SECTION"},
      {"menu/2", "no section \"menu\""},
  };
  for (const auto& [text, message] : cases) {
    PageAddress a;
    std::string error;
    EXPECT_FALSE(parsePageAddress(text, a, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
  }
}

// The headless backend with its keys handed to the keyboard by a ReaderLink, as the web edition
// does; reader keys are queued at given frames.
class LinkedBackend : public HeadlessBackend {
 public:
  LinkedBackend(HeadlessOptions o, ReaderLink& link) : HeadlessBackend(std::move(o)), link_(link) {}
  void presentFrame(const FrameImage& frame, TimePs at) override {
    mode_ = frame.mode;
    if (frame.hasPixels) last_ = frame.rgb;
    HeadlessBackend::presentFrame(frame, at);
  }
  void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) override {
    auto [first, end] = reader.equal_range(frameNumber);
    for (auto k = first; k != end; ++k) link_.queueKey(k->second.first, k->second.second);
    link_.onFrame(mode_, now, keyboard);
    if (onKeys) onKeys();
    std::string address = link_.address();
    if (!link_.driving() && (addresses.empty() || addresses.back() != address)) addresses.push_back(address);
    HeadlessBackend::deliverKeys(frameNumber, now, keyboard);
  }
  std::multimap<uint64_t, std::pair<Key, bool>> reader;
  std::vector<std::string> addresses;  // as the address followed the reader
  std::vector<uint32_t> last_;
  std::function<void()> onKeys;  // after the link's turn at each frame

 private:
  ReaderLink& link_;
  uint8_t mode_ = 0;
};

struct LinkedRun {
  ReaderLink link;
  std::unique_ptr<LinkedBackend> backend;
  void run(uint64_t frames) {
    HeadlessOptions o;
    o.frames = frames;
    o.wantPixels = [frames](uint64_t n) { return n + 1 >= frames; };
    backend = std::make_unique<LinkedBackend>(o, link);
    Machine machine(makeRunConfig(), *backend);
    Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
    runProgram(machine, program);
  }
};

// The last frame of a scripted run (pixels).
std::vector<uint32_t> scriptedFrame(const std::string& script, uint64_t frames) {
  MagazineRun r;
  r.config = makeRunConfig();
  r.options.frames = frames;
  r.options.keys = keys(script);
  std::vector<uint32_t> last;
  r.options.wantPixels = [frames](uint64_t n) { return n + 1 >= frames; };
  r.options.onFrame = [&](const FrameImage& f, TimePs) { if (f.hasPixels) last = f.rgb; };
  r.run();
  return last;
}

TEST(ReaderLink, DrivesTheMagazineToTheLinkedPage) {
  for (const char* target : {"adverts/3/2", "editorial/3", "messages", "charts/2/4", "menu"}) {
    LinkedRun r;
    PageAddress a;
    std::string error;
    ASSERT_TRUE(parsePageAddress(target, a, error)) << error;
    r.link.setTarget(a);
    r.run(2400);
    EXPECT_FALSE(r.link.driving()) << target;
    EXPECT_EQ(r.link.address(), target);
    ASSERT_FALSE(r.backend->addresses.empty()) << target;
    EXPECT_EQ(r.backend->addresses.front(), target) << "the address showed " << r.backend->addresses.front() << " first";
  }
  // What the link opened is what a reader's keys open.
  LinkedRun r;
  PageAddress a;
  std::string error;
  ASSERT_TRUE(parsePageAddress("adverts/3/2", a, error));
  r.link.setTarget(a);
  r.run(1500);
  EXPECT_TRUE(r.backend->last_ == scriptedFrame("30:Enter 140:Space 300:Down 330:Enter 450:Down 480:Down 510:Enter 650:Right", 900))
      << "the linked page is not the page the keys open";
}

TEST(ReaderLink, PastTheLastPageStopsThereAndSays) {
  LinkedRun r;
  PageAddress a;
  std::string error;
  ASSERT_TRUE(parsePageAddress("editorial/9", a, error)) << error;
  r.link.setTarget(a);
  r.run(2400);
  EXPECT_EQ(r.link.address(), "editorial/3");
  EXPECT_EQ(r.link.takeProblem(), "editorial/9: the text has 3 pages");
  EXPECT_EQ(r.link.takeProblem(), "");
}

TEST(ReaderLink, FollowsTheReadersKeys) {
  LinkedRun r;
  r.backend = nullptr;
  std::multimap<uint64_t, std::pair<Key, bool>> reader;
  // A quick stroke: the release comes before the press is handed over, so the two go together
  // (a key held over several of the magazine's passes acts on each, as the port gives the last
  // code again).
  auto tap = [&](uint64_t frame, Key k) {
    reader.insert({frame, {k, true}});
    reader.insert({frame, {k, false}});
  };
  tap(30, Key::Enter);       // "Start the mag"
  tap(140, Key::Space);      // the opening picture's wait
  tap(400, Key::Enter);      // Charts (the lit item)
  tap(560, Key::CursorDown); // the second chart
  tap(600, Key::KeypadEnter);
  tap(760, Key::Right);      // its second page
  tap(900, Key::Down);       // the third chart, first page
  tap(1060, Key::Esc);       // the list
  tap(1200, Key::Esc);       // the menu
  tap(1340, Key::Up);        // Editorial
  tap(1400, Key::Enter);
  tap(1560, Key::Esc);
  tap(1700, Key::Esc);       // the end
  HeadlessOptions o;
  o.frames = 2200;
  r.backend = std::make_unique<LinkedBackend>(o, r.link);
  r.backend->reader = reader;
  Machine machine(makeRunConfig(), *r.backend);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  RunOutcome out = runProgram(machine, program);
  EXPECT_EQ(out.how, RunOutcome::How::Exited);
  const std::vector<std::string> expected = {"",         "menu",        "charts", "charts/2/1", "charts/2/2", "charts/3/1",
                                             "charts", "menu",        "editorial/1", "menu"};  // then the end
  EXPECT_EQ(r.backend->addresses, expected);
}
}  // namespace

namespace {
// The screen as the web page names it for screen readers, through the setup screen's menus.
TEST(ReaderLink, NamesTheSetupScreensMenus) {
  LinkedRun r;
  std::multimap<uint64_t, std::pair<Key, bool>> reader;
  auto tap = [&](uint64_t frame, Key k) {
    reader.insert({frame, {k, true}});
    reader.insert({frame, {k, false}});
  };
  tap(40, Key::Down);    // Sound setup
  tap(70, Key::Enter);   // its menu: the card, or none
  tap(110, Key::Down);   // No sound
  tap(140, Key::Enter);  // back to the main menu
  tap(180, Key::Down);
  tap(210, Key::Down);   // Read info
  tap(240, Key::Enter);
  tap(290, Key::Space);  // back
  tap(330, Key::Down);
  tap(360, Key::Down);
  tap(390, Key::Down);   // Exit!
  tap(420, Key::Enter);  // asks: quit, or a wrong button
  tap(460, Key::Down);
  tap(490, Key::Enter);  // a wrong button: back
  tap(530, Key::Enter);  // Start the mag
  HeadlessOptions o;
  o.frames = 650;
  r.backend = std::make_unique<LinkedBackend>(o, r.link);
  r.backend->reader = reader;
  std::vector<std::string> screens;
  r.backend->onKeys = [&] {
    if (r.link.settled() && (screens.empty() || screens.back() != r.link.screen())) screens.push_back(r.link.screen());
  };
  Machine machine(makeRunConfig(), *r.backend);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  runProgram(machine, program);
  const std::vector<std::string> expected = {
      "setup/main/1", "setup/main/2", "setup/sound/1", "setup/sound/2", "setup/main/1", "setup/main/2", "setup/main/3",
      "setup/info",   "setup/main/1", "setup/main/2", "setup/main/3", "setup/main/4", "setup/exit/1", "setup/exit/2",
      "setup/main/1", "opening"};
  EXPECT_EQ(screens, expected);
}
}  // namespace
