#include "host/web/page_address.h"

#include <algorithm>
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

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the UTF-8 sequence at text[i], or 0 where it is not one (cut short, overlong, a
// surrogate or past U+10FFFF).
size_t utf8Length(const std::string& text, size_t i) {
  auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  unsigned c = byte(i);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  uint32_t code = n == 1 ? c : c & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// %-escapes decoded into `text`; false with the reason where the address goes wrong, `text` then
// holding what came before.
bool decodeEscapes(const std::string& escaped, std::string& text, std::string& reason) {
  text.clear();
  if (escaped.size() > kMaxAddressBytes) {
    reason = "longer than " + std::to_string(kMaxAddressBytes) + " characters";
    return false;
  }
  std::string bytes;
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '%') {
      int high = i + 1 < escaped.size() ? hexDigit(escaped[i + 1]) : -1;
      int low = i + 2 < escaped.size() ? hexDigit(escaped[i + 2]) : -1;
      if (high < 0 || low < 0) {
        reason = "a % that is not followed by two hex digits";
        break;
      }
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 0) {
      reason = "a NUL character in it";
      break;
    }
    if (u < 0x20 || u == 0x7F) {
      reason = "a control character in it";
      break;
    }
    bytes.push_back(c);
  }
  // Whole UTF-8 characters only, up to the first that is not one.
  size_t good = 0;
  while (good < bytes.size()) {
    size_t n = utf8Length(bytes, good);
    if (n == 0) {
      if (reason.empty()) reason = "bytes that are not UTF-8 text";
      break;
    }
    good += n;
  }
  text = bytes.substr(0, good);
  return reason.empty();
}

// The screen that exists nearest to what `text` names (see readPageAddress).
PageAddress nearestPageAddress(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  PageAddress a;
  int section = -1;
  for (int s = 0; !parts.empty() && s < 5; ++s)
    if (parts[0] == kSectionNames[s]) section = s;
  if (section < 0) return a;  // the main menu
  a.section = section;
  int count = 0;
  if (hasList(section)) {
    const ListScreen& list = listOfSection(section);
    if (parts.size() < 2 || !parseCount(parts[1], count)) {
      a.screen = PageAddress::Screen::List;
      return a;
    }
    a.screen = PageAddress::Screen::Text;
    a.entry = std::min(count, static_cast<int>(list.lastRow) + 1) - 1;
    int pages = static_cast<int>(list.entries[a.entry].lastTurn & 0xFF) + 1;
    if (parts.size() >= 3 && parseCount(parts[2], count)) a.page = std::min(count, pages) - 1;
    return a;
  }
  a.screen = PageAddress::Screen::Text;
  if (parts.size() >= 2 && parseCount(parts[1], count)) a.page = count - 1;  // checked once the text is open
  return a;
}
}  // namespace

bool readPageAddress(const std::string& escaped, PageAddress& address, std::string& error) {
  std::string text, reason;
  if (decodeEscapes(escaped, text, reason) && parsePageAddress(text, address, reason)) return true;
  address = nearestPageAddress(text);
  std::string shown = escaped.size() > 60 ? escaped.substr(0, 57) + "..." : escaped;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  error = "The address #" + shown + " is not one of this issue's pages (" + reason + "); " +
          (address.screen == PageAddress::Screen::Menu ? std::string("opening the main menu")
                                                       : "opening the nearest page, " + formatPageAddress(address)) +
          ".";
  return false;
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
  auto held = std::find(held_.begin(), held_.end(), key);
  if (press && held == held_.end()) held_.push_back(key);
  if (!press) {
    if (held == held_.end()) return;  // not the reader's
    held_.erase(held);
  }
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

std::string ReaderLink::screen() const {
  switch (screen_) {
    case Screen::Setup: {
      static constexpr const char* kMenus[] = {"main", "sound", "port", "irq", "info", "exit"};
      if (setupMenu_ == SetupMenu::Info) return "setup/info";
      return std::string("setup/") + kMenus[static_cast<int>(setupMenu_)] + "/" + std::to_string(viewState.menuItem + 1);
    }
    case Screen::Opening: return "opening";
    case Screen::Menu: return "menu/" + std::to_string(viewState.menuItem + 1);
    case Screen::List: return std::string("list/") + kSectionNames[section_] + "/" + std::to_string(listRow(section_) + 1);
    case Screen::Text: return "text/" + formatPageAddress(here());
    case Screen::Ended: break;
  }
  return "ended";
}

void ReaderLink::taken(const Event& e) {
  if (!e.press) return;
  Act act = actOf(e.key);
  switch (screen_) {
    case Screen::Setup:
      // "Start the mag" is the setup screen's first item; the magazine follows the opening picture.
      // The others open its menus: the sound card's (then its port and its interrupt), the
      // information page, and the one that asks whether to quit.
      if (act != Act::Open) break;
      switch (setupMenu_) {
        case SetupMenu::Main: {
          static constexpr SetupMenu kNext[] = {SetupMenu::Main, SetupMenu::Sound, SetupMenu::Info, SetupMenu::Exit};
          if (flyingItem_ == 0) screen_ = Screen::Opening;
          else if (flyingItem_ <= 3) setupMenu_ = kNext[flyingItem_];
          break;
        }
        case SetupMenu::Sound: setupMenu_ = flyingItem_ == 0 ? SetupMenu::Port : SetupMenu::Main; break;
        case SetupMenu::Port: setupMenu_ = SetupMenu::Irq; break;
        case SetupMenu::Irq: case SetupMenu::Info: setupMenu_ = SetupMenu::Main; break;
        case SetupMenu::Exit:
          if (flyingItem_ == 0) screen_ = Screen::Ended;
          setupMenu_ = SetupMenu::Main;
          break;
      }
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
      // Not from the setup screen's other menus, whose choices would change the machine: the
      // link waits until the reader is back at its main menu.
      if (setupMenu_ != SetupMenu::Main) return false;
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
  flyingItem_ = viewState.menuItem;
  // A press the keyboard already holds (or a release of a key it does not) sends nothing.
  if (keyboard.queued() == 0 && !keyboard.outputBufferFull(now)) {
    taken(e);
    return;
  }
  flying_ = e;
  flyingScreen_ = screen_;
  inFlight_ = true;
}
