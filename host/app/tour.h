// The tour: a key script that reads the whole issue in order, as a patient reader would. The setup
// screen and its information page, the opening picture, then every section of the main menu in
// menu order: every entry of every list, every screen of every entry (each turn of its columns or
// pages), back to the list and the menu, and at the end Esc on the main menu, out through the exit
// fade. Each screen of text stays for a chosen time.
//
// The script is made from what the issue holds (its sections, their entries, each entry's turns
// and layout), not written out by hand, and from the program's own pacing: each key is sent once
// the action of the one before has had the frames it needs. A pure function: no window, no files;
// the native program runs it (--tour, --autoread, --print-keys), headless or in the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/edition/text_edition.h"
#include "host/capture/video_writer.h"
#include "machine/keyboard.h"

// One text as the viewer shows it: its page turns and its layout.
struct TourText {
  int lastTurn = 0;
  bool fullPages = false;
};

// A section of the main menu: one text (Editorial, Credits and greetings) or a list of entries.
struct TourSection {
  std::string name;
  bool isList = false;
  TourText text;                  // a single text
  std::vector<TourText> entries;  // a list's entries, in the list's order
};

struct TourIssue {
  std::vector<TourSection> sections;  // in main-menu order
  int firstMenuItem = 1;              // the main menu's cursor when the magazine starts
};

// The issue as the program's own section tables describe it.
TourIssue issueForTour();

// A tap of a key at a frame (frames counted from power-on, as in a key script), with a note of
// what it does.
struct TourKey {
  uint64_t frame = 0;
  Key key = Key::None;
  std::string note;
};

// A screen the tour shows, from the frame of the key that brings it (the first from power-on): the
// screen as the text edition knows it, which names it as the menus do (screenText, screenName:
// "Main menu", "Charts", "Charts › Top 60 Demos › page 2", "Editorial › page 1").
struct TourScreen {
  uint64_t frame = 0;
  EditionScreen screen;
};

struct Tour {
  double pageSeconds = 0;
  // From power-on: the setup screen, the opening picture, one reading of the issue, Esc.
  std::vector<TourKey> keys;
  uint64_t endFrame = 0;  // the program has ended by this frame
  std::vector<TourScreen> screens;  // what the keys show, in order (the exit shows nothing new)
  // For reading on and on: the first reading without its Esc ends with the main menu idle at
  // loopStart; from there `loop` (frames counted from loopStart) reads the issue again from the
  // state the first reading left, and ends in that same state loopFrames later, ready to repeat.
  uint64_t loopStart = 0;
  std::vector<TourKey> loop;
  uint64_t loopFrames = 0;
};

constexpr double kTourDefaultPageSeconds = 6.0;
constexpr double kTourMaxPageSeconds = 600.0;

// pageSeconds: how long each screen of text, list page, the setup screen, its information page and
// the opening picture stay (0 to 600; 0 goes on as soon as each action is done).
Tour makeTour(const TourIssue& issue, double pageSeconds);

// The tour's keys in the key-script format (one tap a line, notes as comments), to be edited and
// given back with --key-file.
std::string tourKeyScript(const Tour& tour);

// The words of a text-mode screen as shown, its 80 x 25 cells read as the text edition reads a
// page, one line each (editionPlainText).
std::string textModeWords(const FrameImage& frame);

// What a video of a run of this issue says about itself: the issue's title (the text edition's),
// its group (the setup screen's title bar), its year (the first on the information page); with a
// tour, a chapter for each of its screens named as screenName names it, and the screen's words:
// the text edition's text for it (editionPlainText of screenText), but for the setup screen,
// whose words are read off the screen as the run shows it (its menus and status line change as
// the reader goes; textModeWords). The opening picture has no words.
VideoDetails videoDetails(const Tour* tour, const unsigned char* image, uint32_t imageBytes);
