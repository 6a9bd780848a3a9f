// The charts are counted from the votes: points per rank, the tie rule, the movement marks against
// the last count, the rules page's filled-in fields and the voters' list in columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/diagnostics.h"
#include "content/charts/charts.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::vector<std::vector<std::string>>>;

const std::string kFixture = QUOVEL_SOURCE_DIR "/tests/fixtures/charts";
constexpr int kDemos = 1, kGroups = 3, kCoders = 4, kVoters = 13;

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The cells of a table line, between its vertical rules.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  for (size_t i = 0; i < line.size();) {
    if (line.compare(i, 3, "│") == 0 || line.compare(i, 3, "║") == 0) {
      out.push_back(trim(cell));
      cell.clear();
      i += 3;
    } else {
      cell += line[i++];
    }
  }
  if (!out.empty()) out.erase(out.begin());  // what stands left of the first rule
  return out;
}

// The cells of a chart's place (1-based): place, movement, name, group or bar, firsts, voters, points.
std::vector<std::string> place(const Entries& entries, int entry, int placeNumber) {
  const auto& page = entries.at(entry).at((placeNumber - 1) / 15);
  return cells(page.at(4 + (placeNumber - 1) % 15));
}

Entries build(const std::string& dir) {
  Entries entries;
  Diagnostics d;
  EXPECT_TRUE(buildCharts(dir, entries, d)) << shownErrors(d);
  return entries;
}

std::string copyFixture(const std::string& name) {
  std::string dir = ::testing::TempDir() + "/charts_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"votes.txt", "previous.txt", "rules.txt"}) fs::copy_file(kFixture + "/" + file, dir + "/" + file);
  return dir;
}

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

TEST(ChartsCounting, GivesFourteenEntriesOfTheirPageCounts) {
  Entries entries = build(kFixture);
  ASSERT_EQ(entries.size(), 14u);
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t expected = e == 1 ? 4 : e == 13 ? 3 : 1;
    EXPECT_EQ(entries[e].size(), expected) << "entry " << e;
    for (const auto& page : entries[e]) EXPECT_LE(page.size(), 20u) << "entry " << e;
  }
}

TEST(ChartsCounting, OrdersByPointsThenFirstPlacesThenVotersThenName) {
  Entries entries = build(kFixture);
  struct Row {
    const char* name;
    const char* group;
    const char* firsts;
    const char* voters;
    const char* points;
  };
  const Row expected[] = {
      {"Delta", "Dogs", "0", "3", "11"},   // most points, though never first
      {"Alpha", "Ants", "2", "2", "10"},   // more first places beat more voters
      {"Bravo", "Bees", "1", "3", "10"},
      {"Echo", "Eels", "0", "3", "7"},     // equal firsts: more voters
      {"Charlie", "Cats", "0", "2", "7"},
      {"Hotel", "Hens", "1", "1", "5"},    // all equal: the alphabet
      {"India", "Ibis", "1", "1", "5"},
      {"Foxtrot", "Foxes", "0", "1", "4"},
      {"Golf", "Geese", "0", "1", "4"},
  };
  for (int p = 1; p <= 9; ++p) {
    std::vector<std::string> row = place(entries, kDemos, p);
    ASSERT_EQ(row.size(), 7u) << "place " << p;
    const Row& want = expected[p - 1];
    EXPECT_EQ(row[0], std::to_string(p) + ".");
    EXPECT_EQ(row[2], want.name) << "place " << p;
    EXPECT_EQ(row[3], want.group) << "place " << p;
    EXPECT_EQ(row[4], want.firsts) << want.name;
    EXPECT_EQ(row[5], want.voters) << want.name;
    EXPECT_EQ(row[6], want.points) << want.name;
  }
  // An unfilled place keeps the table's rules but is empty.
  std::vector<std::string> empty = place(entries, kDemos, 10);
  ASSERT_EQ(empty.size(), 7u);
  for (const std::string& cell : empty) EXPECT_EQ(cell, "");
}

TEST(ChartsCounting, MarksMovementAgainstTheLastCount) {
  Entries entries = build(kFixture);
  const std::pair<int, const char*> marks[] = {
      {1, "+3"},   // Delta, 4th last time
      {2, "-1"},   // Alpha, 1st
      {3, "-1"},   // Bravo, 2nd
      {4, "+1"},   // Echo, 5th
      {5, "-2"},   // Charlie, 3rd
      {6, "NEW"},  // Hotel
      {8, "NEW"},  // Foxtrot
      {9, "=="},   // Golf, 9th again
  };
  for (const auto& [p, mark] : marks) EXPECT_EQ(place(entries, kDemos, p)[1], mark) << "place " << p;
  EXPECT_NE(entries[kDemos][0].back().find("vs. Old Count"), std::string::npos) << entries[kDemos][0].back();
}

TEST(ChartsCounting, CountsAPickWhateverItsCaseAndShowsTheFirstSpelling) {
  Entries entries = build(kFixture);
  // "bravo / BEES" on the third ballot is Bravo's third voter.
  EXPECT_EQ(place(entries, kDemos, 3)[2], "Bravo");
  EXPECT_EQ(place(entries, kDemos, 3)[5], "3");
  // A one-field chart: "Cats" and "cats" are one group with 3 + 3 points and the leader's full bar.
  std::vector<std::string> cats = place(entries, kGroups, 1);
  EXPECT_EQ(cats[2], "Cats");
  EXPECT_EQ(cats[6], "6");
  EXPECT_EQ(cats[3], "██████████████");
  std::vector<std::string> bees = place(entries, kGroups, 2);
  EXPECT_EQ(bees[2], "Bees");
  EXPECT_EQ(bees[1], "-1");
  EXPECT_EQ(bees[3], "████▌");  // 2 points of the leader's 6: 28 half cells x 2/6, rounded
}

TEST(ChartsCounting, APersonInNoGroupStandsWithADash) {
  Entries entries = build(kFixture);
  std::vector<std::string> solo = place(entries, kCoders, 1);
  EXPECT_EQ(solo[2], "Solo");
  EXPECT_EQ(solo[3], "-");
  std::vector<std::string> zed = place(entries, kCoders, 2);
  EXPECT_EQ(zed[2], "Zed");
  EXPECT_EQ(zed[3], "Ants");
}

TEST(ChartsCounting, ChangingAVoteChangesTheCharts) {
  std::string dir = copyFixture("changed_vote");
  // A sixth voter puts Golf first: 4 + 5 = 9 points lift it from 9th to 4th, over Echo's 7.
  append(dir + "/votes.txt", "\nvoter: Fay / Ferns / DK\n  demo: Golf / Geese\n");
  Entries entries = build(dir);
  std::vector<std::string> golf = place(entries, kDemos, 4);
  EXPECT_EQ(golf[2], "Golf");
  EXPECT_EQ(golf[1], "+5");
  EXPECT_EQ(golf[6], "9");
  EXPECT_EQ(place(entries, kDemos, 5)[2], "Echo");
  EXPECT_NE(entries[0][0][1].find("6 voters from 5 countries"), std::string::npos) << entries[0][0][1];
}

TEST(ChartsCounting, RulesPageFillsInTheCountsAndThePointsTable) {
  Entries entries = build(kFixture);
  const auto& page = entries[0][0];
  ASSERT_GE(page.size(), 9u);
  EXPECT_EQ(page[0], "RULES OF THE FIXTURE");
  EXPECT_EQ(page[1], "5 voters from 4 countries.");
  std::vector<std::string> heading = cells(page[3]);
  EXPECT_EQ(heading, (std::vector<std::string>{"Place in your list", "1st", "2nd", "3rd", "4th", "5th"}));
  EXPECT_EQ(cells(page[5]), (std::vector<std::string>{"Demos", "5", "4", "3", "2", "1"}));
  EXPECT_EQ(cells(page[6]), (std::vector<std::string>{"The other 11 charts", "3", "2", "1", "-", "-"}));
  EXPECT_EQ(page.back(), "The end.");
}

// The voter's cell in the voters' list, found by its handle: "Handle/Group CC".
std::string voterCell(const Entries& entries, const std::string& handle) {
  for (const auto& page : entries[kVoters])
    for (const std::string& line : page)
      for (const std::string& cell : cells(line))
        if (cell.rfind(handle, 0) == 0) return cell;
  return "";
}

TEST(ChartsCounting, VotersListIsSortedByHandleDownTheColumns) {
  Entries entries = build(kFixture);
  const auto& page = entries[kVoters][0];
  // "Élan" sorts as "Elan"; case is ignored ("cid").
  const char* expected[] = {"Ann/Ants", "Bob/Bees", "cid", "Dee/Dogs", "Élan/Eels"};
  const char* countries[] = {"NO", "SE", "FI", "NO", "FR"};
  for (int row = 0; row < 5; ++row) {
    std::vector<std::string> line = cells(page.at(2 + row));
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].substr(0, line[0].find(' ')), expected[row]) << line[0];
    EXPECT_EQ(line[0].substr(line[0].size() - 2), countries[row]) << line[0];
    EXPECT_EQ(line[1], "");
  }
  EXPECT_NE(page[0].find("5 voters from 4 countries"), std::string::npos) << page[0];
}

TEST(ChartsCounting, VotersListFillsColumnThenPageAndShortensLongGroups) {
  std::string dir = copyFixture("many_voters");
  std::ostringstream votes;
  for (int v = 0; v < 60; ++v) votes << "voter: V" << (v < 10 ? "0" : "") << v << " / NO\n  group: Ants\n";
  votes << "voter: Cinder / Ember Wagon / SE\n  group: Ants\n"
        << "voter: Postman Pat-tern / Tin Lantern / NL\n  group: Ants\n"
        << "voter: Staccato / Velvet Static / SE\n  group: Ants\n";
  std::ofstream(dir + "/votes.txt") << votes.str();
  Entries entries = build(dir);
  // Sorted: Cinder, Postman Pat-tern, Staccato, V00 ... V59; 16 rows to a column, 3 columns to a page.
  auto cellAt = [&](int page, int row, int column) { return cells(entries[kVoters][page].at(2 + row)).at(column); };
  EXPECT_EQ(cellAt(0, 0, 0), "Cinder/Ember Wag. SE");
  EXPECT_EQ(cellAt(0, 1, 0), "Postman Pat-tern  NL");  // no room for any of the group
  EXPECT_EQ(cellAt(0, 2, 0), "Staccato/Velvet.  SE");
  EXPECT_EQ(cellAt(0, 3, 0), "V00               NO");
  EXPECT_EQ(cellAt(0, 0, 1), "V13               NO");  // the 17th voter heads column 2
  EXPECT_EQ(cellAt(1, 0, 0), "V45               NO");  // the 49th heads page 2
  EXPECT_EQ(cellAt(1, 14, 0), "V59               NO");
  EXPECT_EQ(cellAt(1, 15, 0), "");
  EXPECT_EQ(voterCell(entries, "V59"), "V59               NO");
}

}  // namespace
