// A malformed charts source is refused with the file and line of the fault, and nothing is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "content/diagnostics.h"
#include "content/charts/charts.h"

namespace {

namespace fs = std::filesystem;

// The defaults form a valid set on their own, so a test that replaces one member has put its only
// fault there. The single voter also matters for RulesLineTooLong, whose <<voters>> is filled in
// as "1".
struct Sources {
  std::string votes = "voter: Ann / Ants / NO\n  demo: Alpha / Ants\n";
  std::string previous = "last count: Old\n[demo]\n1. Alpha / Ants\n";
  std::string rules = "RULES\n<<points>>\n";
};

struct Case {
  // Serves both as the test's name suffix and as part of its directory name, so it must be unique
  // in the table and hold just letters, digits or underscores, as GoogleTest demands.
  const char* name;
  const char* file;  // the source the case breaks: "votes", "previous" or "rules"
  // The whole content of that source, not an addition to the default text, so lines are counted
  // from its own first line.
  std::string text;
  std::string where;  // "<file>:<line>: " expected at the start of the message
  std::string what;   // expected within the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every votes case starts with two comment lines, so its faults are counted from line 3.
const std::string kHead = "# a comment\n\n";

// Some rows fix finer rules than their names tell. DuplicatePick and VoterTwice show that case and
// extra spaces do not make a new name, and that a different country does not make a new voter. A
// voter without picks is reported at the voter's own line, though this shows only at the next
// voter or the end of the file. RulesLineTooLong is measured after filling in: "We had 1 voters. "
// is 17 characters, plus 52 gives 69, where the raw line has 78.
const Case kCases[] = {
    {"UnknownChart", "votes", kHead + "voter: Ann / NO\ndemos: Alpha / Ants\n", "votes.txt:4: ", "unknown chart 'demos'"},
    {"DuplicatePick", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / Ants; Bravo / Bees; alpha /  ants\n", "votes.txt:4: ",
     "picked twice in 'demo'"},
    {"VoterTwice", "votes", kHead + "voter: Ann / Ants / NO\ndemo: Alpha / Ants\nvoter: ann / ANTS / SE\ndemo: Bravo / Bees\n",
     "votes.txt:5: ", "already voted on line 3"},
    {"EmptyVoterName", "votes", kHead + "voter:  / Ants / NO\ndemo: Alpha / Ants\n", "votes.txt:3: ", "empty name"},
    {"EmptyPickName", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / Ants; ; Bravo / Bees\n", "votes.txt:4: ", "empty pick"},
    {"EmptyGroupOfAPick", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / \n", "votes.txt:4: ", "empty name"},
    {"NoPicksAfterChart", "votes", kHead + "voter: Ann / NO\ndemo:\n", "votes.txt:4: ", "no picks after 'demo:'"},
    {"TooManyPicks", "votes", kHead + "voter: Ann / NO\ngroup: Ants; Bees; Cats; Dogs\n", "votes.txt:4: ", "at most 3 picks"},
    {"PickWithoutGroup", "votes", kHead + "voter: Ann / NO\ndemo: Alpha\n", "votes.txt:4: ", "'Name / Group'"},
    {"PersonWithTwoGroups", "votes", kHead + "voter: Ann / NO\ncoder: Zed / Ants / Bees\n", "votes.txt:4: ",
     "'Handle / Group' or 'Handle'"},
    {"GroupWithSecondField", "votes", kHead + "voter: Ann / NO\ngroup: Ants / Norway\n", "votes.txt:4: ", "a name alone"},
    {"PicksBeforeAnyVoter", "votes", kHead + "demo: Alpha / Ants\n", "votes.txt:3: ", "before the first 'voter:'"},
    {"ChartTwiceInABallot", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / Ants\ndemo: Bravo / Bees\n", "votes.txt:5: ",
     "given twice for voter 'Ann' (first on line 4)"},
    {"VoterWithoutPicks", "votes", kHead + "voter: Ann / NO\nvoter: Bob / SE\ndemo: Alpha / Ants\n", "votes.txt:3: ", "gives no picks"},
    {"LastVoterWithoutPicks", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / Ants\nvoter: Bob / SE\n", "votes.txt:5: ",
     "gives no picks"},
    {"CountryNotACode", "votes", kHead + "voter: Ann / Norway\ndemo: Alpha / Ants\n", "votes.txt:3: ", "two-letter code"},
    {"VoterFields", "votes", kHead + "voter: Ann\ndemo: Alpha / Ants\n", "votes.txt:3: ", "'Handle / Group / CC'"},
    {"NoColon", "votes", kHead + "voter: Ann / NO\ndemo Alpha / Ants\n", "votes.txt:4: ", "expected 'voter:'"},
    {"CharacterOutsideCodePage", "votes", kHead + "voter: Ann / NO\ndemo: \u201cAlpha\u201d / Ants\n", "votes.txt:4: ", "U+201C"},
    {"Tab", "votes", kHead + "voter: Ann / NO\ndemo:\tAlpha / Ants\n", "votes.txt:4: ", "a tab"},
    {"BadUtf8", "votes", kHead + "voter: Ann / NO\ndemo: Alpha\xC3 / Ants\n", "votes.txt:4: ", "not valid UTF-8"},
    {"NameTooLong", "votes", kHead + "voter: Ann / NO\ndemo: An Extremely Long Demo Name / Ants\n", "votes.txt:4: ",
     "longer than 20 characters"},
    {"GroupTooLong", "votes", kHead + "voter: Ann / NO\ndemo: Alpha / Seventeen Letters\n", "votes.txt:4: ",
     "longer than 16 characters"},
    {"HandleTooLong", "votes", kHead + "voter: Annabelle the Swapper / NO\ndemo: Alpha / Ants\n", "votes.txt:3: ",
     "longer than 16 characters"},
    {"PreviousUnknownChart", "previous", "last count: Old\n[demos]\n1. Alpha / Ants\n", "previous.txt:2: ", "unknown chart '[demos]'"},
    {"PreviousPlaceTwice", "previous", "[demo]\n1. Alpha / Ants\n1. Bravo / Bees\n", "previous.txt:3: ", "place 1 given twice"},
    {"PreviousPickTwice", "previous", "[demo]\n1. Alpha / Ants\n2. ALPHA / Ants\n", "previous.txt:3: ", "already placed on line 2"},
    {"PreviousNoPlace", "previous", "[demo]\nAlpha / Ants\n", "previous.txt:2: ", "'<place>. <pick>'"},
    {"PreviousBeforeAChart", "previous", "1. Alpha / Ants\n", "previous.txt:1: ", "before the first '[chart]'"},
    {"PreviousChartTwice", "previous", "[demo]\n1. Alpha / Ants\n[demo]\n2. Bravo / Bees\n", "previous.txt:3: ", "given twice"},
    {"PreviousWrongFields", "previous", "[group]\n1. Ants / Norway\n", "previous.txt:2: ", "a name alone"},
    {"RulesUnknownField", "rules", "RULES\nWe had <<votes>> votes.\n", "rules.txt:2: ", "unknown field '<<votes>>'"},
    {"RulesLineTooLong", "rules", "RULES\nWe had <<voters>> voters. " + std::string(52, 'x') + "\n", "rules.txt:2: ",
     "line of 69 characters"},
    {"RulesTooManyLines", "rules", std::string("RULES\n<<points>>\n") + [] {
       // The limit applies to the finished page, not the source: the title, 6 lines of table in
       // place of <<points>> and these 14 make 21, from a source of just 16 lines. The fault
       // belongs to no single line, hence the expected "rules.txt: " without a number.
       std::string lines;
       for (int k = 0; k < 14; ++k) lines += "line\n";
       return lines;
     }(), "rules.txt: ", "the rules page has 21 lines"},
};

// Each caller passes its own name, so tests do not share a directory, and what an earlier run left
// there is removed first. The temporary streams close at the end of their statements, so the files
// are complete when the path is returned.
std::string writeSources(const std::string& name, const Sources& sources) {
  std::string dir = ::testing::TempDir() + "/charts_errors_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "/votes.txt") << sources.votes;
  std::ofstream(dir + "/previous.txt") << sources.previous;
  std::ofstream(dir + "/rules.txt") << sources.rules;
  return dir;
}

class ChartsErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ChartsErrors, NamesFileAndLine) {
  const Case& c = GetParam();
  Sources sources;
  // Held as a std::string so that == compares the text; on the bare pointers it would compare
  // addresses. The conditional below yields the chosen member itself, which is then assigned to; a
  // name other than "votes" or "previous" selects the rules.
  std::string file = c.file;
  (file == "votes" ? sources.votes : file == "previous" ? sources.previous : sources.rules) = c.text;
  std::string dir = writeSources(c.name, sources);
  std::vector<std::vector<std::vector<std::string>>> entries;
  Diagnostics d;
  EXPECT_FALSE(buildCharts(dir, entries, d));
  const std::string error = shownErrors(d);
  // With a start position of 0, rfind can match only at the beginning, so the expected fault must
  // be the first one shown. Further messages after it would not fail the case.
  EXPECT_EQ(error.rfind(dir + "/" + c.where, 0), 0u) << error;
  EXPECT_NE(error.find(c.what), std::string::npos) << error;
  EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Malformed, ChartsErrors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ChartsErrorsBaseline, TheUnbrokenSourcesBuild) {
  std::string dir = writeSources("baseline", Sources{});
  std::vector<std::vector<std::vector<std::string>>> entries;
  Diagnostics d;
  EXPECT_TRUE(buildCharts(dir, entries, d)) << shownErrors(d);
  // One ballot is enough for the full set: the rules page, the 12 charts and the voters' list.
  EXPECT_EQ(entries.size(), 14u);
}

TEST(ChartsErrorsBaseline, AMissingSourceIsNamed) {
  std::string dir = writeSources("missing", Sources{});
  fs::remove(dir + "/previous.txt");
  std::vector<std::vector<std::vector<std::string>>> entries;
  Diagnostics d;
  EXPECT_FALSE(buildCharts(dir, entries, d));
  // Compared whole, so the missing file must be the only complaint, and it carries no line number.
  EXPECT_EQ(shownErrors(d), dir + "/previous.txt: cannot be opened");
}

TEST(ChartsErrorsBaseline, MoreVotersThanTheListHoldsIsNamedAtTheFirstThatDoesNotFit) {
  std::ostringstream votes;
  for (int v = 0; v < 145; ++v) votes << "voter: V" << v << " / NO\n  group: Ants\n";
  Sources sources;
  sources.votes = votes.str();
  std::string dir = writeSources("too_many_voters", sources);
  std::vector<std::vector<std::vector<std::string>>> entries;
  Diagnostics d;
  EXPECT_FALSE(buildCharts(dir, entries, d));
  const std::string error = shownErrors(d);
  EXPECT_EQ(error.rfind(dir + "/votes.txt:289: ", 0), 0u) << error;  // the 145th voter's line
  EXPECT_NE(error.find("more voters than the voters' list holds (144)"), std::string::npos) << error;
}

// Every fault of every source at once: a bad line is reported and skipped, the next one read.
TEST(ChartsErrorsBaseline, EveryFaultOfEverySourceIsNamedInOneCount) {
  Sources sources;
  // Ann's two chart lines are both faulty, yet she must not also be reported as giving no picks.
  // Bob's line lacks a country, and the well-formed pick below it goes with him. Cid's valid
  // ballot follows, so reading has to recover after the bad voter.
  sources.votes = "voter: Ann / NO\ndemo: Alpha\ndemos: Beta / Bees\nvoter: Bob\ndemo: Gamma / Gees\nvoter: Cid / SE\n"
                  "group: Ants\n";
  sources.previous = "[demo]\n1. Alpha / Ants\nnot a place\n";
  sources.rules = "We had <<votes>> votes.\n";
  std::string dir = writeSources("every_fault", sources);
  std::vector<std::vector<std::vector<std::string>>> entries;
  Diagnostics d;
  EXPECT_FALSE(buildCharts(dir, entries, d));
  // The order is part of the check: votes, previous, rules, and by line within each. The whole
  // list is compared, so an extra follow-on message fails here, which the table's cases would let
  // pass.
  const std::vector<std::string> expected = {
      dir + "/votes.txt:2: 'demo' picks are 'Name / Group': 'Alpha'",
      dir + "/votes.txt:3: unknown chart 'demos' (charts: demo, intro, group, coder, musician, graphician, swapper, diskmag, "
            "board, party, musicdisk, newcomer)",
      dir + "/votes.txt:4: a voter is 'Handle / Group / CC' or 'Handle / CC'",
      dir + "/previous.txt:3: expected '<place>. <pick>'",
      dir + "/rules.txt:1: unknown field '<<votes>>' (fields: <<points>> alone on a line, <<voters>>, <<countries>>)",
  };
  EXPECT_EQ(d.errors, expected) << "the picks of the malformed voter on line 4 are skipped, not reported";
  EXPECT_TRUE(entries.empty());
}

}  // namespace
