// The text edition: the whole issue as one document in reading order (the information page, the
// editorial, each section's list and its entries under their own titles, the credits and
// greetings), with the pages' line art turned into structure a screen reader can read: headings,
// paragraphs, lists, tables and rules instead of box drawing and block graphics. It is read from
// a load image (magazine/load_image.h), so it describes exactly the issue a program carries, whichever
// way that image was built.
//
// The same reading serves one screen at a time (screenText): what a screen of the magazine shows,
// for a page's live region or a video's subtitles, is exactly what the edition says of its pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/edition/edition_document.h"

// The structure of one page: `lines` are UTF-8 lines of at most `width` characters, as the page
// shows them. Headings found on the page get `headingLevel`; tables get `caption`. (A text-mode
// screen as shown, its 25 rows of 80 cells, reads the same way with a width of 80.)
void analysePage(const std::vector<std::string>& lines, int width, int headingLevel, const std::string& caption,
                 EditionDocument& out);

// The whole issue from a load image of image::kImageBytes bytes; false with a message when the
// image is too short.
bool buildTextEdition(const unsigned char* image, uint32_t imageBytes, EditionDocument& out, std::string& error);

// The document as CommonMark (with pipe tables) and as one HTML5 page without scripts. The page
// opens with a list of the sections and entries linked to their headings; with `magazinePage`
// ("../index.html") each heading that has an address also links to that place in the magazine.
std::string editionMarkdown(const EditionDocument& document);
std::string editionHtml(const EditionDocument& document);
std::string editionHtml(const EditionDocument& document, const std::string& magazinePage);

// The name, from its information page ("QUOVEL #1 - the charts ..." names "Quovel #1");
// "Quovel #1" when the page names none. Empty when the image is too short.
std::string editionTitle(const unsigned char* image, uint32_t imageBytes);

// The sections of the main menu and their entries, as the menus name them, with how many screens
// each text has (a screen: two column pages side by side, or one full page; one more than its
// page turns).
struct EditionEntry {
  std::string name;  // "Top 60 Demos"
  int screens = 1;
};
struct EditionSection {
  std::string name;     // "Charts"
  std::string address;  // "charts", as the web page's addresses name it
  bool isList = false;
  int screens = 1;      // a single text's screens (Editorial, Credits and greetings)
  std::vector<EditionEntry> entries;  // a list's entries, in the list's order
};
std::vector<EditionSection> editionContents(const unsigned char* image, uint32_t imageBytes);

// A screen of the magazine, as the reader reaches it.
struct EditionScreen {
  enum class Kind { Setup, Information, Opening, Menu, List, Text } kind = Kind::Menu;
  int section = 0;  // main-menu item: 0 Editorial, 1 Charts, 2 Advertisements, 3 Messages, 4 Credits
  int entry = 0;    // List and Text: the row in the section's list, from 0 (a single text: 0)
  int turn = 0;     // Text: page turns from the text's first screen, from 0
};

// The words of one screen: where it stands, as the menus name it ({"Charts", "Top 60 Demos",
// "page 2"}; a text of one screen has no page name), and what it shows, read as the text edition
// reads the same pages (a list screen: its page with the entries' names as a list; the main
// menu: the sections; the setup screen and its information page: their rows; the opening
// picture: nothing). False with a message when the image is too short or there is no such screen.
struct ScreenText {
  std::vector<std::string> names;
  EditionDocument document;
};
bool screenText(const unsigned char* image, uint32_t imageBytes, const EditionScreen& screen, ScreenText& out,
                std::string& error);

// The names joined as a chapter's title: "Charts › Top 60 Demos › page 2".
std::string screenName(const ScreenText& screen);

// A document as plain text, one line a heading, a paragraph's line, a list item ("- " before it)
// or a table row (its cells joined by ", ", the header first); no markup. For live regions and
// subtitles.
std::string editionPlainText(const EditionDocument& document);
