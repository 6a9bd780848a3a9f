/*
 * Writes a complete example issue as a folder of editable sources. writeStarterIssue prepares the
 * folder, has the art of the built-in issue written into it, then adds the texts, list pages,
 * charts, tune and README. The helpers before it only build strings, and writeText puts each one
 * on disk. The first failure returns false with its message, and nothing here removes what was
 * written before it. The parts refer to each other by number and name: patterns to instruments,
 * the song to pattern files, the README to page counts and list lines. starterHint builds the
 * closing message with a command to paste into a shell.
 */
#include "host/app/starter_issue.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "content/text/text_places.h"
#include "magazine/load_image.h"
#include "host/app/content_dump.h"
#include "host/files/files.h"

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Creates missing parent folders first, so callers need not make texts/ or tune/patterns/
// themselves; folders that exist already are no error. The error_code form reports a failure in ec
// instead of throwing. The path must have a folder part, as path() in writeStarterIssue gives it.
bool writeText(const std::string& path, const std::string& text, std::string& error) {
  std::error_code ec;
  const std::string folder = fs::path(path).parent_path().string();
  fs::create_directories(folder, ec);
  if (ec) return error = "cannot create the folder " + folder + " (" + ec.message() + ")", false;
  return files::writeWhole(path, text, error);
}

// Pages joined with the page-break lines.
std::string pagesText(const std::vector<Lines>& pages) {
  std::string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    // The break goes between pages and not after the last: three pages have two breaks. By the
    // README's rule a break at the end would start one more page, and the number of pages has to
    // be exact.
    if (p > 0) out += "<<page>>\n";
    for (const std::string& line : pages[p]) out += line + "\n";
  }
  return out;
}

// Counts bytes, so it suits plain ASCII titles. "Esc goes back to the menu" is 25 characters,
// which in 68 leaves (68 - 25) / 2 = 21 spaces before it; none are added after. Text as wide as
// the page or wider comes back as it is.
std::string centred(const std::string& s, int width) {
  int pad = (width - static_cast<int>(s.size())) / 2;
  return std::string(pad > 0 ? static_cast<size_t>(pad) : 0, ' ') + s;
}

// A text of `pages` pages for one place: what the place is on the first page, a line on the others.
std::string exampleText(const std::string& title, const Lines& first, TextLayout layout, int pages) {
  const int width = lineChars(layout);
  const std::string rule(static_cast<size_t>(width), '=');
  std::vector<Lines> all;
  Lines one = {rule, " " + title, rule};
  one.insert(one.end(), first.begin(), first.end());
  all.push_back(one);
  // Starts at 2 because the first page is made already: a place of 4 pages gets this filler three
  // times, one of 1 page not at all.
  for (int p = 2; p <= pages; ++p)
    all.push_back({title, "page " + std::to_string(p) + " of " + std::to_string(pages), "",
                   layout == TextLayout::Column ? "Column pages stand two side" : "A full page is 20 lines of up to 68 characters.",
                   layout == TextLayout::Column ? "by side: each should read well" : "Left and Right turn the pages.",
                   layout == TextLayout::Column ? "on its own. Left and Right turn." : ""});
  return pagesText(all);
}

// Read across, left string then right: each string is one line of the page, 9 in all. No line may
// pass 33 characters, counted as letters and not as UTF-8 bytes. The one that begins with <<page>>
// is no page break, as a break line holds nothing else.
const Lines kColumnHelp = {
    "Write your text here: up to 20",  "lines a page, up to 33 letters",
    "a line. A line that reads",       "<<page>> starts the next page.",
    "",                                "Every character must be in code",
    "page 437: letters, accents like", "é ü ñ, box lines ─│┌┐ and",
    "blocks █▓▒░ are fine.",
};
const Lines kFullHelp = {
    "Write your text here: up to 20 lines a page, 68 characters a line.",
    "A line that reads <<page>> starts the next page; this place has a",
    "fixed number of pages (see README.txt). Characters: code page 437.",
};

// A list page: a title, the entries' names one a line from firstLine, in columns 21-47.
std::string listPage(const std::string& title, int firstLine, const Lines& names) {
  Lines lines(static_cast<size_t>(firstLine), "");
  lines[0] = centred(title, 68);
  if (firstLine > 2) lines[1] = centred("choose with Up and Down, read with Enter", 68);
  // 21 spaces fill columns 0 to 20 and keep 16-19 blank for the marker. A name may have up to 27
  // characters, columns 21 to 47, before it reaches the marker's right part at 48.
  for (const std::string& name : names) lines.push_back(std::string(21, ' ') + name);
  lines.push_back("");
  lines.push_back(centred("Esc goes back to the menu", 68));
  return pagesText({lines});
}

// The marks in << >> are replaced when the page is made, and the line length counts after that:
// the line with <<voters>> and <<countries>> is 78 characters here, but 57 with the 4 voters and 4
// countries of kVotes, under the limit of 68. The 9 lines around <<points>> leave 11 of the 20 for
// the table.
const char kRules[] =
    "             THE CHARTS: RULES AND HOW TO VOTE\n"
    "<<voters>> voters from <<countries>> countries sent their lists. Each names up\n"
    "to five demos and up to three of everything else, best first; every\n"
    "place in a list earns the points below.\n"
    "<<points>>\n"
    "Ties: more first places win, then more voters, then the alphabet.\n"
    "NEW = not in the last count, +3 = up three places, == = held.\n"
    "\n"
    "Vote for the next issue: your handle, group and country, then a list\n"
    "per chart. This page is charts/rules.txt in the issue's folder.\n";

// Four ballots that between them give each of the twelve charts at least one pick. "Lonely Swapper
// / FI" shows the form without a group. Starter Demo is first on two ballots and second on one,
// Second Demo first on one and second on one, so Starter Demo leads the count.
const char kVotes[] =
    "# The votes, one ballot per voter (see README.txt):\n"
    "#   voter: Handle / Group / CC       (or \"voter: Handle / CC\" for a voter in no group)\n"
    "#   demo: Name / Group; Name / Group  the picks for one chart, best first\n"
    "# Charts and the most picks each takes: demo 5, intro 3, group 3, coder 3, musician 3,\n"
    "# graphician 3, swapper 3, diskmag 3, board 3, party 3, musicdisk 3, newcomer 3.\n"
    "# demo, intro, diskmag, musicdisk: \"Name / Group\"; coder, musician, graphician,\n"
    "# swapper: \"Handle / Group\" or \"Handle\"; group, board, party, newcomer: a name alone.\n"
    "\n"
    "voter: Example / First Group / NO\n"
    "  demo: Starter Demo / First Group; Second Demo / Other Crew\n"
    "  group: First Group; Other Crew\n"
    "  coder: Someone / First Group\n"
    "  musician: Tracker / Other Crew\n"
    "\n"
    "voter: Reader / Other Crew / SE\n"
    "  demo: Second Demo / Other Crew; Starter Demo / First Group\n"
    "  intro: Tiny Intro / Other Crew\n"
    "  diskmag: Your Mag / First Group\n"
    "  board: The Cellar BBS\n"
    "\n"
    "voter: Lonely Swapper / FI\n"
    "  swapper: Stamps / First Group\n"
    "  party: The Party\n"
    "  newcomer: Fresh Crew\n"
    "\n"
    "voter: Pixel / Fresh Crew / DE\n"
    "  graphician: Pixel / Fresh Crew\n"
    "  musicdisk: Sixteen Tracks / Other Crew\n"
    "  demo: Starter Demo / First Group\n";

// Only the demo chart has a last count, in the opposite order to the result of kVotes: Starter
// Demo moves from 2 to 1, which is +1, and Second Demo drops to 2, which is -1. Picks in the other
// charts are NEW.
const char kPrevious[] =
    "# The last count, which the movement marks (NEW, +n, -n, ==) compare with:\n"
    "#   last count: <its name, shown under every chart>\n"
    "#   [chart]             a chart (the keys of votes.txt)\n"
    "#   <place>. <pick>     its places, written as in votes.txt\n"
    "\n"
    "last count: Issue #0\n"
    "\n"
    "[demo]\n"
    " 1. Second Demo / Other Crew\n"
    " 2. Starter Demo / First Group\n";

// The names in the order line must match the pattern files writeStarterIssue writes, verse and
// chorus, and the four channels match the four cells pattern() puts in each row. At speed 6 and
// tempo 125 a tick lasts 2.5 / 125 = 0.02 seconds and a row 0.12, so a pattern of 64 rows plays
// 7.68 seconds and the four in the order about 31.
const char kSong[] =
    "# The tune: its settings and order list. The patterns are patterns/NAME.txt, the\n"
    "# instruments instruments.txt (see README.txt). An S3M module in the folder plays\n"
    "# instead when this tune/ folder is removed.\n"
    "\n"
    "title    \"My first issue\"\n"
    "speed    6\n"
    "tempo    125\n"
    "\n"
    "channel  1 left  \"kick and snare\"\n"
    "channel  2 right \"hats\"\n"
    "channel  3 left  \"bass\"\n"
    "channel  4 right \"lead\"\n"
    "\n"
    "order    verse verse chorus chorus\n";

// pattern() writes these numbers into its cells: 01 kick, 02 snare, 03 hat, 04 bass, 05 lead.
// Renumbering or removing an instrument here means changing the cells there as well.
const char kInstruments[] =
    "# The instruments, synthesized from these lines by the build (nothing is recorded).\n"
    "\n"
    "instrument 1 \"Kick\"\n"
    "  volume   50\n"
    "  rate     16726\n"
    "  length   0.40\n"
    "  tone     sine pitch 150 to 46 over 0.07 decay 0.5 level 1.0\n"
    "  peak     0.70\n"
    "\n"
    "instrument 2 \"Snare\"\n"
    "  volume   42\n"
    "  rate     16726\n"
    "  length   0.30\n"
    "  tone     sine pitch 230 to 180 over 0.03 decay 0.12 level 0.5\n"
    "  noise    level 0.9 decay 0.22 highpass 900 lowpass 9000\n"
    "  peak     0.60\n"
    "\n"
    "instrument 3 \"Hat\"\n"
    "  volume   28\n"
    "  rate     33452\n"
    "  length   0.08\n"
    "  noise    level 1.0 decay 0.05 highpass 7000\n"
    "  peak     0.50\n"
    "\n"
    "instrument 4 \"Bass\"\n"
    "  volume   46\n"
    "  rate     8363\n"
    "  peak     0.60\n"
    "  cycle    32\n"
    "  osc      saw harmonics 12 level 1.0\n"
    "  envelope attack 0.005 decay 0.3 sustain 0.7\n"
    "  loop     64\n"
    "\n"
    "instrument 5 \"Lead\"\n"
    "  volume   36\n"
    "  rate     8363\n"
    "  peak     0.50\n"
    "  cycle    32\n"
    "  osc      square harmonics 9 level 0.8\n"
    "  osc      sine level 0.4 detune 1\n"
    "  envelope attack 0.01 decay 0.4 sustain 0.6\n"
    "  loop     64\n";

// A pattern of 64 rows: drums every pattern, the bass and the lead from per-beat notes.
std::string pattern(const std::string& comment, const char* const bass[4], const char* const lead[16]) {
  // bass holds one note for each 16 rows and lead one for each 4, so 4 and 16 entries. The sizes
  // in the parameter list are not enforced by the language, and a shorter array would be read past
  // its end.
  std::string out = "# " + comment + "\n#  | kick, snare   | hats          | bass          | lead          |\n";
  const std::string none = "... .. .. ...";
  for (int row = 0; row < 64; ++row) {
    // Kick on rows 0 and 10 of each 16, snare on 4 and 12; the two never fall together, so testing
    // the kick first hides no snare.
    std::string drum = row % 16 == 0 || row % 16 == 10 ? "C-4 01 .. ..." : row % 8 == 4 ? "C-4 02 .. ..." : none;
    std::string hat = row % 2 == 0 ? "C-4 03 .. ..." : none;
    // The note is struck again on each fourth row and changes each 16: rows 16, 20, 24 and 28 play
    // bass[1].
    std::string b = row % 4 == 0 ? std::string(bass[(row / 16) % 4]) + " 04 .. ..." : none;
    // An entry that begins with "." is a rest and gives the empty cell. Row 8 reads lead[2], and
    // row 60, the last that reads one, lead[15].
    std::string l = row % 4 == 0 && lead[row / 4][0] != '.' ? std::string(lead[row / 4]) + " 05 .. ..." : none;
    char number[4];
    std::snprintf(number, sizeof number, "%02d", row);
    out += std::string(number) + " | " + drum + " | " + hat + " | " + b + " | " + l + " |\n";
  }
  return out;
}

// One raw string, so a closing parenthesis followed by a double quote would end it early. Its page
// counts are typed by hand, while exampleText is given those of kTexts, so a changed place must be
// changed here too. The pattern limit can be worked out: 34 patterns of 8 channels take 34 x 8 x
// 320 = 87,040 bytes, with 65,536 for staging 152,576, within 155,088; a 35th gives 155,136, too
// much.
std::string readme() {
  return R"(A STARTER ISSUE
===============

This folder is a whole issue of the magazine, ready to change. See it with

    quovel --issue THIS_FOLDER            (in a window)
    quovel --issue THIS_FOLDER --watch    (in a window; every saved change shows at once,
                                           on the page you are reading)

A source that is off stops the run before the window opens, with every fault named by
file and line, what is wrong and what is allowed. With --watch, the fault is shown in the
terminal and the last good issue stays on screen until it is mended.

Text files are UTF-8. Every character must exist in code page 437, the PC's character set:
letters, digits, ASCII punctuation, accented letters (é ü ñ ...), box drawing (─│┌┐└┘ ═║╔╗╚╝
...), blocks (█ ▄ ▀ ▌ ▐ ░ ▒ ▓) and the code page's symbols (☺ ♥ ♪ ► ° ± ½ ...). Curly quotes,
long dashes, the euro sign and emoji are not: use ' " - instead. No tabs.

THE TEXTS (texts/)
------------------
A page is up to 20 lines. A line that reads exactly <<page>> ends a page and starts the
next. Column pages hold lines of up to 33 characters and are shown two side by side, so
each must read well on its own; full pages hold lines of up to 68 characters. Every text
must have exactly the number of pages below (short pages are fine: they are padded).

    texts/editorial.txt                      column pages   4
    texts/credits.txt                        column pages  12
    texts/adverts/entry0.txt .. entry2.txt   column pages  14 each
    texts/adverts/entry3.txt                 column pages   5
    texts/adverts/entry4.txt .. entry7.txt   full pages     7 each
    texts/messages/entry0.txt .. entry3.txt  column pages  14 each
    texts/messages/entry4.txt                column pages  12
    texts/lists/charts.txt                   full page      1  (entries on lines 3-16)
    texts/lists/adverts.txt                  full page      1  (entries on lines 6-13)
    texts/lists/messages.txt                 full page      1  (entries on lines 8-12)

Lines are counted from 0 on the list pages: the entries' names stand one a line in list
order, within columns 21-47; the list marker covers columns 16-19 and 48-52 of those lines,
which must stay blank. The other lines are free for a title and help.

THE CHARTS (charts/)
--------------------
The Charts are counted from the votes, not typed:
    charts/votes.txt     one ballot per voter, "voter: Handle / Group / CC" and then a line
                         per chart, "demo: Name / Group; Name / Group", best first
    charts/previous.txt  the places of the last count, for the NEW / +n / -n / == marks
    charts/rules.txt     the rules page as shown (up to 20 lines of 68 characters, with the
                         points table where <<points>> stands); <<voters>> and <<countries>>
                         become the counts
Each file explains its format at its top. The charts hold the top 60 demos and the top 15
of everything else, and the voters' list holds up to 144 voters.

THE PICTURES (pictures/, labels/)
---------------------------------
PNG files, indexed (with a palette) or true colour, as any paint program saves them. Each
picture may use only its own colours of magazine_palette.txt; the PNGs here come with that
palette set up, so painting with their palette's colours is always right. A true-colour
file is fine when every pixel is exactly one of those colours. A pixel of another colour
is named with its position and the colours the picture may use.

    pictures/header.png       640 x 130   colours 0-9    the logo above every page; stays lit
                                                         while the pages fade
    pictures/background.png   320 x 340   colours 10-14  under the text; full pages show it
                                                         twice side by side
    pictures/opening.png      320 x 99    its own palette of up to 256 colours, shown at the
                                          start on a screen filled with copies of its top row
    labels/editorial.png      184 x 24    labels of the main menu: colour 0 the outline,
    labels/charts.png         136 x 24    15 the face, 2 (shown magenta, or transparent)
    labels/advertisements.png 320 x 24    see-through
    labels/messages.png       192 x 24
    labels/credits.png        312 x 24

THE REST
--------
    magazine_palette.txt  the 16 colours, "colour R G B" with values 0-63: 0-9 the header,
                          10-14 the background, 15 the ink of the text
    font/page_font.txt    the 256 glyphs of 8 x 16, "#" ink and "." paper (see its top)
    list_marker.txt       the marker beside the chosen list line, 15 rows of 32 characters
    setup/setup_rows.txt  the text-mode setup screen's 24 rows, "NN|text"; every text at its
                          own column (see the comments in it)
    setup/info_page.txt   the setup screen's information page: up to 15 rows of 80 characters

After a change of magazine_palette.txt the pictures keep their old palettes (a paint program
shows the old colours; the screen shows the new ones, by index). To bring them along:
    quovel --issue THIS_FOLDER --dump-content NEW_FOLDER
writes every picture with the new palette; copy NEW_FOLDER/pictures/ and NEW_FOLDER/labels/
over these.

THE TUNE (tune/)
----------------
    tune/song.txt         title "..." (27 characters), speed 1-32 (ticks a row), tempo 33-255,
                          channel N left|right "name" (1-16 in order, at most 8 a side), and
                          order NAME NAME ... (the patterns in playing order; several lines join)
    tune/instruments.txt  instrument N "name", numbered 1, 2, 3 ... (at most 99), each with
                          volume 0-64, rate (Hz at which C-4 plays), peak; a tonal one has
                          cycle, osc lines, envelope and loop or length; percussion has length
                          and tone and noise lines (see the examples here)
    tune/patterns/NAME.txt  64 rows, one line a row: the row number 00-63, then a cell per
                          channel after "|": note (A-0 .. B-7 as C-4, C#4; ^^^ key off; ... none),
                          instrument 01-99 or .., volume 00-64 or .., command or ...
Commands (a letter, two hex digits): Axx speed, Bxx jump to order, Cxy break to row (decimal),
Dxy volume slide, Exx / Fxx pitch down / up, Gxx portamento, Hxy vibrato, Jxy arpeggio, Kxy
vibrato + slide, Lxy portamento + slide, Oxx sample offset, Q0y retrigger, S8x pan, SAx,
SCx note cut, SDx note delay, Txx tempo (21-FF), Uxy fine vibrato.

Or remove tune/ and put one S3M module into this folder. The player takes modules of up to 16
channels and 99 instruments, 8-bit mono samples of up to 65,534 bytes (1 MB in all), and its
patterns must fit 155,088 bytes of conventional memory with a 64 KB staging block (320 bytes a
channel a pattern): 34 patterns of 8 channels, 17 of 16. The build reads the module as the
player does and says what will not play and why.

The whole format, every file and every command with its values, is in docs/issue-format.md
with the program (in its sources, or installed with its documentation).

A missing text only warns and shows stand-in pages, so the issue always runs while it is
being written. A file the issue does not use is named as a warning.
)";
}
}  // namespace

bool writeStarterIssue(const std::string& dirGiven, std::string& error) {
  // A trailing slash would double in the joined paths, so "mag//" becomes "mag". The root "/"
  // stays, as the last character is not removed.
  std::string dir = dirGiven;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Goes before any write, so a folder that is refused gets none of these files.
  if (!files::prepareFolder(dir, true, "--new-issue", error)) return false;
  auto path = [&](const std::string& name) { return dir + "/" + name; };

  // The pictures, labels, font, marker, palette and setup screen of the built-in issue.
  if (!writeArtSources(kLoadImage, kLoadImageSize, dir, error)) return false;

  using namespace text_places;
  struct Place {
    const char* source;
    const char* title;
  };
  const Place titles[] = {
      {"adverts/entry0.txt", "ADVERTS 1: SWAPPERS"},   {"adverts/entry1.txt", "ADVERTS 2: GROUPS"},
      {"adverts/entry2.txt", "ADVERTS 3: BOARDS"},     {"adverts/entry3.txt", "ADVERTS 4: QUICK NOTES"},
      {"adverts/entry4.txt", "ADVERTS 5: A PARTY"},    {"adverts/entry5.txt", "ADVERTS 6: BOARD ADVERTS"},
      {"adverts/entry6.txt", "ADVERTS 7: RELEASES"},   {"adverts/entry7.txt", "ADVERTS 8: STRANGE OFFERS"},
      {"messages/entry0.txt", "MESSAGES 1"},           {"messages/entry1.txt", "MESSAGES 2"},
      {"messages/entry2.txt", "MESSAGES 3"},           {"messages/entry3.txt", "MESSAGES 4"},
      {"messages/entry4.txt", "MESSAGES 5"},           {"credits.txt", "CREDITS AND GREETINGS"},
      {"editorial.txt", "EDITORIAL"},
  };
  // Layout and page count come from kTexts, so each example has the length its place asks for. A
  // source missing there is an error, not a skipped file. A new place in kTexts gets an example
  // only when it is added to titles as well.
  for (const Place& p : titles) {
    const TextPlace* place = nullptr;
    for (const TextPlace& t : kTexts)
      if (std::string(t.source) == p.source) place = &t;
    if (!place) return error = std::string("no place for ") + p.source, false;
    const Lines& help = place->layout == TextLayout::Column ? kColumnHelp : kFullHelp;
    if (!writeText(path(std::string("texts/") + p.source), exampleText(p.title, help, place->layout, place->pages), error))
      return false;
  }
  const Lines chartNames = {"Rules & How to Vote", "Top 60 Demos",    "Top 15 Intros",      "Top 15 Groups",
                            "Top 15 Coders",       "Top 15 Musicians", "Top 15 Graphicians", "Top 15 Swappers",
                            "Top 15 Diskmags",     "Top 15 Boards",    "Top 15 Parties",     "Top 15 Music Disks",
                            "Top 15 Newcomers",    "The Voters"};
  const Lines advertNames = {"Swappers",    "Groups",        "Boards",   "Quick Notes",
                             "A Party",     "Board Adverts", "Releases", "Strange Offers"};
  const Lines messageNames = {"Messages 1", "Messages 2", "Messages 3", "Messages 4", "Messages 5"};
  // The || chain stops at the first file that fails, so error keeps that file's message.
  if (!writeText(path("texts/lists/charts.txt"), listPage("T H E   C H A R T S", 3, chartNames), error) ||
      !writeText(path("texts/lists/adverts.txt"), listPage("A D V E R T I S E M E N T S", 6, advertNames), error) ||
      !writeText(path("texts/lists/messages.txt"), listPage("M E S S A G E S", 8, messageNames), error))
    return false;

  if (!writeText(path("charts/rules.txt"), kRules, error) || !writeText(path("charts/votes.txt"), kVotes, error) ||
      !writeText(path("charts/previous.txt"), kPrevious, error))
    return false;

  // One note for each quarter of the pattern: A-2 on rows 0-15, F-2 on 16-31, C-3 on 32-47, G-2 on
  // 48-63.
  const char* const verseBass[4] = {"A-2", "F-2", "C-3", "G-2"};
  const char* const verseLead[16] = {"A-4", "...", "C-5", "...", "A-4", "...", "...", "...",
                                     "G-4", "...", "E-4", "...", "G-4", "...", "...", "..."};
  const char* const chorusBass[4] = {"F-2", "G-2", "A-2", "A-2"};
  const char* const chorusLead[16] = {"C-5", "...", "A-4", "...", "D-5", "...", "B-4", "...",
                                      "E-5", "...", "C-5", "...", "A-4", "...", "...", "..."};
  if (!writeText(path("tune/song.txt"), kSong, error) || !writeText(path("tune/instruments.txt"), kInstruments, error) ||
      !writeText(path("tune/patterns/verse.txt"), pattern("verse: the bass walks Am F C G under a short tune", verseBass, verseLead),
                 error) ||
      !writeText(path("tune/patterns/chorus.txt"), pattern("chorus: F G Am, the lead higher", chorusBass, chorusLead), error))
    return false;
  // Written last, so when this succeeds the files before it have been written too.
  return writeText(path("README.txt"), readme(), error);
}

namespace {
// A word as a shell takes it: quoted when it holds anything but letters, digits and "/._-+".
std::string shellWord(const std::string& w) {
  // An empty word is not plain, since unquoted it would vanish from the command; it becomes ''.
  // The unsigned char keeps std::isalnum defined for bytes above 127.
  bool plain = !w.empty();
  for (unsigned char c : w) plain &= std::isalnum(c) || std::strchr("/._-+=:,", c) != nullptr;
  if (plain) return w;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'. All else between the quotes is literal to the shell,
  // so for "my mag" the outer pair is enough.
  for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

// Test: IssueFolder.AStarterWrittenByTheProgramRunsInIt
std::string starterHint(const std::string& program, const std::string& dir) {
  // Only the words of the command are quoted; the sentence before it shows the folder as given. An
  // empty program name becomes quovel.
  const std::string p = shellWord(program.empty() ? "quovel" : program), d = shellWord(dir);
  return "A starter issue is in " + dir + ": read " + dir + "/README.txt, then run: " + p + " --issue " + d + " --watch\n";
}
