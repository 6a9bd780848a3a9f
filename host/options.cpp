/*
 * Turns the command line into an Options value, checking each number and its range on the way.
 * parseOptions() walks the arguments once from left to right; an option that takes a value
 * consumes the argument after it. The first mistake ends the walk with a message in error, and the
 * options read before it stay set, so o is of use only after a true result.
 */
#include "host/options.h"

#include <fstream>
#include <sstream>

namespace {
// Accepts the text only if stoull() used all of it, so "12x" is refused. Twelve digits are at most
// 999,999,999,999, or 48 bits in base 16, so a run of digits that passes the length check cannot
// overflow 64 bits. Text without a number makes stoull() throw, which counts as a refusal too.
bool parseNumber(const std::string& s, uint64_t& v, int base = 10) {
  if (s.empty() || s.size() > 12) return false;
  size_t used = 0;
  try {
    v = std::stoull(s, &used, base);
  } catch (...) {
    return false;
  }
  return used == s.size();
}
}  // namespace

// This text is separate from the branches in parseOptions(), so a new option has to be entered in
// both places.
const char* usageText() {
  return "Usage: quovel [options]\n"
         "Quovel #1, a disk magazine, on a virtual PC with a VGA and a wavetable sound card.\n"
         "\n"
         "Display and input:\n"
         "  --headless              run without a window or audio device, as fast as possible\n"
         "  --frames N              end the run after N displayed frames (headless)\n"
         "  --keys SCRIPT           keys to press, e.g. \"120:Enter 300:Down:press 330:Down:release\"\n"
         "                          (FRAME:KEY is a tap; :press and :release hold and\n"
         "                          let go; a held key repeats as a keyboard does)\n"
         "  --key-file FILE         the same, read from a file (# starts a comment)\n"
         "  --shot FRAME:FILE.png   write frame FRAME as a PNG (in text mode also FILE.txt)\n"
         "  --wav FILE              write the sound card's output to a WAV file (headless)\n"
         "  --fullscreen            start the window full screen (Alt+Enter switches)\n"
         "  --scale N               window size as a multiple of 640x480\n"
         "\n"
         "The machine:\n"
         "  --env NAME=VALUE        set a DOS environment variable (e.g. ULTRASND=240,1,1,5,7)\n"
         "  --clean-env             do not pass the host's environment variables to DOS\n"
         "  --no-card               remove the sound card\n"
         "  --card-port HEX         set the card's base port jumpers (210 to 260, default 220)\n"
         "  --dir DIR               the folder that is DOS's current directory (default: the\n"
         "                          folder of the program, where quovel#1.exe is)\n"
         "  --module FILE.s3m       play another S3M module in place of the issue's own\n"
         "  --trace-rows FILE       write every row the replay reads: time, order, pattern, row\n"
         "  --high-memory-kb N      most high memory the extender gives (default 4096)\n"
         "  --fail-dos-alloc N      make the N-th DOS memory allocation of the run fail\n"
         "\n"
         "Content:\n"
         "  --dump-content DIR      write the issue's pictures, palettes, font and texts to DIR\n"
         "  --help                  show this text\n";
}

// Needs argc to be at least 1, since the program's name in argv[0] is skipped.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: "--wav --headless" names a file
    // "--headless". Moving i on keeps the loop from reading the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    uint64_t n = 0;
    // Does not end the walk, so a mistake further along is still reported in place of the help.
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      // Zero is refused because a frame count of 0 stands for a run without a limit. The comma
      // sets error first and then returns false, a form used throughout this function.
      if (!parseNumber(v, n) || n == 0) return error = "--frames needs a positive number, not \"" + v + "\"", false;
      o.run.frames = n;
    } else if (a == "--keys" || a == "--key-file") {
      if (!value(v)) return false;
      std::string text = v;
      // A file's contents go through the same parser as a script given on the command line.
      if (a == "--key-file") {
        std::ifstream in(v);
        if (!in) return error = "cannot read the key file " + v, false;
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
      }
      if (!parseKeyScript(text, o.run.keys, error)) return false;
    } else if (a == "--shot") {
      if (!value(v)) return false;
      // Split at the first colon, so the path may hold more of them: "120:a:b.png" is frame 120
      // and "a:b.png". An empty frame number or an empty path is refused.
      size_t c = v.find(':');
      if (c == std::string::npos || !parseNumber(v.substr(0, c), n) || c + 1 >= v.size())
        return error = "--shot needs FRAME:FILE.png, not \"" + v + "\"", false;
      o.run.shots[n] = v.substr(c + 1);
    } else if (a == "--wav") {
      if (!value(o.run.wavPath)) return false;
    } else if (a == "--env") {
      if (!value(v)) return false;
      size_t eq = v.find('=');
      // Only the first "=" divides, so "A=B=C" sets A to "B=C". The value may be empty, the name
      // may not.
      if (eq == std::string::npos || eq == 0) return error = "--env needs NAME=VALUE, not \"" + v + "\"", false;
      o.env.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (a == "--clean-env") {
      o.cleanEnv = true;
    } else if (a == "--no-card") {
      o.cardPresent = false;
    } else if (a == "--card-port") {
      if (!value(v)) return false;
      std::string h = v;
      // A trailing h is dropped, so "220h" and "220" both give 0x220. The low four bits must be
      // zero, which refuses 0x225 although it lies in the range.
      if (!h.empty() && (h.back() == 'h' || h.back() == 'H')) h.pop_back();
      if (!parseNumber(h, n, 16) || n < 0x210 || n > 0x260 || (n & 0xF))
        return error = "--card-port must be one of 210, 220, 230, 240, 250, 260, not \"" + v + "\"", false;
      o.cardPort = static_cast<uint16_t>(n);
    } else if (a == "--dir") {
      if (!value(o.dosDirectory)) return false;
    } else if (a == "--module") {
      if (!value(o.modulePath)) return false;
    } else if (a == "--trace-rows") {
      if (!value(o.traceRowsPath)) return false;
    } else if (a == "--high-memory-kb") {
      if (!value(v)) return false;
      // Zero is allowed here, unlike for the counts; the upper bound is 64 MB.
      if (!parseNumber(v, n) || n > 65536) return error = "--high-memory-kb needs a number of KB up to 65536", false;
      o.highMemoryLimitKb = static_cast<uint32_t>(n);
    } else if (a == "--fail-dos-alloc") {
      if (!value(v)) return false;
      // The upper bound also keeps the cast to int below from losing anything.
      if (!parseNumber(v, n) || n == 0 || n > 100000) return error = "--fail-dos-alloc needs a positive number", false;
      o.failDosAllocation = static_cast<int>(n);
    } else if (a == "--dump-content") {
      if (!value(o.dumpContentDir)) return false;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--scale") {
      if (!value(v)) return false;
      if (!parseNumber(v, n) || n == 0 || n > 8) return error = "--scale needs a number from 1 to 8", false;
      o.scale = static_cast<int>(n);
    } else {
      // Arguments that are not options end up here too, as the program takes no plain file names.
      error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  return true;
}
