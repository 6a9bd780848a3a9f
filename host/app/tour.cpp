#include "host/app/tour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/cp437.h"
#include "magazine/load_image.h"
#include "magazine/view_state.h"

namespace {
/* The program's pacing, in frames (retraces), as the tour waits for it. The setup screen and the
   opening picture run at the text mode's and mode 13h's 70.086 frames a second, the magazine at
   mode 12h's 59.94. Each allowance covers the action with a margin; a key that still came early
   would wait in the keyboard's buffer and act in its turn, so the margins only keep the reading
   times honest. */
constexpr double kSetupRateHz = 70.086;
constexpr double kMagazineRateHz = 59.94;

// Setup screen: the mode set and a menu shown afresh (15 retraces before its rows appear).
constexpr uint64_t kSetupShownFrames = 20;
// A menu pass is 2 retraces; the cursor moves are spaced for the eye.
constexpr double kSetupMoveSeconds = 0.3;
constexpr double kSetupChoiceSeconds = 0.6;
// Opening picture: mode 13h, two retraces, 64 fade steps; then it waits up to 700 retraces for
// Space or Enter, and fades out over 64.
constexpr uint64_t kOpeningFadeInFrames = 70;
constexpr uint64_t kOpeningWaitFrames = 700;
constexpr uint64_t kOpeningWaitMarginFrames = 40;  // a Space this close to the wait's end is not sent
// From the end of the picture's wait to the main menu faded in: the fade-out, mode 12h, the music
// loaded and started, the frame clock measured, the menu drawn and faded in.
constexpr uint64_t kMagazineStartFrames = 220;
// The magazine: a menu or marker move redraws two highlights; a change of screen is two fades of
// 13 frames around the composition; the main menu is drawn label by label; a turn is 20 or 40
// steps of a frame after the incoming page is composed.
constexpr uint64_t kMoveFrames = 6;
constexpr uint64_t kChangeFrames = 50;
constexpr uint64_t kMenuFrames = 60;
constexpr uint64_t kColumnTurnFrames = 30;
constexpr uint64_t kFullTurnFrames = 50;
// Esc on the main menu: the music fades over 32 frames, text mode returns, the message is printed.
constexpr uint64_t kExitFrames = 45;
// Spacing of the moves, and the pause on a menu, for the eye.
constexpr double kMoveSeconds = 0.4;
constexpr double kMenuSeconds = 1.5;

bool isArt(char32_t c) { return c >= 0x2500 && c <= 0x25FF; }  // box drawing, blocks, geometric shapes

// Text without its line art: words one space apart.
std::string wordsOf(const std::u32string& line) {
  std::string out;
  bool space = false;
  for (char32_t c : line) {
    if (c == U' ' || isArt(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += utf8Of(c);
  }
  return out;
}

std::string lineOf(const unsigned char* bytes, int count, int stride) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8Of(cp437ToUnicode(bytes[i * stride]));
  return out;
}

std::u32string line32Of(const unsigned char* bytes, int count, int stride) {
  std::u32string out;
  for (int i = 0; i < count; ++i) out += cp437ToUnicode(bytes[i * stride]);
  return out;
}

// A document as the subtitle's lines: its plain text without the newline after the last.
std::string linesOf(const EditionDocument& document) {
  std::string out = editionPlainText(document);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

uint64_t framesOf(double seconds, double rateHz) { return static_cast<uint64_t>(std::llround(seconds * rateHz)); }

// The state the reading leaves behind it: the menu's cursor and each list's row.
struct ReaderState {
  int menuItem = 0;
  std::vector<int> rows;
};

class Script {
 public:
  Script(std::vector<TourKey>& out, uint64_t frame, std::vector<TourScreen>* screens = nullptr)
      : out_(out), frame_(frame), screens_(screens) {}
  // The next key (or, without one, what comes now) brings this screen.
  void shows(EditionScreen::Kind kind, int section = 0, int entry = 0, int turn = 0) {
    if (screens_) screens_->push_back({frame_, {kind, section, entry, turn}});
  }
  // Taps key now; the next key comes after the frames given.
  void tap(Key key, uint64_t afterFrames, std::string note = {}) {
    out_.push_back({frame_, key, std::move(note)});
    frame_ += afterFrames;
  }
  void wait(uint64_t frames) { frame_ += frames; }
  uint64_t frame() const { return frame_; }

 private:
  std::vector<TourKey>& out_;
  uint64_t frame_;
  std::vector<TourScreen>* screens_;
};

// One reading of every section from the main menu at rest; ends at the main menu at rest.
void readIssue(const TourIssue& issue, ReaderState& st, Script& s, double pageSeconds) {
  const uint64_t page = framesOf(pageSeconds, kMagazineRateHz);
  const uint64_t move = std::max(kMoveFrames, framesOf(kMoveSeconds, kMagazineRateHz));
  const uint64_t menuPause = framesOf(kMenuSeconds, kMagazineRateHz);
  using Kind = EditionScreen::Kind;
  auto turns = [&](const TourText& t, const std::string& what, int item, int entry) {
    for (int turn = 1; turn <= t.lastTurn; ++turn) {
      s.shows(Kind::Text, item, entry, turn);
      s.tap(Key::Right, (t.fullPages ? kFullTurnFrames : kColumnTurnFrames) + page,
            what + ", screen " + std::to_string(turn + 1) + " of " + std::to_string(t.lastTurn + 1));
    }
  };
  for (int item = 0; item < static_cast<int>(issue.sections.size()); ++item) {
    const TourSection& sec = issue.sections[static_cast<size_t>(item)];
    for (; st.menuItem > item; --st.menuItem) s.tap(Key::Up, move);
    for (; st.menuItem < item; ++st.menuItem) s.tap(Key::Down, move);
    if (!sec.isList) {
      s.shows(Kind::Text, item);
      s.tap(Key::Enter, kChangeFrames + page, sec.name + ", screen 1 of " + std::to_string(sec.text.lastTurn + 1));
      turns(sec.text, sec.name, item, 0);
      s.shows(Kind::Menu);
      s.tap(Key::Esc, kMenuFrames + menuPause, "back to the main menu");
      continue;
    }
    s.shows(Kind::List, item);
    s.tap(Key::Enter, kChangeFrames + page, sec.name + ": the list");
    int& row = st.rows[static_cast<size_t>(item)];
    for (; row > 0; --row) s.tap(Key::Up, move);
    for (size_t e = 0; e < sec.entries.size(); ++e) {
      std::string what = sec.name + " entry " + std::to_string(e + 1) + " of " + std::to_string(sec.entries.size());
      std::string first = what + ", screen 1 of " + std::to_string(sec.entries[e].lastTurn + 1);
      s.shows(Kind::Text, item, static_cast<int>(e));
      if (e == 0) s.tap(Key::Enter, kChangeFrames + page, first);
      else s.tap(Key::Down, kChangeFrames + page, first);  // steps to the next entry from the viewer
      turns(sec.entries[e], what, item, static_cast<int>(e));
    }
    row = sec.entries.empty() ? 0 : static_cast<int>(sec.entries.size()) - 1;
    if (!sec.entries.empty()) {
      s.shows(Kind::List, item);
      s.tap(Key::Esc, kChangeFrames + menuPause, "back to the list");
    }
    s.shows(Kind::Menu);
    s.tap(Key::Esc, kMenuFrames + menuPause, "back to the main menu");
  }
}
}  // namespace

TourIssue issueForTour() {
  TourIssue issue;
  issue.firstMenuItem = 1;
  const char* names[5] = {"Editorial", "Charts", "Advertisements", "Messages", "Credits and greetings"};
  for (int item = 0; item < 5; ++item) {
    TourSection sec;
    sec.name = names[item];
    if (item == 0 || item == 4) {
      sec.text = {item == 0 ? editorialTurns : creditsTurns, false};
    } else {
      const ListScreen& l = listScreens[item - 1];
      sec.isList = true;
      for (int row = 0; row <= l.lastRow; ++row)
        sec.entries.push_back({static_cast<int8_t>(l.entries[row].lastTurn & 0xFF), (l.entries[row].layout & 0xFF) == 1});
    }
    issue.sections.push_back(std::move(sec));
  }
  return issue;
}

Tour makeTour(const TourIssue& issue, double pageSeconds) {
  Tour tour;
  pageSeconds = std::clamp(pageSeconds, 0.0, kTourMaxPageSeconds);
  tour.pageSeconds = pageSeconds;
  const uint64_t setupPage = framesOf(pageSeconds, kSetupRateHz);
  const uint64_t setupMove = framesOf(kSetupMoveSeconds, kSetupRateHz);
  const uint64_t setupChoice = framesOf(kSetupChoiceSeconds, kSetupRateHz);

  using Kind = EditionScreen::Kind;
  tour.screens.push_back({0, {Kind::Setup}});
  Script s(tour.keys, kSetupShownFrames + setupPage, &tour.screens);
  // The setup screen opens on "Start the mag"; "Read info" is two rows down.
  s.tap(Key::Down, setupMove, "setup screen: Sound setup");
  s.tap(Key::Down, setupMove, "Read info");
  s.shows(Kind::Information);
  s.tap(Key::Enter, kSetupShownFrames + setupPage, "the information page");
  s.shows(Kind::Setup);
  s.tap(Key::Enter, kSetupShownFrames + setupChoice, "back to the setup menu, on Start the mag");
  s.shows(Kind::Opening);
  s.tap(Key::Enter, kOpeningFadeInFrames, "Start the mag: the opening picture");
  // The picture waits at most 700 retraces: a reading time that long needs no key. The main menu
  // comes with the first change after the picture has faded in: the picture's fade-out.
  if (setupPage + kOpeningWaitMarginFrames < kOpeningWaitFrames) {
    s.wait(setupPage);
    s.shows(Kind::Menu);
    s.tap(Key::Space, kMagazineStartFrames + framesOf(kMenuSeconds, kMagazineRateHz), "on into the magazine");
  } else {
    s.shows(Kind::Menu);
    s.wait(kOpeningWaitFrames + kMagazineStartFrames + framesOf(kMenuSeconds, kMagazineRateHz));
  }

  ReaderState st;
  st.menuItem = issue.firstMenuItem;
  st.rows.assign(issue.sections.size(), 0);
  readIssue(issue, st, s, pageSeconds);
  tour.loopStart = s.frame();

  // The loop: another reading from where this one left the cursors; it leaves them the same way.
  ReaderState again = st;
  Script l(tour.loop, 0);
  readIssue(issue, again, l, pageSeconds);
  tour.loopFrames = l.frame();

  s.tap(Key::Esc, kExitFrames, "Esc on the main menu: the exit fade, and back to DOS");
  tour.endFrame = s.frame();
  return tour;
}

std::string tourKeyScript(const Tour& tour) {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line,
                "# The tour of the issue: every screen of every entry, %.3g s each; the program ends by frame %llu.\n",
                tour.pageSeconds, static_cast<unsigned long long>(tour.endFrame));
  out += line;
  out += "# FRAME:KEY taps (key script format); give it back with --key-file.\n";
  for (const TourKey& k : tour.keys) {
    std::snprintf(line, sizeof line, "%llu:%s", static_cast<unsigned long long>(k.frame), keyName(k.key));
    out += line;
    if (!k.note.empty()) {
      out.append(std::max<size_t>(1, 16 - std::string(line).size()), ' ');
      out += "# " + k.note;
    }
    out += '\n';
  }
  return out;
}

std::string textModeWords(const FrameImage& frame) {
  if (!frame.text) return "";
  std::vector<std::string> lines;
  for (int r = 0; r < 25; ++r) {
    std::string l;
    for (int c = 0; c < 80; ++c) l += utf8Of(cp437ToUnicode(static_cast<uint8_t>(frame.cells[static_cast<size_t>(r * 80 + c)])));
    lines.push_back(l);
  }
  EditionDocument d;
  analysePage(lines, 80, 1, "", d);
  return linesOf(d);
}

VideoDetails videoDetails(const Tour* tour, const unsigned char* image, uint32_t imageBytes) {
  VideoDetails v;
  if (!image || imageBytes < image::kImageBytes) return v;
  v.title = editionTitle(image, imageBytes);
  v.group = wordsOf(line32Of(image + image::kSetupRows, 80, 2));
  for (uint32_t i = 0; i + 4 <= image::kInfoRowsBytes / 2 && v.date.empty(); ++i) {
    std::string year = lineOf(image + image::kInfoRows + 2 * i, 4, 2);
    bool digits = std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
    auto isDigitAt = [&](int64_t k) {
      return k >= 0 && k < static_cast<int64_t>(image::kInfoRowsBytes / 2) && image[image::kInfoRows + 2 * k] >= '0' &&
             image[image::kInfoRows + 2 * k] <= '9';
    };
    if (digits && (year.rfind("19", 0) == 0 || year.rfind("20", 0) == 0) && !isDigitAt(static_cast<int64_t>(i) - 1) &&
        !isDigitAt(i + 4))
      v.date = year;
  }
  if (!tour) return v;
  for (const TourScreen& s : tour->screens) {
    ScreenText screen;
    std::string error;
    if (!screenText(image, imageBytes, s.screen, screen, error)) screen = {};  // the tour shows only screens there are
    VideoScreen vs;
    vs.fromFrame = s.frame;
    vs.chapter = screenName(screen);
    vs.textFromScreen = s.screen.kind == EditionScreen::Kind::Setup;
    if (!vs.textFromScreen) vs.text = linesOf(screen.document);
    // The opening picture has no text to read: its words are what it shows, the group that
    // presents the issue and the issue's name.
    if (s.screen.kind == EditionScreen::Kind::Opening && vs.text.empty())
      vs.text = v.group.empty() ? v.title : v.group + " presents\n" + v.title;
    v.screens.push_back(std::move(vs));
  }
  v.readScreen = textModeWords;
  return v;
}
