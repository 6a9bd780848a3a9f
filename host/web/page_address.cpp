#include "host/web/page_address.h"

#include <sstream>
#include <vector>

#include "magazine/view_state.h"

namespace {
constexpr const char* kSectionNames[5] = {"editorial", "charts", "adverts", "messages", "credits"};

bool hasList(int section) { return section >= 1 && section <= 3; }
const ListScreen& listOfSection(int section) { return listScreens[section - 1]; }
int listRow(int section) { return viewState.*listOfSection(section).row; }

bool parseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return value >= 1;
}

// What a key does in the magazine's loops (the keypad's and the cursor block's arrows alike).
enum class Act { None, Up, Down, Left, Right, Open, Back };
Act actOf(Key key) {
  switch (key) {
    case Key::Up: case Key::CursorUp: return Act::Up;
    case Key::Down: case Key::CursorDown: return Act::Down;
    case Key::Left: case Key::CursorLeft: return Act::Left;
    case Key::Right: case Key::CursorRight: return Act::Right;
    case Key::Enter: case Key::KeypadEnter: case Key::Space: return Act::Open;
    case Key::Esc: return Act::Back;
    default: return Act::None;
  }
}
}  // namespace

bool parsePageAddress(const std::string& text, PageAddress& address, std::string& error) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  if (parts.empty() || parts.size() > 3) {
    error = "\"" + text + "\" is not SECTION[/ENTRY][/PAGE]";
    return false;
  }
  PageAddress a;
  if (parts[0] == "menu" && parts.size() == 1) {
    address = a;
    return true;
  }
  int section = -1;
  for (int s = 0; s < 5; ++s)
    if (parts[0] == kSectionNames[s]) section = s;
  if (section < 0) {
    error = "no section \"" + parts[0] + "\" (menu, editorial, charts, adverts, messages, credits)";
    return false;
  }
  a.section = section;
  if (hasList(section)) {
    a.screen = parts.size() == 1 ? PageAddress::Screen::List : PageAddress::Screen::Text;
    int entries = listOfSection(section).lastRow + 1;
    if (parts.size() >= 2) {
      int entry = 0;
      if (!parseCount(parts[1], entry) || entry > entries) {
        error = "no entry \"" + parts[1] + "\" in " + parts[0] + " (1-" + std::to_string(entries) + ")";
        return false;
      }
      a.entry = entry - 1;
    }
    if (parts.size() == 3) {
      int page = 0;
      int pages = static_cast<int>(listOfSection(section).entries[a.entry].lastTurn & 0xFF) + 1;
      if (!parseCount(parts[2], page) || page > pages) {
        error = "no page \"" + parts[2] + "\" in " + parts[0] + "/" + parts[1] + " (1-" + std::to_string(pages) + ")";
        return false;
      }
      a.page = page - 1;
    }
  } else {
    a.screen = PageAddress::Screen::Text;
    if (parts.size() == 3) {
      error = "\"" + text + "\": " + parts[0] + " has pages but no entries (" + parts[0] + "/PAGE)";
      return false;
    }
    if (parts.size() == 2) {
      int page = 0;
      if (!parseCount(parts[1], page)) {
        error = "no page \"" + parts[1] + "\" in " + parts[0];
        return false;
      }
      a.page = page - 1;  // checked against the text's last page once it is open
    }
  }
  address = a;
  return true;
}

std::string formatPageAddress(const PageAddress& a) {
  if (a.screen == PageAddress::Screen::Menu) return "menu";
  std::string name = kSectionNames[a.section];
  if (a.screen == PageAddress::Screen::List) return name;
  if (hasList(a.section)) return name + "/" + std::to_string(a.entry + 1) + "/" + std::to_string(a.page + 1);
  return name + "/" + std::to_string(a.page + 1);
}

void ReaderLink::queueKey(Key key, bool press) {
  if (key == Key::None || pending_.size() >= kMaxPending) return;
  pending_.push_back({key, press});
  hasTarget_ = false;  // the reader takes over
}

void ReaderLink::setTarget(const PageAddress& target) {
  target_ = target;
  hasTarget_ = true;
}

std::string ReaderLink::takeProblem() {
  std::string p;
  p.swap(problem_);
  return p;
}

PageAddress ReaderLink::here() const {
  PageAddress a;
  switch (screen_) {
    case Screen::Menu:
      a.section = viewState.menuItem;
      break;
    case Screen::List:
      a.screen = PageAddress::Screen::List;
      a.section = section_;
      a.entry = listRow(section_);
      break;
    case Screen::Text:
      a.screen = PageAddress::Screen::Text;
      a.section = section_;
      a.entry = hasList(section_) ? listRow(section_) : 0;
      a.page = viewState.turnPos;
      break;
    default:
      break;
  }
  return a;
}

std::string ReaderLink::address() const {
  if (screen_ != Screen::Menu && screen_ != Screen::List && screen_ != Screen::Text) return "";
  return formatPageAddress(here());
}

void ReaderLink::taken(const Event& e) {
  if (!e.press) return;
  Act act = actOf(e.key);
  switch (screen_) {
    case Screen::Setup:
      // "Start the mag" is the setup screen's first item; the magazine follows the opening picture.
      if (act == Act::Open && viewState.menuItem == 0) screen_ = Screen::Opening;
      break;
    case Screen::Menu:
      if (act == Act::Open && viewState.menuItem <= 4) {
        section_ = viewState.menuItem;
        screen_ = hasList(section_) ? Screen::List : Screen::Text;
      } else if (act == Act::Back) {
        screen_ = Screen::Ended;
      }
      break;
    case Screen::List:
      if (act == Act::Open) screen_ = Screen::Text;
      else if (act == Act::Back) screen_ = Screen::Menu;
      break;
    case Screen::Text:
      if (act == Act::Open || act == Act::Back) screen_ = hasList(section_) ? Screen::List : Screen::Menu;
      break;
    default:
      break;
  }
}

bool ReaderLink::planNext(Event& e) {
  if (!hasTarget_) return false;
  e.press = true;
  auto toward = [&](int at, int want, Key less, Key more) {
    e.key = at < want ? more : less;
    return at != want;
  };
  switch (screen_) {
    case Screen::Setup:
      e.key = viewState.menuItem == 0 ? Key::Enter : Key::Up;
      return true;
    case Screen::Opening:
      // The picture fades in over 64 frames; a second after, Enter ends its wait (and it fades out).
      if (openingFrames_ < kOpeningShownFrames || skippedOpening_) return false;
      skippedOpening_ = true;
      e.key = Key::Enter;
      return true;
    case Screen::Ended:
      return false;
    case Screen::Menu:
      if (target_.screen == PageAddress::Screen::Menu) break;
      if (toward(viewState.menuItem, target_.section, Key::Up, Key::Down)) return true;
      e.key = Key::Enter;
      return true;
    case Screen::List:
      if (target_.screen == PageAddress::Screen::Menu || target_.section != section_) {
        e.key = Key::Esc;
        return true;
      }
      if (toward(listRow(section_), target_.entry, Key::Up, Key::Down)) return true;
      if (target_.screen == PageAddress::Screen::List) break;
      e.key = Key::Enter;
      return true;
    case Screen::Text: {
      bool sameText = target_.screen == PageAddress::Screen::Text && target_.section == section_ &&
                      (!hasList(section_) || target_.entry == listRow(section_));
      if (!sameText) {
        e.key = Key::Esc;
        return true;
      }
      int page = target_.page;
      if (page > viewState.lastTurn) {
        problem_ = formatPageAddress(target_) + ": the text has " + std::to_string(viewState.lastTurn + 1) + " pages";
        page = viewState.lastTurn;
        target_.page = page;
      }
      if (toward(viewState.turnPos, page, Key::Left, Key::Right)) return true;
      break;
    }
  }
  hasTarget_ = false;  // there
  return false;
}

void ReaderLink::onFrame(uint8_t mode, TimePs now, Keyboard& keyboard) {
  if (screen_ == Screen::Opening && mode == 0x13) ++openingFrames_;
  if (screen_ == Screen::Opening && mode == 0x12) screen_ = Screen::Menu;  // the magazine's mode
  bool idle = keyboard.queued() == 0 && !keyboard.outputBufferFull(now);
  if (!idle) return;
  if (inFlight_) {
    inFlight_ = false;
    // Read by the screen it was handed to (the opening picture reads its Enter, and the magazine,
    // whose mode has come meanwhile, reads the release).
    if (screen_ == flyingScreen_) taken(flying_);
  }
  Event e{};
  bool tap = false;
  if (!pending_.empty()) {
    e = pending_.front();
    pending_.pop_front();
    // A press whose release is already here goes with it, as a tap: the port gives the last code
    // again until the next arrives, so a make code left alone acts on every pass that reads it.
    if (e.press && !pending_.empty() && !pending_.front().press && pending_.front().key == e.key) {
      pending_.pop_front();
      tap = true;
    }
  } else if (planNext(e)) {
    tap = true;  // the link's own keys are taps
  } else {
    return;
  }
  if (e.press) keyboard.press(e.key, now);
  else keyboard.release(e.key, now);
  if (tap) keyboard.release(e.key, now);
  // A press the keyboard already holds (or a release of a key it does not) sends nothing.
  if (keyboard.queued() == 0 && !keyboard.outputBufferFull(now)) {
    taken(e);
    return;
  }
  flying_ = e;
  flyingScreen_ = screen_;
  inFlight_ = true;
}
