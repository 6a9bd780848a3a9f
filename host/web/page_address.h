// Addresses of the magazine's screens, for links that open the issue at a page and for an address
// that follows the reader: "menu", "charts" (the list), "adverts/3" (its third entry),
// "adverts/3/2" (that entry's second page), "editorial/2" (the editorial's second page).
// Entries and pages count from 1 in an address.
//
// ReaderLink keeps track of where the reader is by watching the keys it hands to the keyboard:
// it hands over one key event at a time, the next only once the program has read every byte of
// the one before, so each key is taken by the screen that was showing when it was read. What the
// keys cannot tell (the cursor rows, the open entry, the page turns made) it reads from the
// magazine's view record. It can also drive the magazine to an address with the same keys a
// reader would press: "Start the mag" on the setup screen, Enter a second after the opening
// picture has faded in (it fades out), then the menu, the list and the page turns.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "machine/time.h"

struct PageAddress {
  enum class Screen { Menu, List, Text } screen = Screen::Menu;
  int section = 0;  // main-menu item: 0 Editorial, 1 Charts, 2 Advertisements, 3 Messages, 4 Credits
  int entry = 0;    // row in the section's list (lists only), from 0
  int page = 0;     // page turns from the text's first page, from 0
  bool operator==(const PageAddress&) const = default;
};

// "adverts/3/2" -> the address; a name, entry or page that does not exist gets a message.
bool parsePageAddress(const std::string& text, PageAddress& address, std::string& error);
std::string formatPageAddress(const PageAddress& address);

// An address as the page's URL carries it (after the "#", %-escapes as they stand): decoded and
// read. Any address opens something: one that is malformed (a bad %-escape, a NUL or another
// control character, more than kMaxAddressBytes) or names what the issue does not have gets a
// message and `address` is the nearest screen that exists (the last entry or page where one is
// past the end, the list where the entry is not a number, the main menu where the section is
// unknown; a malformed address is read up to where it goes wrong).
constexpr size_t kMaxAddressBytes = 200;
bool readPageAddress(const std::string& escaped, PageAddress& address, std::string& error);

class ReaderLink {
 public:
  // A key event from the reader (the page's keyboard or its buttons); at most kMaxPending wait.
  // A release of a key the reader has not pressed (the page lost the focus and lets go of every
  // key) is nobody's key: it changes nothing, and a link being followed goes on.
  void queueKey(Key key, bool press);
  // Drives the magazine to this address from wherever it stands (from the setup screen: through
  // "Start the mag" and the opening picture).
  void setTarget(const PageAddress& target);
  bool driving() const { return hasTarget_; }
  // No key event is on its way to the program: the screen is the one the keys so far have left.
  bool settled() const { return !inFlight_; }
  // Once a frame, at the start of its retrace: hands over the next key event when the program has
  // read everything before it, and follows the reader. mode is the frame's BIOS video mode.
  void onFrame(uint8_t mode, TimePs now, Keyboard& keyboard);
  // Where the reader is; empty while the setup screen or the opening picture shows, and after
  // the magazine has ended.
  std::string address() const;
  // The screen as a reader hears it named, with the lit item where the screen has one:
  // "setup/main/1" (the setup screen's menus: main, sound, port, irq, exit; "setup/info" its
  // information page), "opening", "menu/2", "charts/3" (the list, its third entry lit), "adverts/3/2"
  // (a text, as address() names it), "ended". Items and entries count from 1.
  std::string screen() const;
  // What went wrong while driving to an address (a page past the text's last), once; then empty.
  std::string takeProblem();

  static constexpr size_t kMaxPending = 32;
  static constexpr int kOpeningShownFrames = 64 + 70;  // the picture's fade-in and a second more

 private:
  enum class Screen { Setup, Opening, Menu, List, Text, Ended };
  struct Event {
    Key key;
    bool press;
  };
  void taken(const Event& e);  // the program has read the event's codes
  bool planNext(Event& e);     // the next key toward the target
  PageAddress here() const;

  enum class SetupMenu { Main, Sound, Port, Irq, Info, Exit };
  Screen screen_ = Screen::Setup;
  SetupMenu setupMenu_ = SetupMenu::Main;
  int section_ = 0;  // of List and Text
  std::deque<Event> pending_;
  std::vector<Key> held_;  // keys the reader has pressed and not yet released
  bool inFlight_ = false;
  Event flying_{};
  Screen flyingScreen_ = Screen::Setup;
  int flyingItem_ = 0;  // the setup menu's lit item as the event was handed over (its next menu lights its first)
  int openingFrames_ = 0;
  bool skippedOpening_ = false;
  bool hasTarget_ = false;
  PageAddress target_;
  std::string problem_;
};
