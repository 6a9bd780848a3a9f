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

// One text as the viewer shows it: its page turns and its layout, and in a list the entry's name
// as the list page gives it.
struct TourText {
  int lastTurn = 0;
  bool fullPages = false;
  std::string name;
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

// The issue as the program's own section tables describe it; with a load image, its entries named
// as its list pages name them.
TourIssue issueForTour(const unsigned char* image = nullptr);

// A tap of a key at a frame (frames counted from power-on, as in a key script), with a note of
// what it does.
struct TourKey {
  uint64_t frame = 0;
  Key key = Key::None;
  std::string note;
};

// A screen the tour shows, from the frame of the key that brings it (the first from power-on),
// named as the menus name it: "Setup screen", "Main menu", "Charts", "Charts › Top 60 Demos ›
// page 2", "Editorial › page 1".
struct TourScreen {
  enum class Kind { Setup, Info, Opening, MainMenu, List, Text };
  uint64_t frame = 0;
  Kind kind = Kind::Setup;
  std::string name;
  int section = -1;  // List, Text: the main menu's item
  int entry = -1;    // Text in a list: the entry
  int turn = 0;      // Text: the turns to the right made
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


// The words of a screen of the tour, for the video's subtitle track: the text edition's reading of
// what the screen shows (a column turn shows two pages, read one after the other), one line for
// each heading, line of a paragraph, list item and table row. The opening picture has the issue's
// title and group, the main menu its sections. Empty for the text-mode screens, whose words are
// read off the screen as the run shows it (textModeWords).
std::string tourScreenWords(const TourScreen& screen, const unsigned char* image, uint32_t imageBytes);
// The 80 x 25 cells of a text-mode screen, read as the text edition reads a page.
std::string textModeWords(const FrameImage& frame);
// A document of the text edition as those lines.
std::string editionWords(const EditionDocument& document);
// The name of entry `row` of list `list` (0 Charts, 1 Advertisements, 2 Messages) as its list page
// gives it.
std::string listEntryName(const unsigned char* image, int list, int row);

// What a video of a run of this issue says about itself: the issue's title (the text edition's),
// its group (the setup screen's title bar), its year (the first on the information page); with a
// tour, a chapter and the words of each of its screens.
VideoDetails videoDetails(const Tour* tour, const unsigned char* image, uint32_t imageBytes);
