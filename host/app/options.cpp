/*
 * Turns the command line into an Options and refuses combinations that cannot work. One table of
 * rows drives both the parser and the help text, so an option's name, value kind, range and effect
 * stand in one place. parseOptionList reads the arguments left to right, lets each row's apply
 * function store its value at once, and checks how the options go together only after the last
 * argument. checkFiles comes after that, on accepted options, and compares files by identity where
 * the parser compares names. Both stop at the first refusal, with a message in error.
 */
#include "host/app/options.h"
#include "host/capture/shot.h"

#include <algorithm>
#include <array>

#include "host/app/file_read.h"
#include "host/app/tour.h"
#include "content/diagnostics.h"
#include "host/files/files.h"
#include "machine/dos.h"
#include "magazine/control/startup.h"

#ifndef QUOVEL_VERSION
// Has to be a string literal, because versionText joins it to "quovel " at compile time; a build
// that defines its own must keep the quotes.
#define QUOVEL_VERSION "1.0"
#endif

namespace {
// Flag refuses a value after "="; Text and Number need one, from "=" or from the next argument;
// only Number is also checked against the row's range.
enum class Kind { Flag, Text, Number, OptionalText };  // OptionalText: a value only when one follows
// Window and Headless are enforced in parseOptionList and noted in the help; Alone is not tested
// there, since a row's job does that work.
enum class Where { Either, Window, Headless, Alone };  // Alone: does its work instead of a run

// What a row's apply function gets. For a flag, or an optional value left out, text is empty; for
// Text and Number the parser refuses an empty value before apply runs.
struct Value {
  std::string text;  // as given (never empty)
  uint64_t number = 0;  // for Kind::Number, within the row's range
};

struct OptionRow {
  const char* name;
  Kind kind;
  const char* what;  // the value's name in the help ("N", "FILE"); empty for a flag
  // Both ends are allowed; the zeros in rows of another kind are not read.
  uint64_t min, max;  // Kind::Number
  Where where;
  const char* group;  // the heading the help lists it under
  const char* help;   // lines separated by '\n'
  // Stores the value in Options. False refuses the whole command line, with the reason in error,
  // so a function that cannot fail must still return true.
  bool (*apply)(Options&, const Value&, std::string& error);
  // How it goes with the others, checked for every row alike once the line is read.
  unsigned rules = 0;
  // Jobs are compared by this text, not by row: --export-text and --export-html both say "text
  // edition" and may be given together, while "web site" beside them is refused. --help and
  // --version have no job, so they are not held against the others.
  const char* job = nullptr;    // Alone: the work it does instead of a run (two jobs cannot act together)
  const char* needs = nullptr;  // the option (or options, " or ") it modifies: refused without one of them
};
// Bits of OptionRow::rules, joined with |, so a new rule takes the next free bit, 4.
constexpr unsigned kOnce = 1;    // takes one value: a repeat is refused, not the last one kept
constexpr unsigned kOutput = 2;  // a file the run writes: refused with an option that does its work instead of a run

// Digits only: no sign, no spaces, no wrap past 2^64.
bool digits(const std::string& s, uint64_t& v) {
  // At most nineteen digits keeps the sum below 2^64: 9,999,999,999,999,999,999 is under
  // 18,446,744,073,709,551,615, while twenty digits could wrap. Leading zeros pass, so "007" is 7.
  // On refusal v keeps its old value.
  if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  return true;
}

// Seconds as digits with at most one point ("6", "2.5"), from 0 to the limit.
bool seconds(const std::string& s, double limit, double& v) {
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789.") != std::string::npos) return false;
  // After this test at least one digit is left, so std::stod finds a number and does not throw;
  // ".5" and "5." pass, "1.2.3" and "." do not.
  if (std::count(s.begin(), s.end(), '.') > 1 || s == ".") return false;
  v = std::stod(s);
  return v >= 0 && v <= limit;
}

constexpr uint64_t kMaxFrames = 100'000'000;  // more than two weeks at 70 frames a second

// usageText tells groups apart by comparing these pointers, not their text, so the rows of a group
// share one of these constants.
const char* const kDisplay = "Display and input";
const char* const kMachine = "The machine";
const char* const kOther = "Content and information";

// The help lists the rows in this order and prints a heading where the group changes, so rows of a
// group must stand together. Fields left off the end of a row take their defaults: no rules, no
// job, no needs. In the functions, "return o.x = y, true" assigns and then returns true through
// the comma operator, and "return e = ..., false" sets the message and refuses.
const OptionRow kRows[] = {
    {"--headless", Kind::Flag, "", 0, 0, Where::Either, kDisplay,
     "run without a window or audio device, as fast as possible",
     [](Options& o, const Value&, std::string&) { return o.headless = true; }},
    {"--frames", Kind::Number, "N", 1, kMaxFrames, Where::Either, kDisplay,
     "end the run after N displayed frames",
     [](Options& o, const Value& v, std::string&) { return o.run.frames = v.number, true; }},
    {"--keys", Kind::Text, "SCRIPT", 0, 0, Where::Either, kDisplay,
     "keys to press, e.g. \"120:Enter 300:Down:press 330:Down:release\" (FRAME:KEY is a "
     "tap; :press and :release hold and let go; a held key repeats as a keyboard does)",
     [](Options& o, const Value& v, std::string& e) { return parseKeyScript(v.text, o.run.keys, e); }},
    {"--key-file", Kind::Text, "FILE", 0, 0, Where::Either, kDisplay,
     "the same, read from a file (# starts a comment)",
     [](Options& o, const Value& v, std::string& e) {
       // The name is kept before the file is read, for checkFiles to protect it as an input. The
       // keys go into the same o.run.keys that --keys fills.
       std::string text;
       o.keyFiles.push_back(v.text);
       if (!readTextLimited(v.text, kMaxKeyFileBytes, text, e)) return e = "the key file: " + e, false;
       return parseKeyScript(text, o.run.keys, e);
     }},
    {"--shot", Kind::Text, "FRAME:FILE.png", 0, 0, Where::Either, kDisplay,
     "write frame FRAME as a PNG (in text mode its cells too, as UTF-8 text in "
     "FILE.png.cells.txt)",
     [](Options& o, const Value& v, std::string& e) {
       size_t c = v.text.find(':');
       uint64_t frame = 0;
       // The order matters: npos is ruled out before substr cuts at c, and c + 1 >= size catches
       // "300:", which names no file. Only the first colon separates, so "300:C:/a.png" is frame
       // 300 and "C:/a.png".
       if (c == std::string::npos || !digits(v.text.substr(0, c), frame) || frame >= kMaxFrames || c + 1 >= v.text.size())
         return e = "--shot needs FRAME:FILE.png with FRAME a number below " + std::to_string(kMaxFrames) +
                    ", not \"" + v.text + "\"",
                false;
       o.run.shots.emplace(frame, v.text.substr(c + 1));
       return true;
     }, kOutput, nullptr, nullptr},
    {"--wav", Kind::Text, "FILE", 0, 0, Where::Either, kDisplay,
     "write the sound card's output to a WAV file",
     [](Options& o, const Value& v, std::string&) { return o.run.wavPath = v.text, true; }, kOnce | kOutput, nullptr, nullptr},
    {"--video", Kind::Text, "FILE", 0, 0, Where::Headless, kDisplay,
     "write the run as a video with its sound: FILE.mkv lossless (H.264 RGB and FLAC), FILE.mp4 "
     "for sharing (H.264 4:4:4 and AAC); with --tour, a chapter and the page text for each screen",
     [](Options& o, const Value& v, std::string&) { return o.videoPath = v.text, true; }, kOnce | kOutput, nullptr, nullptr},
    {"--video-scale", Kind::Number, "N", 1, 4, Where::Headless, kDisplay,
     "the video's picture is 640N x 480N, every mode at 4:3, pixels repeated (default 2)",
     [](Options& o, const Value& v, std::string&) { return o.videoScale = static_cast<int>(v.number), true; }, kOnce, nullptr, "--video"},
    {"--tour", Kind::Flag, "", 0, 0, Where::Either, kDisplay,
     "read the whole issue: setup screen, opening picture, every screen of every entry, and out "
     "through the exit fade (with --video: the complete longplay)",
     [](Options& o, const Value&, std::string&) { return o.tour = true; }},
    {"--tour-seconds", Kind::Text, "S", 0, 0, Where::Either, kDisplay,
     "how long the tour stays on each screen (default 6, up to 600; with --tour)",
     [](Options& o, const Value& v, std::string& e) {
       // The limit comes from kTourMaxPageSeconds, but the 600 in the message and the help is
       // typed, so they change together. Zero is allowed.
       if (!seconds(v.text, kTourMaxPageSeconds, o.tourSeconds))
         return e = "--tour-seconds needs seconds from 0 to 600, not \"" + v.text + "\"", false;
       return true;
     }},
    {"--print-keys", Kind::Flag, "", 0, 0, Where::Alone, kDisplay,
     "with --tour: print its key script (for --key-file) instead of running it",
     [](Options& o, const Value&, std::string&) { return o.printKeys = true; }, 0, "print-keys", nullptr},
    {"--autoread", Kind::OptionalText, "[S]", 0, 0, Where::Window, kDisplay,
     "the tour in real time, over and over, S seconds a screen (default 6); a key the magazine "
     "reads hands it back to the reader",
     [](Options& o, const Value& v, std::string& e) {
       // An empty text means no value was given, and tourSeconds then keeps what it has, 6 unless
       // an earlier option set it. The parser refuses "--autoread=" before it gets here.
       o.autoread = true;
       if (!v.text.empty() && !seconds(v.text, kTourMaxPageSeconds, o.tourSeconds))
         return e = "--autoread takes seconds from 0 to 600, not \"" + v.text + "\"", false;
       return true;
     }},
    {"--shot-dir", Kind::Text, "DIR", 0, 0, Where::Window, kDisplay,
     "the folder the screenshot key (F12) writes into (default: the current folder)",
     [](Options& o, const Value& v, std::string&) { return o.shotDir = v.text, true; }, kOnce | kOutput, nullptr, nullptr},
    {"--fullscreen", Kind::Flag, "", 0, 0, Where::Window, kDisplay,
     "start full screen (Alt+Enter switches)",
     [](Options& o, const Value&, std::string&) { return o.fullscreen = true; }},
    {"--scale", Kind::Number, "N", 1, 8, Where::Window, kDisplay,
     "window size as a multiple of 640x480",
     [](Options& o, const Value& v, std::string&) { return o.scale = static_cast<int>(v.number), true; }},

    {"--env", Kind::Text, "NAME=VALUE", 0, 0, Where::Either, kMachine,
     "set a DOS environment variable (e.g. ULTRASND=240,1,1,5,7)",
     [](Options& o, const Value& v, std::string& e) {
       // The first "=" ends the name, so "A=b=c" sets A to "b=c", and "A=" gives A an empty value;
       // only a missing "=" or an empty name is refused.
       size_t eq = v.text.find('=');
       if (eq == std::string::npos || eq == 0) return e = "--env needs NAME=VALUE, not \"" + v.text + "\"", false;
       o.machine.env.push_back({v.text.substr(0, eq), v.text.substr(eq + 1)});
       return true;
     }},
    {"--clean-env", Kind::Flag, "", 0, 0, Where::Either, kMachine,
     "do not pass the host's environment variables to DOS",
     [](Options& o, const Value&, std::string&) { return o.machine.hostEnvironment = false, true; }},
    {"--no-card", Kind::Flag, "", 0, 0, Where::Either, kMachine, "remove the sound card",
     [](Options& o, const Value&, std::string&) {
       // Two statements here, because the value of this assignment is false and returning it would
       // refuse the option.
       o.machine.config.cardPresent = false;
       return true;
     }},
    {"--card-port", Kind::Text, "HEX", 0, 0, Where::Either, kMachine,
     "set the card's base port jumpers (210 to 260, default 220)",
     [](Options& o, const Value& v, std::string& e) {
       std::string h = v.text;
       // One trailing h is dropped, as in "220h". The text must then match the list exactly, so
       // std::stoul sees only known hex digits: "220" becomes 0x220, which is 544.
       if (!h.empty() && (h.back() == 'h' || h.back() == 'H')) h.pop_back();
       static const std::array<const char*, 6> kPorts = {"210", "220", "230", "240", "250", "260"};
       for (const char* p : kPorts)
         if (h == p) return o.machine.config.cardPort = static_cast<uint16_t>(std::stoul(h, nullptr, 16)), true;
       return e = "--card-port must be one of 210, 220, 230, 240, 250, 260, not \"" + v.text + "\"", false;
     }},
    {"--dir", Kind::Text, "DIR", 0, 0, Where::Either, kMachine,
     "the folder that is DOS's current directory (default: the folder that holds "
     "quovel#1.exe, the program's own or, installed, ../share/games/quovel beside it)",
     [](Options& o, const Value& v, std::string&) { return o.machine.config.dosDirectory = v.text, true; }, kOnce, nullptr, nullptr},
    {"--module", Kind::Text, "FILE.s3m", 0, 0, Where::Either, kMachine,
     "play another S3M module in place of the issue's own",
     [](Options& o, const Value& v, std::string&) { return o.modulePath = v.text, true; }, kOnce, nullptr, nullptr},
    {"--trace-rows", Kind::Text, "FILE", 0, 0, Where::Either, kMachine,
     "write every row the replay reads: time, order, pattern, row",
     [](Options& o, const Value& v, std::string&) { return o.traceRowsPath = v.text, true; }, kOnce | kOutput, nullptr, nullptr},
    {"--high-memory-kb", Kind::Number, "N", 0, 65536, Where::Either, kMachine,
     "most high memory the extender gives (default 4096)",
     [](Options& o, const Value& v, std::string&) { return o.machine.config.highMemoryLimitKb = static_cast<uint32_t>(v.number), true; }},
    {"--conventional-kb", Kind::Number, "N", kLeastConventionalKb, Dos::kMaxFreeKb, Where::Either, kMachine,
     "conventional memory DOS leaves free before the program starts (default 634, as MEM reported "
     "on a PC tuned for demos: DOS loaded high, its drivers in upper memory); less leaves the music "
     "player less for its patterns",
     [](Options& o, const Value& v, std::string&) { return o.machine.config.conventionalKb = static_cast<uint32_t>(v.number), true; }},
    {"--fail-dos-alloc", Kind::Number, "N", 1, 100000, Where::Either, kMachine,
     "make the N-th DOS memory allocation of the run fail",
     [](Options& o, const Value& v, std::string&) { return o.machine.config.failDosAllocation = static_cast<int>(v.number), true; }},

    {"--issue", Kind::Text, "DIR", 0, 0, Where::Either, kOther,
     "run the issue built from the sources in DIR (the layout of data/, see its README.md); a "
     "source that is off stops the program with every fault named",
     [](Options& o, const Value& v, std::string&) { return o.issueDir = v.text, true; }, kOnce, nullptr, nullptr},
    {"--watch", Kind::Flag, "", 0, 0, Where::Window, kOther,
     "with --issue: a change to a file in DIR builds the issue again and reopens the page "
     "being read; a source that is off is named and the last good issue stays",
     [](Options& o, const Value&, std::string&) { return o.watch = true; }},
    {"--new-issue", Kind::Text, "DIR", 0, 0, Where::Alone, kOther,
     "write a starter issue to build on into DIR (a new or empty folder), with a README",
     [](Options& o, const Value& v, std::string&) { return o.newIssueDir = v.text, true; }, kOnce, "new-issue", nullptr},
    {"--dump-content", Kind::Text, "DIR", 0, 0, Where::Alone, kOther,
     "write the issue's pictures, palettes, font and texts to DIR (a new or empty folder)",
     [](Options& o, const Value& v, std::string&) { return o.dumpContentDir = v.text, true; }, kOnce, "dump-content", nullptr},
    {"--export-text", Kind::Text, "FILE.md", 0, 0, Where::Alone, kOther,
     "write the whole issue in reading order as one Markdown document, its line art as "
     "headings, tables and lists",
     [](Options& o, const Value& v, std::string&) { return o.exportTextPath = v.text, true; }, kOnce, "text edition", nullptr},
    {"--export-html", Kind::Text, "DIR", 0, 0, Where::Alone, kOther,
     "the same as one HTML page, DIR/index.html",
     [](Options& o, const Value& v, std::string&) { return o.exportHtmlDir = v.text, true; }, kOnce, "text edition", nullptr},
    {"--export-web", Kind::Text, "DIR", 0, 0, Where::Alone, kOther,
     "write the issue as a web site into DIR (a new or empty folder): the web edition, its text "
     "edition and the maker's page, ready for any web server (see DIR/README.txt)",
     [](Options& o, const Value& v, std::string&) { return o.exportWebDir = v.text, true; }, kOnce, "web site", nullptr},
    {"--version", Kind::Flag, "", 0, 0, Where::Alone, kOther, "show the program's version",
     [](Options& o, const Value&, std::string&) { return o.version = true; }},
    {"--help", Kind::Flag, "", 0, 0, Where::Alone, kOther, "show this text",
     [](Options& o, const Value&, std::string&) { return o.help = true; }},
};

// Exact names only, no shortened ones; null when no row has the name.
const OptionRow* rowNamed(const std::string& name) {
  for (const OptionRow& r : kRows)
    if (name == r.name) return &r;
  return nullptr;
}
}  // namespace

const char* versionText() { return "quovel " QUOVEL_VERSION; }

std::string usageText() {
  std::string out =
      "Usage: quovel [options]\n"
      "Quovel #1, a disk magazine, on a virtual PC with a VGA and a wavetable sound\n"
      "card.\n"
      "An option's value follows it or comes after \"=\" (--frames 100, --frames=100).\n";
  const char* group = nullptr;
  for (const OptionRow& r : kRows) {
    if (group != r.group) {
      out += std::string("\n") + r.group + ":\n";
      group = r.group;
    }
    std::string head = std::string("  ") + r.name + (*r.what ? std::string(" ") + r.what : "");
    std::string help = r.help;
    if (r.where == Where::Window) help += " (window only)";
    if (r.where == Where::Headless) help += " (headless only)";
    // Words wrapped to 80 columns in a column from 26; "\n" in a help text starts a new line.
    std::vector<std::string> lines(1);
    std::string word;
    // Runs one step past the end and treats it as a newline, so the last word is flushed like the
    // others.
    for (size_t k = 0; k <= help.size(); ++k) {
      char c = k < help.size() ? help[k] : '\n';
      if (c != ' ' && c != '\n') {
        word.push_back(c);
        continue;
      }
      if (!word.empty()) {
        // The 1 is the space before the word. A line of 48 characters still takes a word of 5, as
        // 48 + 1 + 5 = 54, but not one of 6. A word longer than 54 gets a line to itself and
        // sticks out, as words are not split.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 80 - 26) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        word.clear();
      }
      // The added newline at the end opens no line, or each help text would close with a blank
      // one.
      if (c == '\n' && k < help.size()) lines.emplace_back();
    }
    // A head of up to 24 characters shares the first help line, which leaves at least two spaces
    // between them: "  --shot FRAME:FILE.png" has 23. A longer head stands on its own line and the
    // help starts below it.
    if (head.size() + 2 > 26) out += head + "\n";
    for (size_t k = 0; k < lines.size(); ++k) {
      std::string left = k == 0 && head.size() + 2 <= 26 ? head : "";
      left.resize(26, ' ');
      out += left + lines[k] + "\n";
    }
  }
  out += "\nWithout --headless the magazine opens a window; options marked \"window only\"\n"
         "are refused with --headless, those marked \"headless only\" without it.\n"
         "\n"
         "Keys of the window (the magazine never sees them):\n"
         "  F12 or Print Screen     save the frame shown as a PNG, quovel-NNNN.png\n"
         "  F9 or Pause             pause and resume: virtual time and sound stop\n"
         "  F10 (held)              fast forward: virtual time at 8x, the sound muted\n"
         "  F11                     mute and unmute\n"
         "  - and + (or keypad)     sound quieter and louder\n"
         "  Alt+Enter               full screen and back\n";
  return out;
}

// Works in two passes. The first reads and applies each argument; the second looks at all given
// options together, so --wav before --dump-content is refused just as after it. o is filled along
// the way, so after a false return it holds only part of the line.
bool parseOptionList(const std::vector<std::string>& args, Options& o, std::string& error) {
  // given[k] and values[k] belong together; both grow once for each option applied.
  std::vector<const OptionRow*> given;
  std::vector<std::string> values;  // as given, beside each row
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string text;
    bool inlineValue = false;
    if (name == "-h") name = "--help";
    // Splits at the first "=" only, so "--env=A=B" gives --env the value "A=B". An argument
    // without the two dashes is left whole and ends as an unknown option.
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      text = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    const OptionRow* row = rowNamed(name);
    if (!row) return error = "unknown option \"" + args[i] + "\"", false;
    Value v;
    if (row->kind == Kind::Flag) {
      if (inlineValue) return error = name + " takes no value", false;
    } else if (row->kind == Kind::OptionalText) {
      // The next argument counts as the value only when it is not empty and does not begin with
      // "-": "--autoread 10" takes the 10, "--autoread --fullscreen" leaves the next option alone.
      // ++i steps over the one taken.
      if (!inlineValue && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') text = args[++i];
      else if (inlineValue && text.empty()) return error = name + " needs a value after \"=\"", false;
      v.text = text;
    } else {
      if (!inlineValue) {
        if (i + 1 >= args.size()) return error = name + " needs a value (" + row->what + ")", false;
        // A needed value is taken whatever it begins with, which lets "-" through, as in "--wav
        // -".
        text = args[++i];
      }
      if (text.empty()) return error = name + " needs a value (" + row->what + "), not an empty one", false;
      v.text = text;
      // digits fills v.number before the range is compared, and fails first on text that is no
      // number, so the order of the tests matters.
      if (row->kind == Kind::Number &&
          (!digits(text, v.number) || v.number < row->min || v.number > row->max))
        return error = name + " needs a whole number from " + std::to_string(row->min) + " to " +
                       std::to_string(row->max) + ", not \"" + text + "\"",
               false;
    }
    if (!row->apply(o, v, error)) return false;
    given.push_back(row);
    values.push_back(v.text);
  }
  // What the rows say of each other: one value for an option that takes one, a modifier only
  // with what it modifies, one job instead of a run and no run outputs beside it.
  auto isGiven = [&](const std::string& name) {
    return std::any_of(given.begin(), given.end(), [&](const OptionRow* r) { return name == r->name; });
  };
  const OptionRow* job = nullptr;
  for (size_t k = 0; k < given.size(); ++k) {
    const OptionRow* row = given[k];
    // Rows are compared by their address in kRows. A repeat is refused even when both values are
    // the same.
    if (row->rules & kOnce)
      for (size_t j = 0; j < k; ++j)
        if (given[j] == row)
          return error = std::string(row->name) + " is given twice (\"" + shownValue(values[j]) + "\", then \"" + shownValue(values[k]) +
                         "\"): it takes one " + (*row->what ? row->what : "value"),
                 false;
    if (row->needs && !isGiven(row->needs))
      return error = std::string(row->name) + " works with " + row->needs + ", which is not given", false;
    if (row->job && job && std::string(row->job) != job->job)
      return error = std::string(job->name) + " and " + row->name + " cannot act together: each does its work instead of a run; give them one at a time",
             false;
    if (row->job && !job) job = row;
  }
  // Waits until the loop above has seen all rows, so an output named before the job is caught as
  // well.
  if (job)
    for (const OptionRow* row : given)
      if (row->rules & kOutput)
        return error = std::string(job->name) + " does its work instead of a run, so " + row->name +
                       " would never be written; give them one at a time",
               false;
  if (o.watch && o.issueDir.empty()) return error = "--watch needs --issue DIR, the folder to watch", false;
  // Needs the final o.headless, as --headless may stand anywhere on the line.
  for (const OptionRow* row : given) {
    if (row->where == Where::Window && o.headless)
      return error = std::string(row->name) + " works only in the window, not with --headless", false;
    if (row->where == Where::Headless && !o.headless)
      return error = std::string(row->name) + " works only with --headless", false;
    if (std::string(row->name) == "--tour-seconds" && !o.tour && !o.autoread)
      return error = "--tour-seconds works with --tour or --autoread", false;
  }
  // No two outputs in one file: a shot, the cells beside a text-mode shot, the WAV, the trace.
  std::vector<std::pair<std::string, std::string>> outputs;  // path, what writes it
  for (const auto& [frame, path] : o.run.shots) {
    // Names are compared as written; checkFiles later finds one file under two names. The cells
    // file counts as an output of its own, so by the naming in the help "--shot 5:a.png" clashes
    // with "--wav a.png.cells.txt".
    outputs.push_back({path, "--shot " + std::to_string(frame) + ":" + path});
    outputs.push_back({cellsPathFor(path), "the cells of --shot " + std::to_string(frame) + ":" + path});
  }
  if (!o.run.wavPath.empty() && o.run.wavPath != "-") outputs.push_back({o.run.wavPath, "--wav"});
  if (!o.traceRowsPath.empty()) outputs.push_back({o.traceRowsPath, "--trace-rows"});
  if (!o.videoPath.empty()) outputs.push_back({o.videoPath, "--video"});
  for (size_t a = 0; a < outputs.size(); ++a)
    for (size_t b = a + 1; b < outputs.size(); ++b)
      if (outputs[a].first == outputs[b].first)
        return error = outputs[a].first + " would be written twice: by " + outputs[a].second + " and by " + outputs[b].second,
               false;
  if (o.printKeys && !o.tour) return error = "--print-keys prints the tour's keys: give --tour too", false;
  if (o.tour && o.autoread) return error = "--tour and --autoread both run the tour: give one of them", false;
  // Tests the keys that were read, from --keys or --key-file, not whether the options were given.
  if ((o.tour || o.autoread) && !o.run.keys.empty())
    return error = std::string(o.tour ? "--tour" : "--autoread") + " brings its own keys: leave out --keys and --key-file", false;
  return true;
}

// Meant for options that parseOptionList accepted. It gathers the outputs, compares them with each
// other, then with the inputs, and then looks at the issue folder. The first clash found ends it.
bool checkFiles(const Options& o, const std::string& programFile, std::string& error) {
  // Every file the command line writes, with what writes it.
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const auto& [frame, path] : o.run.shots) {
    outputs.push_back({path, "--shot " + std::to_string(frame) + ":" + path});
    if (path != "-") outputs.push_back({cellsPathFor(path), "the cells of --shot " + std::to_string(frame) + ":" + path});
  }
  if (!o.run.wavPath.empty()) outputs.push_back({o.run.wavPath, "--wav"});
  if (!o.traceRowsPath.empty()) outputs.push_back({o.traceRowsPath, "--trace-rows"});
  if (!o.videoPath.empty()) outputs.push_back({o.videoPath, "--video"});
  if (!o.exportTextPath.empty()) outputs.push_back({o.exportTextPath, "--export-text"});
  // The option names a folder, but the file that could clash is the index.html in it.
  if (!o.exportHtmlDir.empty()) outputs.push_back({o.exportHtmlDir + "/index.html", "--export-html"});
  // Two that are one file: by its identity, whatever the names (./a and a, a link, /dev/stdout and -).
  std::vector<files::Identity> ids;
  // ids[k] is the identity of outputs[k]; the two lists must keep the same order and length.
  for (const auto& out : outputs) ids.push_back(files::identify(out.first));
  // Two outputs may both go to the null device, since nothing is kept there to be overwritten.
  for (size_t a = 0; a < outputs.size(); ++a)
    for (size_t b = a + 1; b < outputs.size(); ++b)
      if (ids[a] == ids[b] && !ids[a].nullDevice)
        return error = files::shownName(outputs[a].first) + " and " + files::shownName(outputs[b].first) +
                       " are one file: it would be written twice, by " + outputs[a].second + " and by " + outputs[b].second,
               false;
  // An output over an input: the module, a key file, the program file, any file of the issue folder.
  std::vector<std::pair<std::string, std::string>> inputs;
  if (!o.modulePath.empty()) inputs.push_back({o.modulePath, "the module the run plays (--module)"});
  for (const std::string& k : o.keyFiles) inputs.push_back({k, "the key file (--key-file)"});
  if (!programFile.empty()) inputs.push_back({programFile, "the program file"});
  for (size_t a = 0; a < outputs.size(); ++a) {
    for (const auto& [path, what] : inputs) {
      files::Identity in = files::identify(path);
      if (in.known && in.name.empty() && in == ids[a] && !in.nullDevice)
        return error = outputs[a].second + " would write over " + path + ", " + what + "; an output never replaces an input",
               false;
    }
    // Needs no matching input: a path that lies in the issue folder is refused whatever file it
    // names there.
    if (!o.issueDir.empty() && files::isInside(outputs[a].first, o.issueDir))
      return error = outputs[a].second + " would write into the issue folder " + o.issueDir +
                     " (--issue); an output never replaces a maker's sources",
             false;
  }
  // These jobs fill a folder with files, so the folder as a whole is tested instead of single
  // paths.
  for (const std::string& folder : {o.dumpContentDir, o.newIssueDir, o.exportWebDir})
    if (!folder.empty() && !o.issueDir.empty() && files::isInside(folder, o.issueDir))
      return error = folder + " is in the issue folder " + o.issueDir + " (--issue); an output never replaces a maker's sources",
             false;
  return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program's name. A null entry becomes an empty argument, which
  // parseOptionList refuses as an unknown option or an empty value.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return parseOptionList(args, o, error);
}
