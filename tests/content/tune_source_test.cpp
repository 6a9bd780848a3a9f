// The tune's text source: what the three kinds of file mean, and that every fault is reported with
// the file and line that cause it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "content/diagnostics.h"
#include "content/tune/tune_source.h"
#include "tests/support/files.h"

namespace {

// Feeds pattern, song and instrument texts to the tune parsers and checks both the values read and
// the messages for broken input. Most tests build the text in memory: rows() numbers plain pattern
// rows from 00, and a test then adds or spoils a line whose number it knows. The parsers fill a
// definition and collect messages in a Diagnostics, which is made anew for each input so that its
// first error belongs to that input. The last two tests write whole folders below the temporary
// directory and read them with readSource, which ties the three kinds of file together.
std::string rows(int count, const std::string& cells = " | ... .. .. ... | |") {
  std::ostringstream s;
  for (int r = 0; r < count; ++r) s << (r < 10 ? "0" : "") << r << cells << "\n";
  return s.str();
}

TEST(TuneSource, PatternRowsBecomeCells) {
  const std::string text = "# a comment line\n\n" + rows(3) + "03 | C#4 03 40 H44 | ^^^ .. 00 ... |\n" +
                           "04 | B-7 99 64 SD3 |   |  # a row ends at its last bar; this is not a cell\n";
  std::string all = text;
  for (int r = 5; r < 64; ++r) all += std::string(r < 10 ? "0" : "") + std::to_string(r) + " | | |\n";
  tune::PatternDef p;
  Diagnostics refused;
  // In a pattern row a # after the last bar does not start a comment, unlike after a song setting.
  // The same text must therefore fail here and pass once that tail is cut off.
  ASSERT_FALSE(tune::parsePattern("p.txt", all, 2, p, refused)) << "text after the last bar is not allowed";
  all.replace(all.find("  # a row"), std::string("  # a row ends at its last bar; this is not a cell").size(), "");
  Diagnostics d;
  ASSERT_TRUE(tune::parsePattern("p.txt", all, 2, p, d)) << shownErrors(d);
  // Cells lie row by row with the channels side by side, so the index is row * channels + channel:
  // row 3, channel 1 of 2 is cell 6.
  const s3m::Cell& a = p.cells[3 * 2 + 0];
  // The octave is the high four bits and the semitone above C the low four: C#4 is octave 4,
  // semitone 1, so 0x41. B-7 further down is semitone 11, so 0x7B.
  EXPECT_EQ(a.note, 0x41);
  EXPECT_EQ(a.instrument, 3);
  EXPECT_EQ(a.volume, 40);
  // Commands are stored as the letter's place in the alphabet, A being 1. The two digits after the
  // letter are hexadecimal, while instrument and volume are decimal.
  EXPECT_EQ(a.command, 8);  // H
  EXPECT_EQ(a.info, 0x44);
  const s3m::Cell& b = p.cells[3 * 2 + 1];
  EXPECT_EQ(b.note, s3m::kKeyOff);
  EXPECT_EQ(b.instrument, 0);
  EXPECT_EQ(b.volume, 0);
  EXPECT_EQ(b.command, 0);
  const s3m::Cell& c = p.cells[4 * 2 + 0];
  EXPECT_EQ(c.note, 0x7B);
  EXPECT_EQ(c.instrument, 99);
  EXPECT_EQ(c.volume, 64);
  EXPECT_EQ(c.command, 19);  // S
  EXPECT_EQ(c.info, 0xD3);
  EXPECT_TRUE(p.cells[4 * 2 + 1].empty()) << "a blank cell";
  EXPECT_EQ(p.rowLines[0], 3);
  EXPECT_EQ(p.rowLines[63], 66);
}

TEST(TuneSource, NotesByName) {
  // A want of -1 marks a text that must be refused: H is no note name, octave 8 is too high, and
  // flats, lowercase letters and a missing separator are not accepted. Both "..." and "---" mean
  // no note.
  const std::pair<const char*, int> cases[] = {{"C-0", 0x00}, {"C#4", 0x41}, {"A-4", 0x49}, {"B-7", 0x7B}, {"...", 0xFF},
                                               {"---", 0xFF}, {"^^^", 0xFE}, {"H-4", -1},   {"C-8", -1},   {"Db4", -1},
                                               {"C4", -1},    {"C--", -1},   {"c-4", -1}};
  for (auto [text, want] : cases) {
    uint8_t note = 0;
    EXPECT_EQ(tune::parseNote(text, note), want >= 0) << text;
    // The value is compared only for accepted texts; nothing is asked of note after a refusal.
    if (want >= 0) {
      EXPECT_EQ(note, want) << text;
    }
  }
}

// One broken input for the fault tables: what labels the case when a check fails, line counts from
// 1, and message is only a part of the expected text, so the rest of the wording may change
// freely.
struct Fault {
  const char* what;
  std::string text;
  int line;
  const char* message;
};

TEST(TuneSource, PatternFaultsNameTheLine) {
  const std::string good = " | ... .. .. ... | ... .. .. ... |";
  // A file with too few rows is reported at its last line, one with too many at the first row
  // beyond 64. The one-row texts also lack 63 rows, so they pass only if the fault within the row
  // is reported ahead of the row count.
  const Fault faults[] = {
      {"63 rows", rows(63, good), 63, "has 63 rows"},
      {"65 rows", rows(64, good) + "64" + good + "\n", 65, "64 rows"},
      {"row out of order", rows(5, good) + "06" + good + "\n", 6, "expected row 05"},
      {"row number", rows(2, good) + "2" + good + "\n", 3, "starts with its number"},
      {"too few cells", rows(4, good) + "04 | ... .. .. ...\n", 5, "has 1 cells"},
      {"too many cells", rows(1, good) + "01" + good + good + "\n", 2, "has 6 cells"},
      {"bad note", "00 | H-4 01 .. ... | |\n", 1, "\"H-4\" is not a note"},
      {"instrument 00", "00 | C-4 00 .. ... | |\n", 1, "instrument is 01 to 99"},
      {"instrument digits", "00 | C-4 1 .. ... | |\n", 1, "instrument is 01 to 99"},
      {"volume 65", "00 | C-4 01 65 ... | |\n", 1, "volume is 00 to 64"},
      {"command", "00 | C-4 01 .. H4 | |\n", 1, "a command is a letter"},
      {"lowercase command", "00 | C-4 01 .. h44 | |\n", 1, "a command is a letter"},
      {"lowercase hex", "00 | C-4 01 .. H4f | |\n", 1, "a command is a letter"},
      {"three fields", "00 | | C-4 01 .. |\n", 1, "channel 2: a cell is note, instrument, volume and command"},
  };
  for (const Fault& f : faults) {
    tune::PatternDef p;
    Diagnostics d;
    EXPECT_FALSE(tune::parsePattern("pat.txt", f.text, 2, p, d)) << f.what;
    // The first message names the line and says what is wrong with it.
    const std::string first = d.errors.empty() ? "" : d.errors.front();
    EXPECT_EQ(first.rfind("pat.txt:" + std::to_string(f.line) + ": ", 0), 0u) << f.what << ": " << shownErrors(d);
    EXPECT_NE(first.find(f.message), std::string::npos) << f.what << ": " << shownErrors(d);
  }
}

const char* kSong =
    "title \"A # in quotes\"  # and a comment\n"
    "speed 4\n"
    "tempo 140\n"
    "channel 1 left \"one\"\n"
    "channel 2 right \"two\"\n"
    "order a b\n"
    "order a\n";

TEST(TuneSource, SongSettings) {
  tune::SongDef song;
  Diagnostics d;
  ASSERT_TRUE(tune::parseSong("song.txt", kSong, song, d)) << shownErrors(d);
  EXPECT_EQ(song.title, "A # in quotes");
  EXPECT_EQ(song.speed, 4);
  EXPECT_EQ(song.tempo, 140);
  ASSERT_EQ(song.channels.size(), 2u);
  EXPECT_FALSE(song.channels[0].right);
  EXPECT_TRUE(song.channels[1].right);
  EXPECT_EQ(song.channels[1].name, "two");
  EXPECT_EQ(song.orderNames, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(song.orderLine, 6);
}

TEST(TuneSource, SongFaultsNameTheLine) {
  const std::string base = kSong;
  const Fault faults[] = {
      {"unknown key", base + "volume 3\n", 8, "unknown setting \"volume\""},
      {"speed 0", "speed 0\n" + base, 1, "speed must be a whole number from 1 to 32"},
      {"tempo 32", "tempo 32\n", 1, "tempo must be a whole number from 33 to 255"},
      {"twice", base + "speed 3\n", 8, "given twice"},
      {"channel order", "title \"t\"\nchannel 2 left \"x\"\n", 2, "expected 1"},
      {"side", "title \"t\"\nchannel 1 up \"x\"\n", 2, "left or the right"},
      {"unquoted", "title t\n", 1, "in double quotes"},
      {"open quote", "title \"t\n", 1, "not closed"},
      {"long title", "title \"" + std::string(28, 'x') + "\"\n", 1, "longer than 27"},
      {"no order", "title \"t\"\nchannel 1 left \"x\"\n", 2, "no order line"},
      {"nine left", [] {
         std::string s = "title \"t\"\norder a\n";
         for (int c = 1; c <= 9; ++c) s += "channel " + std::to_string(c) + " left \"c\"\n";
         return s;
       }(), 11, "at most 8 channels on each side"},
  };
  for (const Fault& f : faults) {
    tune::SongDef song;
    Diagnostics d;
    EXPECT_FALSE(tune::parseSong("song.txt", f.text, song, d)) << f.what;
    // The first message names the line and says what is wrong with it.
    const std::string first = d.errors.empty() ? "" : d.errors.front();
    EXPECT_EQ(first.rfind("song.txt:" + std::to_string(f.line) + ": ", 0), 0u) << f.what << ": " << shownErrors(d);
    EXPECT_NE(first.find(f.message), std::string::npos) << f.what << ": " << shownErrors(d);
  }
}

TEST(TuneSource, InstrumentSettings) {
  const char* text =
      "instrument 1 \"Lead\"\n"
      "  volume 40\n"
      "  cycle 32\n"
      "  osc square harmonics 15 level 0.8\n"
      "  osc fm ratio 3 index 3 to 0.5 over 0.7 level 0.5 detune -2\n"
      "  bright 14 to 6 over 0.35\n"
      "  envelope attack 0.004 decay 0.4 sustain 0.8\n"
      "  loop 128\n"
      "instrument 2 \"Kick\"\n"
      "  rate 16726\n"
      "  length 0.4\n"
      "  tone sine pitch 150 to 46 over 0.07 decay 0.55 level 1.0\n"
      "  noise level 0.3 decay 0.015 lowpass 4000 highpass 50\n"
      "  peak 0.7\n";
  std::vector<tune::InstrumentDef> out;
  Diagnostics d;
  ASSERT_TRUE(tune::parseInstruments("ins.txt", text, out, d)) << shownErrors(d);
  ASSERT_EQ(out.size(), 2u);
  const tune::InstrumentDef& lead = out[0];
  EXPECT_EQ(lead.name, "Lead");
  EXPECT_EQ(lead.volume, 40);
  // The text gives no rate for this instrument, so this is the default. The kick below sets its
  // own rate and has no cycle line, which leaves cycleSamples at 0.
  EXPECT_EQ(lead.rateHz, 8363u);
  EXPECT_EQ(lead.cycleSamples, 32);
  ASSERT_EQ(lead.oscillators.size(), 2u);
  EXPECT_EQ(lead.oscillators[0].wave, tune::Wave::Square);
  EXPECT_EQ(lead.oscillators[0].harmonics, 15);
  EXPECT_EQ(lead.oscillators[1].wave, tune::Wave::Fm);
  EXPECT_EQ(lead.oscillators[1].fmRatio, 3);
  EXPECT_EQ(lead.oscillators[1].detuneCycles, -2);
  // A glide "3 to 0.5 over 0.7" is split into start value, target and seconds.
  EXPECT_DOUBLE_EQ(lead.oscillators[1].fmIndex.from, 3);
  EXPECT_DOUBLE_EQ(lead.oscillators[1].fmIndex.to, 0.5);
  EXPECT_DOUBLE_EQ(lead.oscillators[1].fmIndex.seconds, 0.7);
  EXPECT_TRUE(lead.hasBright);
  EXPECT_DOUBLE_EQ(lead.envelope.sustain, 0.8);
  EXPECT_EQ(lead.loopCycles, 128);
  const tune::InstrumentDef& kick = out[1];
  EXPECT_EQ(kick.rateHz, 16726u);
  EXPECT_EQ(kick.cycleSamples, 0);
  ASSERT_EQ(kick.tones.size(), 1u);
  EXPECT_DOUBLE_EQ(kick.tones[0].pitchHz.from, 150);
  EXPECT_DOUBLE_EQ(kick.tones[0].pitchHz.to, 46);
  ASSERT_EQ(kick.noises.size(), 1u);
  EXPECT_DOUBLE_EQ(kick.noises[0].lowpassHz, 4000);
  EXPECT_DOUBLE_EQ(kick.peak, 0.7);
  // The line of the "instrument" heading is kept, because faults of a block as a whole are
  // reported there.
  EXPECT_EQ(kick.line, 9);
}

TEST(TuneSource, InstrumentFaultsNameTheLine) {
  const std::string lead = "instrument 1 \"Lead\"\n  cycle 32\n  osc saw\n  loop 4\n";
  const Fault faults[] = {
      {"before a block", "volume 3\n", 1, "before the first instrument"},
      {"numbering", "instrument 2 \"x\"\n", 1, "expected 1"},
      {"unknown key", lead + "  shimmer 3\n", 5, "unknown instrument setting"},
      {"twice", lead + "  loop 8\n", 5, "given twice"},
      {"wave", "instrument 1 \"x\"\n  cycle 32\n  osc wobble\n", 3, "unknown wave"},
      {"fm setting on saw", "instrument 1 \"x\"\n  cycle 32\n  osc saw ratio 2\n", 3, "unknown oscillator setting"},
      {"glide", lead + "  bright 4 to 2 in 0.3\n", 5, "over seconds"},
      {"glide without its time", lead + "  bright 4 to 2\n", 5, "a glide is written \"from to target over seconds\""},
      {"peak", lead + "  peak 1.5\n", 5, "peak must be a number from 0.01 to 1"},
      {"volume", lead + "  volume 65\n", 5, "volume must be a whole number from 0 to 64"},
      {"rate", lead + "  rate 70000\n", 5, "rate must be a whole number"},
      {"no osc", "instrument 1 \"x\"\n  cycle 32\n  loop 4\n", 1, "at least one osc"},
      {"loop and length", lead + "  length 0.5\n", 1, "either a loop"},
      {"neither", "instrument 1 \"x\"\n  cycle 32\n  osc saw\n", 1, "either a loop"},
      {"harmonics", "instrument 1 \"x\"\n  cycle 16\n  osc saw harmonics 9\n  loop 2\n", 1, "more harmonics"},
      {"detune without loop", "instrument 1 \"x\"\n  cycle 16\n  osc saw detune 1\n  length 1\n", 1, "detune needs a loop"},
      {"drum without length", "instrument 1 \"x\"\n  noise level 1\n", 1, "needs a length"},
      {"drum with osc", "instrument 1 \"x\"\n  osc saw\n  length 1\n", 1, "need a cycle"},
      {"nothing", "instrument 1 \"x\"\n  length 1\n", 1, "needs a cycle and osc lines, or tone"},
      {"tone without pitch", "instrument 1 \"x\"\n  tone sine decay 0.2\n  length 1\n", 2, "needs a pitch"},
      {"second block", lead + "instrument 2 \"y\"\n  volume 3\n", 5, "instrument 2: an instrument needs"},
      {"empty", "# nothing\n", 1, "no instruments"},
  };
  for (const Fault& f : faults) {
    std::vector<tune::InstrumentDef> out;
    Diagnostics d;
    EXPECT_FALSE(tune::parseInstruments("ins.txt", f.text, out, d)) << f.what;
    // The first message names the line and says what is wrong with it.
    const std::string first = d.errors.empty() ? "" : d.errors.front();
    EXPECT_EQ(first.rfind("ins.txt:" + std::to_string(f.line) + ": ", 0), 0u) << f.what << ": " << shownErrors(d);
    EXPECT_NE(first.find(f.message), std::string::npos) << f.what << ": " << shownErrors(d);
  }
}

// What a tool with room for one string prints: the same note spoilt on seven rows is one line
// with its count, as the program shows it.
TEST(TuneSource, AFaultOnManyRowsIsOneLineOfTheToolsMessage) {
  std::string text = rows(64, " | ... .. .. ... |");
  for (int r = 3; r <= 9; ++r) text.replace(text.find("0" + std::to_string(r) + " | ..."), 8, "0" + std::to_string(r) + " | X-4");
  tune::PatternDef p;
  Diagnostics d;
  EXPECT_FALSE(tune::parsePattern("p.txt", text, 1, p, d));
  // Diagnostics keeps all seven errors apart; only shownErrors joins them, naming the first line,
  // the count of the others (6) and the last line.
  EXPECT_EQ(d.errors.size(), 7u);
  EXPECT_EQ(shownErrors(d),
            "p.txt:4: channel 1: \"X-4\" is not a note (A-0 .. B-7 as C-4 or C#4, ^^^ for a key off, ... for none) (and on 6 more "
            "lines, the last 10)");
  d.error("song.txt", 0, "cannot be read");
  EXPECT_EQ(shownErrors(d).substr(shownErrors(d).rfind('\n') + 1), "song.txt: cannot be read");
}

// The issue's own source, copied and spoilt in one line: the message names the file as it lies
// below data/ and the line.
TEST(TuneSource, AFaultInTheIssuesSourceNamesFileAndLine) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(QUOVEL_SOURCE_DIR) / "data" / "tune";
  // The process number keeps test runs at the same time out of each other's folder, and removing
  // the folder first clears what an earlier run may have left. The copy is spoilt, not the source
  // tree.
  const fs::path root = fs::temp_directory_path() / ("tune_source_test_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The copy creates only the last folder, tune, so data must exist before it.
  fs::create_directories(root / "data");
  fs::copy(from, root / "data" / "tune", fs::copy_options::recursive);
  tune::Source source;
  Diagnostics read;
  // The unspoilt copy has to read well first: the pattern's name and its row lines, used to choose
  // what to spoil, come from this reading.
  ASSERT_TRUE(tune::readSource((root / "data").string(), source, read)) << shownErrors(read);

  const fs::path victim = root / "data" / "tune" / "patterns" / (source.patterns.front().name + ".txt");
  std::istringstream in(readText(victim.string()));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Taken out now because source is passed to readSource again below. Comments or blank lines may
  // stand above the rows, so the line comes from rowLines and is not worked out from the row
  // number.
  const int row = 10, line = source.patterns.front().rowLines[row];
  // Lines count from 1 and the vector from 0. The row begins "10 | ", five characters, so the
  // three from position 5 are the first channel's note.
  lines[static_cast<size_t>(line - 1)].replace(5, 3, "X-4");
  std::ofstream out(victim, std::ios::trunc);
  for (const std::string& l : lines) out << l << "\n";
  // Closing writes out what is still buffered; otherwise the next reading could see a file cut
  // short.
  out.close();
  Diagnostics spoilt;
  EXPECT_FALSE(tune::readSource((root / "data").string(), source, spoilt));
  const std::string error = shownErrors(spoilt);
  EXPECT_EQ(error.rfind((root / "data").string() + "/tune/patterns/" + victim.filename().string() + ":" + std::to_string(line) + ": channel 1: \"X-4\"", 0), 0u) << error;

  fs::remove(root / "data" / "tune" / "song.txt");
  Diagnostics missing;
  EXPECT_FALSE(tune::readSource((root / "data").string(), source, missing));
  // The pattern is still spoilt, yet the missing song file is the only message expected.
  EXPECT_EQ(shownErrors(missing), (root / "data").string() + "/tune/song.txt: cannot be read");
  fs::remove_all(root);
}

// A fault does not hide the next: every bad line of every file is named in one reading.
TEST(TuneSource, EveryFaultOfEveryFileIsNamedInOneReading) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("tune_source_all_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "issue" / "tune" / "patterns");
  // The unnamed stream is destroyed at the end of the statement, which closes the file before it
  // is read. The order line names p, so the pattern file written below is read although the song
  // has faults of its own.
  std::ofstream(root / "issue" / "tune" / "song.txt") << "title \"T\"\nspeed 99\nchannel 1 left \"a\"\nloudness 3\norder p\n";
  std::ofstream(root / "issue" / "tune" / "instruments.txt")
      << "instrument 1 \"A\"\n  volume 80\n  cycle 32\n  osc saw\n  loop 4\n  wobble 2\n";
  std::string pattern = rows(64, " | ... .. .. ... |");
  pattern.replace(pattern.find("03 | ..."), 8, "03 | X-4");
  pattern.replace(pattern.find("07 | ... .."), 11, "07 | C-4 ab");
  std::ofstream(root / "issue" / "tune" / "patterns" / "p.txt") << pattern;
  tune::Source source;
  Diagnostics faults;
  EXPECT_FALSE(tune::readSource((root / "issue").string(), source, faults));
  const std::string issue = (root / "issue").string();
  const std::vector<std::string> expected = {
      issue + "/tune/song.txt:2: speed must be a whole number from 1 to 32, not \"99\"",
      issue + "/tune/song.txt:4: unknown setting \"loudness\" (title, speed, tempo, channel, order)",
      issue + "/tune/instruments.txt:2: volume must be a whole number from 0 to 64, not \"80\"",
      issue + "/tune/instruments.txt:6: unknown instrument setting \"wobble\"",
      issue + "/tune/patterns/p.txt:4: channel 1: \"X-4\" is not a note (A-0 .. B-7 as C-4 or C#4, ^^^ for a key off, ... for none)",
      issue + "/tune/patterns/p.txt:8: channel 1: the instrument is 01 to 99 or .., not \"ab\"",
  };
  // The whole list is compared, so the order counts (song, instruments, patterns, each from the
  // top down) and a follow-on message from an earlier fault would fail the test.
  EXPECT_EQ(faults.errors, expected);
  fs::remove_all(root);
}

}  // namespace
