// What the program says of a maker's folder, a module and a key file, run as a user runs it: a
// table of cases, each a folder or file made for it, the arguments, the exit status, a fragment
// every message must show, and the sources unchanged afterwards.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/files.h"
#include "tests/support/run_magazine.h"

namespace {
namespace fs = std::filesystem;

// Writes as many bytes as the string holds, so a NUL inside it reaches the file as well; the key
// file case needs that.
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every file below dir, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // The error_code forms keep a folder that cannot be listed from throwing; the walk just ends,
  // with what was found so far. The map sorts by path, so two snapshots compare equal whatever
  // order the folder is listed in.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[it->path().string()] = readText(it->path().string());
  return files;
}

// The program, started from `from`: its exit status and what it printed.
int run(const std::string& from, const std::string& arguments, std::string& output) {
  // The log lies beside the case's folder and not in it, otherwise it could turn up in the
  // snapshot of the sources.
  const std::string log = ::testing::TempDir() + "/quovel_messages_log_" + std::to_string(::getpid()) + ".txt";
  // Paths in the arguments are resolved from `from`, as they would be for a user in that folder.
  // It must exist: after a failed cd the shell neither starts the program nor makes the log.
  const std::string command = "cd \"" + from + "\" && \"" QUOVEL_BINARY_DIR "/quovel\" " + arguments + " > \"" + log + "\" 2>&1";
  const int status = std::system(command.c_str());
  output = readText(log);
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last two fields have defaults, so a case names them only when it needs them. `from` is empty
// for a start in root itself.
struct Case {
  const char* what;
  std::function<void(const std::string& root)> make;  // builds the case's files below root
  std::string arguments;                               // run from root
  int status;
  std::vector<std::string> fragments;                  // each must be in the output
  std::vector<std::string> absent = {};                // none may be
  std::string from = "";                               // the folder below root the program starts in
};

// A failed ASSERT leaves only this function, not the case that called it: the failure is recorded
// and the case goes on without a proper starter.
void starter(const std::string& root, const std::string& name = "issue") {
  std::string output;
  ASSERT_EQ(run(root, "--new-issue " + name, output), 0) << output;
}

void prepend(const std::string& path, const std::string& text) { writeAll(path, text + readText(path)); }

// Each case gets a fresh root, builds its files, and only then is the snapshot taken, so that it
// holds the case's own changes and any difference afterwards comes from the program. The folder is
// the same for every case, which is why it is cleared before as well as after.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = ::testing::TempDir() + "/quovel_messages_" + std::to_string(::getpid());
    fs::remove_all(root);
    fs::create_directories(root);
    c.make(root);
    const auto before = snapshot(root);
    std::string output;
    // Failure reports show at most 4,000 characters, so a flood of messages cannot bury the cause.
    EXPECT_EQ(run(root + "/" + c.from, c.arguments, output), c.status) << output.substr(0, 4000);
    for (const std::string& f : c.fragments) EXPECT_NE(output.find(f), std::string::npos) << f << "\n" << output.substr(0, 4000);
    for (const std::string& f : c.absent) EXPECT_EQ(output.find(f), std::string::npos) << f << "\n" << output.substr(0, 4000);
    // A bound for every case, though it matters most where the input is huge, such as 100,000
    // ballots or a token of a megabyte.
    EXPECT_LT(output.size(), 20000u) << "no flood of messages";
    EXPECT_TRUE(snapshot(root) == before) << "the sources are as they were";
    fs::remove_all(root);
  }
}

// Begins with a space because it is joined straight onto the arguments before it.
const std::string kRun = " --headless --clean-env --frames 30";
}  // namespace

// The absent fragment is the point of the case: one message about the folder instead of one for
// each file it lacks.
TEST(IssueMessages, AnEmptyFolderSaysSoAndHowToStart) {
  runCases({
      {"an empty folder", [](const std::string& root) { fs::create_directories(root + "/empty"); }, "--issue empty" + kRun, 1,
       {"quovel: empty: holds none of an issue's files", "--new-issue DIR writes a starter issue", "1 error in the issue"},
       {"missing; using stand-in pages"}},
  });
}

// Both cases expect no "quovel:" anywhere in the output, so even a warning fails them.
TEST(IssueMessages, ByteOrderMarksAndLoneCarriageReturnsAreTakenInEverySource) {
  runCases({
      {"a byte order mark in the charts and the tune",
       [](const std::string& root) {
         starter(root);
         for (const char* f : {"charts/votes.txt", "charts/rules.txt", "charts/previous.txt", "tune/song.txt", "tune/instruments.txt",
                               "tune/patterns/verse.txt", "texts/editorial.txt"})
           prepend(root + "/issue/" + f, "\xEF\xBB\xBF");
       },
       "--issue issue" + kRun, 0, {}, {"quovel:"}},
      {"old Macintosh line ends",
       [](const std::string& root) {
         starter(root);
         for (const char* f : {"texts/credits.txt", "charts/votes.txt", "tune/song.txt", "tune/patterns/chorus.txt"}) {
           std::string text = readText(root + "/issue/" + f);
           // Every newline becomes a carriage return, so a reader that splits at newlines alone
           // would see the whole file as one line.
           for (char& c : text)
             if (c == '\n') c = '\r';
           writeAll(root + "/issue/" + f, text);
         }
       },
       "--issue issue" + kRun, 0, {}, {"quovel:"}},
  });
}

TEST(IssueMessages, EveryFaultNamesThePathAsGivenWithLineAndColumn) {
  runCases({
      {"an overlong UTF-8 slash in a text, a chart and the tune, run from another folder",
       [](const std::string& root) {
         // Has to be made here because the program is started from it; the ../work in the messages
         // is the path as typed there.
         fs::create_directories(root + "/elsewhere");
         starter(root, "work");
         // C0 AF is a two-byte form of "/", which UTF-8 forbids. The column is that of the first
         // bad byte: 2 after "a" here and after "#" in the votes, 4 after "# x" in the song. The
         // literal is split before the b because b is a hexadecimal digit and would be read as
         // part of the escape.
         prepend(root + "/work/texts/editorial.txt", "a\xC0\xAF" "b\n");
         prepend(root + "/work/charts/votes.txt", "#\xC0\xAF\n");
         prepend(root + "/work/tune/song.txt", "# x\xC0\xAF\n");
       },
       "--issue ../work" + kRun, 1,
       {"quovel: ../work/texts/editorial.txt:1: column 2: not valid UTF-8", "quovel: ../work/charts/votes.txt:1: column 2: not valid UTF-8",
        "quovel: ../work/tune/song.txt:1: column 4: not valid UTF-8"},
       {},
       "elsewhere"},
      {"a bad note in a pattern",
       [](const std::string& root) {
         starter(root, "work");
         std::string p = readText(root + "/work/tune/patterns/verse.txt");
         // Replaces just the three characters of the note and keeps the 04 behind it. Octave 9
         // lies above the highest note, B-7. The slash at the end of "work/" in the arguments must
         // not appear twice in the message.
         p.replace(p.find("A-2 04"), 3, "C-9");
         writeAll(root + "/work/tune/patterns/verse.txt", p);
       },
       "--issue work/" + kRun, 1, {"quovel: work/tune/patterns/verse.txt:", "\"C-9\" is not a note (A-0 .. B-7"}},
  });
}

TEST(IssueMessages, ARepeatedFaultIsSaidOnceAndLongValuesCut) {
  runCases({
      {"100,000 ballots and a name of 10,000 characters",
       [](const std::string& root) {
         starter(root);
         std::string votes = readText(root + "/issue/charts/votes.txt");
         // The handles V0 to V99999 all differ, so these are 100,000 separate voters against a
         // list of 144. The fragment "(and on " shows that the later ones are folded into a single
         // message.
         for (int i = 0; i < 100000; ++i) votes += "voter: V" + std::to_string(i) + " / G / NO\n  demo: Starter Demo / First Group\n";
         // The ballot with the 10,000-character name tests the other limit: the quoted name has to
         // end in "n…" and not run to its full length.
         votes += "voter: " + std::string(10000, 'n') + " / G / NO\n  demo: Starter Demo / First Group\n";
         writeAll(root + "/issue/charts/votes.txt", votes);
       },
       "--issue issue" + kRun, 1, {"more voters than the voters' list holds (144) (and on ", "n…"}},
  });
}

TEST(IssueMessages, AFileTheIssueDoesNotUseIsNamed) {
  runCases({
      {"a ninth advert, a module beside tune/, a file of no source's name",
       [](const std::string& root) {
         starter(root);
         // Entries count from 0, so entry8 is the ninth. Unused files bring warnings and leave the
         // exit status at 0, while the name with a leading dot must not be mentioned at all.
         writeAll(root + "/issue/texts/adverts/entry8.txt", "more\n");
         writeAll(root + "/issue/old.s3m", std::string(100, 'x'));
         writeAll(root + "/issue/notes.doc", "x");
         writeAll(root + "/issue/.hidden", "x");
       },
       "--issue issue" + kRun, 0,
       {"quovel: warning: issue/texts/adverts/entry8.txt: not used", "quovel: warning: issue/old.s3m: not used: the tune is made from tune/song.txt",
        "quovel: warning: issue/notes.doc: not used"},
       {".hidden"}},
  });
}

TEST(IssueMessages, AModuleThePlayerCannotTakeIsNamedBeforeTheRun) {
  // The same fault weighs differently by where the module comes from: given with --module, the
  // magazine runs without music and ends with 0; as part of an issue, it stops the build with 1.
  // The 300 bytes reach past byte 44, so the missing mark is what gets reported and not a short
  // file.
  std::vector<Case> cases = {
      {"random bytes", [](const std::string& root) { writeAll(root + "/m.s3m", std::string(300, 'Z')); }, "--module m.s3m" + kRun, 0,
       {"quovel: m.s3m: is not an S3M module (no \"SCRM\" at byte 44)", "the magazine runs without its music"}},
      {"an empty file", [](const std::string& root) { writeAll(root + "/m.s3m", ""); }, "--module m.s3m" + kRun, 0,
       {"quovel: m.s3m: is empty"}},
      {"an issue whose module is not an S3M",
       [](const std::string& root) {
         starter(root);
         // With tune/ still there the tune would be made from its song.txt and the module only
         // reported as not used.
         fs::remove_all(root + "/issue/tune");
         writeAll(root + "/issue/tune.s3m", std::string(300, 'Z'));
       },
       "--issue issue" + kRun, 1, {"quovel: issue/tune.s3m: is not an S3M module"}},
  };
  // These two cases need real modules from a shared folder and are left out where none is set; the
  // others make their own files.
  if (!sharedModulesPath().empty()) {
    cases.push_back({"a module larger than the player's memory",
                     [](const std::string& root) {
                       starter(root);
                       fs::remove_all(root + "/issue/tune");
                       // The module is too large by 170,240 - 155,088 = 15,152 bytes, which the
                       // issue's build must report before the run.
                       fs::copy_file(sharedModulesPath() + "/gweled-autonom.s3m", root + "/issue/gweled.s3m");
                     },
                     "--issue issue" + kRun, 1,
                     {"quovel: issue/gweled.s3m: needs 170,240 bytes of conventional memory (23 patterns of 14 channels",
                      "the player has 155,088: it prints \"Not enough memory!\""}});
    cases.push_back({"a module of 16-bit samples",
                     [](const std::string& root) { fs::copy_file(sharedModulesPath() + "/music-loser.s3m", root + "/m.s3m"); },
                     "--module m.s3m" + kRun, 0, {"quovel: warning: m.s3m: instruments 1, 2, 3, 4 and 5: a 16-bit sample"}});
  }
  runCases(cases);
}

// Faults in a key file end with status 2, not the 1 of a faulty issue. The length 10 given for the
// NUL case is needed, as a string made from the bare literal would stop at the NUL. The megabyte
// token is 1,048,576 sevens, of which the message may quote only the beginning.
TEST(IssueMessages, AKeyFileIsQuotedReadably) {
  runCases({
      {"a NUL", [](const std::string& root) { writeAll(root + "/k", std::string("30:En\0ter\n", 10)); }, "--key-file k" + kRun, 2,
       {"unknown key \"En\\0ter\""}},
      {"a byte order mark", [](const std::string& root) { writeAll(root + "/k", "\xEF\xBB\xBF" "30:Enter\n"); }, "--key-file k" + kRun, 0, {}},
      {"a token of a megabyte", [](const std::string& root) { writeAll(root + "/k", std::string(1 << 20, '7') + ":Enter\n"); },
       "--key-file k" + kRun, 2, {"7777…\" is not a frame number"}},
  });
}

// Keeps its own folder instead of using runCases, since it starts the program several times and
// changes the issue between the runs.
TEST(IssueMessages, ChangingThePaletteSaysHowToBringThePicturesAlong) {
  const std::string root = ::testing::TempDir() + "/quovel_palette_" + std::to_string(::getpid());
  fs::remove_all(root);
  fs::create_directories(root);
  starter(root);
  std::string palette = readText(root + "/issue/magazine_palette.txt");
  // Without this check a missing line would make the replace below throw instead of failing with a
  // clear message.
  ASSERT_NE(palette.find("\n0 0 0 0\n"), std::string::npos);
  // The 9 characters replaced include the newline on either side, so a longer line that merely
  // contains these digits cannot match.
  palette.replace(palette.find("\n0 0 0 0\n"), 9, "\n0 10 10 10\n");
  writeAll(root + "/issue/magazine_palette.txt", palette);
  std::string output;
  EXPECT_EQ(run(root, "--issue issue" + kRun, output), 0) << output;
  EXPECT_NE(output.find("quovel: warning: issue/magazine_palette.txt: issue/pictures/header.png, issue/labels/editorial.png"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("quovel --issue FOLDER --dump-content NEW writes every picture with it"), std::string::npos) << output;

  // Doing as it says brings the palettes along: no word of them afterwards.
  ASSERT_EQ(run(root, "--issue issue --dump-content new", output), 0) << output;
  // Brings back only the pictures and labels; the edited palette file stays as it is. Without
  // overwrite_existing the copy would fail on the files already there.
  for (const char* folder : {"pictures", "labels"})
    fs::copy(root + "/new/" + folder, root + "/issue/" + folder, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  EXPECT_EQ(run(root, "--issue issue" + kRun, output), 0) << output;
  // Each run replaces the output, so this looks at the last run alone: the warning is gone and no
  // other has come in its place.
  EXPECT_EQ(output, "");
  fs::remove_all(root);
}
