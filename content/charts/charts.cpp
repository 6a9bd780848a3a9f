// Counting the charts from the readers' votes and laying out the Charts entries.
//
// The rules of the count, as the rules page states them:
// - Each chart takes a ranked list of picks from every voter: five for the demos, three for every
//   other chart. A pick at rank r of a chart with n picks earns n + 1 - r points (5-4-3-2-1 and
//   3-2-1).
// - Order: more points first; on equal points more first places, then more voters who named it,
//   then the name in alphabetical order (case ignored). Every entry gets its own place.
// - Movement against the last count: "NEW" not in the last count, "+n" up n places, "-n" down n
//   places, "==" the same place.
// - A pick is identified by its fields with case and repeated spaces ignored; the first spelling
//   met in votes.txt is the one shown. A production is "Name / Group"; a person is "Handle / Group"
//   or, for someone in no group, "Handle" alone; a group, board or party is a name alone.
#include "content/charts/charts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "content/cp437.h"
#include "content/diagnostics.h"
#include "content/source_text.h"
#include "content/source_file.h"

namespace {

using Page = std::vector<std::string>;
using Entry = std::vector<Page>;
constexpr int kPageLines = 20;
constexpr int kLineChars = 68;
constexpr int kChartRowsPerPage = 15;     // lines 4-18 of a chart page
constexpr int kNameChars = 20;            // the name column of a chart
constexpr int kSecondChars = 16;          // the group column of a chart
constexpr int kBarHalves = 28;            // the points bar of a one-field chart: 14 cells of two halves
constexpr int kHandleChars = 16;
constexpr int kCountChars = 16;           // the last count's name in the legend
constexpr int kVoterPages = 3;
constexpr int kVoterColumns = 3;
constexpr int kVoterRows = 16;            // lines 2-17 of a voters' page
constexpr int kVoterNameChars = 17;       // "Handle/Group" in a voters' cell, before the country
constexpr int kVoterCapacity = kVoterPages * kVoterColumns * kVoterRows;

// What a pick of a chart consists of.
enum class Fields {
  kNameAlone,      // a group, board or party; the chart shows a points bar in the group column
  kNameAndGroup,   // a production: "Name / Group"
  kGroupIfAny,     // a person: "Handle / Group", or "Handle" for someone in no group
};

struct ChartKind {
  const char* key;      // as written in votes.txt and previous.txt
  const char* title;    // after "TOP <n> " in the title bar
  const char* nameHeading;
  Fields fields;
  int picks;            // the most picks a voter gives; rank r earns picks + 1 - r points
  int pages;            // 15 places per page
};

// Entries 1-12 of the Charts list, in list order.
constexpr ChartKind kCharts[] = {
    {"demo", "DEMOS", "Demo", Fields::kNameAndGroup, 5, 4},
    {"intro", "INTROS", "Intro", Fields::kNameAndGroup, 3, 1},
    {"group", "GROUPS", "Group", Fields::kNameAlone, 3, 1},
    {"coder", "CODERS", "Coder", Fields::kGroupIfAny, 3, 1},
    {"musician", "MUSICIANS", "Musician", Fields::kGroupIfAny, 3, 1},
    {"graphician", "GRAPHICIANS", "Graphician", Fields::kGroupIfAny, 3, 1},
    {"swapper", "SWAPPERS", "Swapper", Fields::kGroupIfAny, 3, 1},
    {"diskmag", "DISKMAGS", "Diskmag", Fields::kNameAndGroup, 3, 1},
    {"board", "BOARDS", "Board", Fields::kNameAlone, 3, 1},
    {"party", "PARTIES OF 1994", "Party", Fields::kNameAlone, 3, 1},
    {"musicdisk", "MUSIC DISKS", "Music disk", Fields::kNameAndGroup, 3, 1},
    {"newcomer", "NEWCOMERS", "Newcomer", Fields::kNameAlone, 3, 1},
};
constexpr int kChartCount = static_cast<int>(sizeof kCharts / sizeof kCharts[0]);

struct SourceLine {
  int number;
  std::string text;
};

struct Item {
  std::string name;
  std::string second;  // empty in one-field charts
  std::string key;
  int points = 0;
  int firsts = 0;
  int voters = 0;
};

struct Tally {
  std::vector<Item> items;
  std::map<std::string, size_t> index;  // key -> items
  int voters = 0;                       // voters who gave picks in this chart
};

struct Voter {
  std::string handle;
  std::string group;  // may be empty
  std::string country;
};

struct Count {
  std::vector<Voter> voters;
  std::set<std::string> countries;
  Tally tallies[kChartCount];
  std::map<std::string, int> previous[kChartCount];  // key -> place in the last count
  std::string lastCount = "the last count";
};

// --- text helpers -------------------------------------------------------------------------------

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string trimRight(const std::string& s) {
  size_t b = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(0, b + 1);
}

// Sources are checked to be valid UTF-8 when read, so counting lead bytes counts characters.
int charCount(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string firstChars(const std::string& s, int n) {
  size_t i = 0;
  for (int k = 0; k < n && i < s.size(); ++k) decodeUtf8(s, i);
  return s.substr(0, i);
}

std::string padRight(const std::string& s, int width) {
  int n = charCount(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string padLeft(const std::string& s, int width) {
  int n = charCount(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string repeat(const std::string& glyph, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += glyph;
  return s;
}

// Case and repeated spaces don't tell two picks apart.
std::string foldKey(const std::string& s) {
  std::string key;
  for (unsigned char c : s) {
    if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
  }
  return trimRight(key);
}

// Alphabetical order reads accented letters as their plain letter: "Élan" sorts among the E's.
std::string sortKey(const std::string& s) {
  static const std::pair<const char*, const char*> kPlain[] = {
      {"äåàáâÄÅ", "a"}, {"æÆ", "ae"}, {"çÇ", "c"}, {"éèêëÉ", "e"}, {"ïîìí", "i"}, {"ñÑ", "n"},
      {"öòóôÖ", "o"}, {"üùúûÜ", "u"}, {"ÿ", "y"}, {"ß", "ss"}};
  std::string key;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    decodeUtf8(s, i);
    std::string ch = s.substr(start, i - start);
    std::string plain = ch;
    for (const auto& [letters, base] : kPlain)
      if (ch.size() > 1 && std::string(letters).find(ch) != std::string::npos) plain = base;
    key += plain;
  }
  return foldKey(key);
}

std::vector<std::string> splitTrimmed(const std::string& s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    parts.push_back(trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::string number(int n) { return std::to_string(n); }

std::string ordinal(int n) {
  const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return number(n) + suffix;
}

// "DEMOS" -> "Demos", "PARTIES OF 1994" -> "Parties of 1994".
std::string sentenceCase(const std::string& s) {
  std::string out = s;
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}

// Left text at column 0, right text ending at the last column.
std::string spread(const std::string& left, const std::string& right) {
  int gap = kLineChars - charCount(left) - charCount(right);
  return left + std::string(gap > 1 ? gap : 1, ' ') + right;
}

std::string centred(const std::string& s, int width) {
  int pad = (width - charCount(s)) / 2;
  return std::string(pad > 0 ? pad : 0, ' ') + s;
}

// Puts text over the middle of line (both as whole characters).
std::string overlayCentre(const std::string& line, const std::string& text) {
  std::u32string base, over;
  for (size_t i = 0; i < line.size();) base.push_back(static_cast<char32_t>(decodeUtf8(line, i)));
  for (size_t i = 0; i < text.size();) over.push_back(static_cast<char32_t>(decodeUtf8(text, i)));
  if (over.size() > base.size()) return line;
  size_t at = (base.size() - over.size()) / 2;
  for (size_t k = 0; k < over.size(); ++k) base[at + k] = over[k];
  std::string out;
  for (char32_t u : base) out += utf8Of(u);
  return out;
}

// --- reading the sources ------------------------------------------------------------------------

std::string joinPath(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Reads a source's lines and checks that every character is UTF-8 and in code page 437.
bool readSource(const std::string& path, std::vector<SourceLine>& lines, Diagnostics& d) {
  std::string text, why;
  const bool votes = path.size() >= 9 && path.compare(path.size() - 9, 9, "votes.txt") == 0;
  if (SourceStatus s = readSource(path, votes ? SourceKind::Votes : SourceKind::Text, text, why); s != SourceStatus::Read) {
    d.error(path, 0, s == SourceStatus::Missing ? "cannot be opened" : why);
    return false;
  }
  int number = 0;
  for (const std::string& line : splitLines(text)) {
    ++number;
    std::string fault;
    int column = 0;
    for (size_t i = 0; i < line.size() && fault.empty();) {
      ++column;
      int64_t u = decodeUtf8(line, i);
      if (u < 0) {
        fault = "column " + std::to_string(column) + ": not valid UTF-8";
      } else if (u == '\t') {
        fault = "column " + std::to_string(column) + ": a tab; use spaces";
      } else if (unicodeToCp437(static_cast<char32_t>(u)) < 0 || u < 0x20) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
        fault = "column " + std::to_string(column) + ": character " + code + " is not in code page 437 (use ' \" - ... instead)";
      }
    }
    // A line that cannot be read is reported and left out; the lines after it are still checked.
    if (!fault.empty()) d.error(path, number, fault);
    else lines.push_back({number, line});
  }
  return true;
}

bool isComment(const std::string& line) {
  std::string t = trim(line);
  return t.empty() || t[0] == '#';
}

int findChart(const std::string& key) {
  for (int c = 0; c < kChartCount; ++c)
    if (key == kCharts[c].key) return c;
  return -1;
}

std::string chartKeys() {
  std::string keys;
  for (const ChartKind& kind : kCharts) keys += (keys.empty() ? "" : ", ") + std::string(kind.key);
  return keys;
}

// A pick of chart kind, as its Fields say.
bool parseItem(const std::string& text, const ChartKind& kind, Item& item, std::string& why) {
  std::vector<std::string> fields = splitTrimmed(text, '/');
  for (const std::string& field : fields)
    if (field.empty()) {
      why = "an empty name in '" + shownValue(text) + "'";
      return false;
    }
  if (kind.fields == Fields::kNameAndGroup && fields.size() != 2) {
    why = std::string("'") + kind.key + "' picks are 'Name / Group': '" + shownValue(text) + "'";
    return false;
  }
  if (kind.fields == Fields::kGroupIfAny && fields.size() > 2) {
    why = std::string("'") + kind.key + "' picks are 'Handle / Group' or 'Handle': '" + shownValue(text) + "'";
    return false;
  }
  if (kind.fields == Fields::kNameAlone && fields.size() != 1) {
    why = std::string("'") + kind.key + "' picks are a name alone, without ' / ': '" + shownValue(text) + "'";
    return false;
  }
  bool twoFields = fields.size() == 2;
  if (charCount(fields[0]) > kNameChars) {
    why = "'" + shownValue(fields[0]) + "' is longer than " + number(kNameChars) + " characters";
    return false;
  }
  if (twoFields && charCount(fields[1]) > kSecondChars) {
    why = "'" + shownValue(fields[1]) + "' is longer than " + number(kSecondChars) + " characters";
    return false;
  }
  item.name = fields[0];
  item.second = twoFields ? fields[1] : "";
  item.key = twoFields ? foldKey(item.name) + " / " + foldKey(item.second) : foldKey(item.name);
  return true;
}

/* votes.txt: '#' starts a comment line. A ballot starts with "voter: Handle / Group / CC" (or
   "voter: Handle / CC" for a voter without a group; CC is the two-letter country code) and goes on
   with lines "<chart>: pick; pick; ..." best first. A voter is a handle within a group: the same
   pair twice is refused, two sceners of one handle in different groups are two voters. */
bool parseVotes(const std::string& path, Count& count, Diagnostics& d) {
  const size_t errorsBefore = d.errors.size();
  std::vector<SourceLine> lines;
  if (!readSource(path, lines, d)) return false;
  std::map<std::string, int> voterLines;  // handle/group key -> line
  int ballotLine = 0;                     // the open ballot's voter line, 0 before the first
  std::string ballotHandle;
  bool ballotHasPicks = false;
  bool ballotRefused = false;     // the open ballot's voter line was malformed: its picks are skipped
  std::map<int, int> chartLines;  // chart -> line, in the open ballot
  auto closeBallot = [&]() {
    if (ballotLine != 0 && !ballotHasPicks && !ballotRefused)
      d.error(path, ballotLine, "voter '" + shownValue(ballotHandle) + "' gives no picks");
  };
  // A malformed line is reported and skipped; a malformed voter line takes its picks with it.
  for (const SourceLine& source : lines) {
    if (isComment(source.text)) continue;
    const int line = source.number;
    size_t colon = source.text.find(':');
    if (colon == std::string::npos) {
      d.error(path, line, "expected 'voter:' or a chart name and ':'");
      continue;
    }
    std::string key = trim(source.text.substr(0, colon));
    std::string value = trim(source.text.substr(colon + 1));
    if (key == "voter") {
      closeBallot();
      ballotLine = source.number;
      ballotRefused = true;
      chartLines.clear();
      std::vector<std::string> fields = splitTrimmed(value, '/');
      if (fields.size() < 2 || fields.size() > 3) {
        d.error(path, line, "a voter is 'Handle / Group / CC' or 'Handle / CC'");
        continue;
      }
      if (std::any_of(fields.begin(), fields.end(), [](const std::string& field) { return field.empty(); })) {
        d.error(path, line, "an empty name in the voter line");
        continue;
      }
      Voter voter{fields[0], fields.size() == 3 ? fields[1] : "", fields.back()};
      if (charCount(voter.handle) > kHandleChars) {
        d.error(path, line, "the handle '" + shownValue(voter.handle) + "' is longer than " + number(kHandleChars) + " characters");
        continue;
      }
      const std::string& cc = voter.country;
      if (cc.size() != 2 || cc[0] < 'A' || cc[0] > 'Z' || cc[1] < 'A' || cc[1] > 'Z') {
        d.error(path, line, "the country '" + shownValue(cc) + "' is not a two-letter code like NO");
        continue;
      }
      std::string voterKey = foldKey(voter.handle) + " / " + foldKey(voter.group);
      auto seen = voterLines.find(voterKey);
      if (seen != voterLines.end()) {
        d.error(path, line, "voter '" + shownValue(voter.handle) + "' already voted on line " + number(seen->second));
        continue;
      }
      if (static_cast<int>(count.voters.size()) == kVoterCapacity) {
        d.error(path, line, "more voters than the voters' list holds (" + number(kVoterCapacity) + ")");
        continue;
      }
      voterLines[voterKey] = source.number;
      count.voters.push_back(voter);
      count.countries.insert(voter.country);
      ballotHandle = voter.handle;
      ballotHasPicks = false;
      ballotRefused = false;
      continue;
    }
    int chart = findChart(key);
    if (chart < 0) {
      d.error(path, line, "unknown chart '" + shownValue(key) + "' (charts: " + chartKeys() + ")");
      continue;
    }
    if (ballotRefused) continue;
    if (ballotLine == 0) {
      d.error(path, line, "picks before the first 'voter:' line");
      continue;
    }
    const ChartKind& kind = kCharts[chart];
    auto earlier = chartLines.find(chart);
    if (earlier != chartLines.end()) {
      d.error(path, line, std::string("'") + kind.key + "' given twice for voter '" + shownValue(ballotHandle) + "' (first on line " + number(earlier->second) + ")");
      continue;
    }
    chartLines[chart] = source.number;
    ballotHasPicks = true;  // a malformed pick line is its own fault, not a ballot without picks
    if (value.empty()) {
      d.error(path, line, std::string("no picks after '") + kind.key + ":'");
      continue;
    }
    std::vector<std::string> picks = splitTrimmed(value, ';');
    if (static_cast<int>(picks.size()) > kind.picks) {
      d.error(path, line, std::string("'") + kind.key + "' takes at most " + number(kind.picks) + " picks, this voter gives " + number(static_cast<int>(picks.size())));
      continue;
    }
    std::vector<Item> ballot;
    std::string fault;  // the line's first bad pick: the line is reported once and not counted
    for (const std::string& pick : picks) {
      Item item;
      std::string why;
      if (pick.empty()) {
        fault = "an empty pick in '" + std::string(kind.key) + "'";
      } else if (!parseItem(pick, kind, item, why)) {
        fault = why;
      } else if (std::any_of(ballot.begin(), ballot.end(), [&](const Item& other) { return other.key == item.key; })) {
        fault = "'" + shownValue(pick) + "' picked twice in '" + kind.key + "'";
      }
      if (!fault.empty()) break;
      ballot.push_back(item);
    }
    if (!fault.empty()) {
      d.error(path, line, fault);
      continue;
    }
    Tally& tally = count.tallies[chart];
    for (size_t rank = 0; rank < ballot.size(); ++rank) {
      auto found = tally.index.find(ballot[rank].key);
      if (found == tally.index.end()) {
        found = tally.index.emplace(ballot[rank].key, tally.items.size()).first;
        tally.items.push_back(ballot[rank]);
      }
      Item& item = tally.items[found->second];
      item.points += kind.picks - static_cast<int>(rank);
      item.firsts += rank == 0 ? 1 : 0;
      item.voters += 1;
    }
    tally.voters += 1;
    ballotHasPicks = true;
  }
  closeBallot();
  return d.errors.size() == errorsBefore;
}

/* previous.txt: '#' starts a comment line. "last count: <name>" names the count compared with; a
   line "[<chart>]" opens a chart, and its lines "<place>. <pick>" give the places. */
bool parsePrevious(const std::string& path, Count& count, Diagnostics& d) {
  const size_t errorsBefore = d.errors.size();
  std::vector<SourceLine> lines;
  if (!readSource(path, lines, d)) return false;
  bool chartRefused = false;  // the open "[chart]" line was malformed: its places are skipped
  int chart = -1;
  std::set<int> chartsSeen;
  std::map<int, int> placeLines;
  std::map<std::string, int> itemLines;
  for (const SourceLine& source : lines) {
    if (isComment(source.text)) continue;
    const int line = source.number;
    std::string text = trim(source.text);
    if (text.rfind("last count:", 0) == 0) {
      std::string name = trim(text.substr(11));
      if (name.empty() || charCount(name) > kCountChars) {
        d.error(path, line, "the last count's name must be 1 to " + number(kCountChars) + " characters");
        continue;
      }
      count.lastCount = name;
      continue;
    }
    if (text.front() == '[') {
      chartRefused = true;
      if (text.back() != ']' || (chart = findChart(trim(text.substr(1, text.size() - 2)))) < 0) {
        d.error(path, line, "unknown chart '" + shownValue(text) + "' (charts: " + chartKeys() + ")");
        continue;
      }
      if (!chartsSeen.insert(chart).second) {
        d.error(path, line, std::string("the chart '") + kCharts[chart].key + "' is given twice");
        continue;
      }
      chartRefused = false;
      placeLines.clear();
      itemLines.clear();
      continue;
    }
    if (chartRefused) continue;
    if (chart < 0) {
      d.error(path, line, "a place before the first '[chart]' line");
      continue;
    }
    size_t dot = text.find('.');
    int place = 0;
    bool digits = dot != std::string::npos && dot > 0 && dot <= 3;
    for (size_t i = 0; digits && i < dot; ++i) {
      if (text[i] < '0' || text[i] > '9') digits = false;
      else place = place * 10 + (text[i] - '0');
    }
    if (!digits || place == 0) {
      d.error(path, line, "expected '<place>. <pick>'");
      continue;
    }
    if (placeLines.count(place)) {
      d.error(path, line, "place " + number(place) + " given twice (first on line " + number(placeLines[place]) + ")");
      continue;
    }
    Item item;
    std::string why;
    if (!parseItem(trim(text.substr(dot + 1)), kCharts[chart], item, why)) {
      d.error(path, line, why);
      continue;
    }
    if (itemLines.count(item.key)) {
      d.error(path, line, "'" + shownValue(item.name) + "' already placed on line " + number(itemLines[item.key]));
      continue;
    }
    placeLines[place] = source.number;
    itemLines[item.key] = source.number;
    count.previous[chart][item.key] = place;
  }
  return d.errors.size() == errorsBefore;
}

// --- laying out ---------------------------------------------------------------------------------

std::vector<const Item*> ranked(const Tally& tally) {
  std::vector<const Item*> order;
  for (const Item& item : tally.items) order.push_back(&item);
  std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    if (a->points != b->points) return a->points > b->points;
    if (a->firsts != b->firsts) return a->firsts > b->firsts;
    if (a->voters != b->voters) return a->voters > b->voters;
    return a->key < b->key;
  });
  return order;
}

std::string movement(int place, int before) {
  if (before == 0) return "NEW";
  if (before == place) return "==";
  return before > place ? "+" + number(before - place) : "-" + number(place - before);
}

std::string pointsBar(int points, int best) {
  if (points <= 0 || best <= 0) return "";
  int halves = std::max(1, (kBarHalves * points + best / 2) / best);
  return repeat("█", halves / 2) + (halves % 2 ? "▌" : "");
}

// Column widths of a chart table: place, movement, name, group or bar, first places, voters, points.
constexpr int kColumns[7] = {3, 5, 2 + kNameChars, 1 + kSecondChars, 4, 4, 5};

std::string ruleLine(const char* left, const char* join, const char* right, const char* fill) {
  std::string line = left;
  for (int c = 0; c < 7; ++c) line += repeat(fill, kColumns[c]) + (c < 6 ? join : right);
  return line;
}

std::string tableRow(const std::string (&cells)[7]) {
  std::string line = "║";
  for (int c = 0; c < 7; ++c) line += padRight(cells[c], kColumns[c]) + (c < 6 ? "│" : "║");
  return line;
}

Page chartPage(const ChartKind& kind, const Count& count, int chart, const std::vector<const Item*>& order, int page) {
  int places = kind.pages * kChartRowsPerPage;
  int first = page * kChartRowsPerPage + 1;
  std::string title = "▓▒░ TOP " + number(places) + " " + kind.title + " ░▒▓";
  std::string info = number(static_cast<int>(order.size())) + " named by " + number(count.tallies[chart].voters) + " voters";
  if (kind.pages > 1)
    info = "places " + number(first) + "-" + number(first + kChartRowsPerPage - 1) + " · page " + number(page + 1) + "/" +
           number(kind.pages) + " · " + number(count.tallies[chart].voters) + " voters";
  Page lines;
  lines.push_back(spread(title, info));
  lines.push_back(ruleLine("╔", "╤", "╗", "═"));
  std::string headings[7] = {"Pos", " Move", std::string(" ") + kind.nameHeading,
                             kind.fields == Fields::kNameAlone ? "" : " Group", "1st", "Vote", " Pts"};
  lines.push_back(tableRow(headings));
  lines.push_back(ruleLine("╟", "┼", "╢", "─"));
  int best = order.empty() ? 0 : order.front()->points;
  for (int row = 0; row < kChartRowsPerPage; ++row) {
    int place = first + row;
    std::string cells[7];
    if (place <= static_cast<int>(order.size())) {
      const Item& item = *order[place - 1];
      auto before = count.previous[chart].find(item.key);
      cells[0] = padLeft(number(place) + ".", 3);
      cells[1] = " " + movement(place, before == count.previous[chart].end() ? 0 : before->second);
      cells[2] = " " + item.name;
      cells[3] = " " + (kind.fields == Fields::kNameAlone ? pointsBar(item.points, best) : item.second.empty() ? "-" : item.second);
      cells[4] = padLeft(number(item.firsts), 3);
      cells[5] = padLeft(number(item.voters), 3);
      cells[6] = padLeft(number(item.points), 4);
    }
    lines.push_back(tableRow(cells));
  }
  std::string legend = "╡ vs. " + count.lastCount + ": NEW entry · +n up · -n down · == held ╞";
  lines.push_back(overlayCentre(ruleLine("╚", "╧", "╝", "═"), legend));
  return lines;
}

std::string voterName(const Voter& voter) {
  if (voter.group.empty()) return voter.handle;
  std::string full = voter.handle + "/" + voter.group;
  if (charCount(full) <= kVoterNameChars) return full;
  int room = kVoterNameChars - charCount(voter.handle) - 2;
  return room >= 2 ? voter.handle + "/" + trimRight(firstChars(voter.group, room)) + "." : voter.handle;
}

Entry votersEntry(const Count& count) {
  std::vector<const Voter*> sorted;
  for (const Voter& voter : count.voters) sorted.push_back(&voter);
  std::sort(sorted.begin(), sorted.end(), [](const Voter* a, const Voter* b) {
    std::string ka = sortKey(a->handle), kb = sortKey(b->handle);
    return ka != kb ? ka < kb : sortKey(a->group) < sortKey(b->group);
  });
  const int widths[kVoterColumns] = {21, 21, 22};
  auto rule = [&](const char* left, const char* join, const char* right) {
    std::string line = left;
    for (int c = 0; c < kVoterColumns; ++c) line += repeat("─", widths[c]) + (c + 1 < kVoterColumns ? join : right);
    return line;
  };
  Entry entry;
  for (int page = 0; page < kVoterPages; ++page) {
    Page lines;
    lines.push_back(spread("▓▒░ THE VOTERS ░▒▓", number(static_cast<int>(count.voters.size())) + " voters from " +
                                                      number(static_cast<int>(count.countries.size())) + " countries · page " +
                                                      number(page + 1) + "/" + number(kVoterPages)));
    lines.push_back(rule("┌", "┬", "┐"));
    for (int row = 0; row < kVoterRows; ++row) {
      std::string line = "│";
      for (int column = 0; column < kVoterColumns; ++column) {
        size_t index = static_cast<size_t>((page * kVoterColumns + column) * kVoterRows + row);
        std::string cell;
        if (index < sorted.size()) cell = " " + padRight(voterName(*sorted[index]), kVoterNameChars) + " " + sorted[index]->country;
        line += padRight(cell, widths[column]) + "│";
      }
      lines.push_back(line);
    }
    lines.push_back(rule("└", "┴", "┘"));
    lines.push_back(centred(page + 1 < kVoterPages ? "sorted by handle · the list goes on over the page"
                                                   : "thank you all for voting · see you in the next count!",
                            kLineChars));
    entry.push_back(lines);
  }
  return entry;
}

std::vector<std::string> pointsTable() {
  int most = 0;
  std::map<int, std::vector<int>, std::greater<int>> byPicks;  // picks -> charts
  for (int c = 0; c < kChartCount; ++c) {
    byPicks[kCharts[c].picks].push_back(c);
    most = std::max(most, kCharts[c].picks);
  }
  constexpr int kLabelWidth = 22;
  auto rule = [&](const char* left, const char* join, const char* right) {
    std::string line = left + repeat("─", kLabelWidth);
    for (int r = 0; r < most; ++r) line += join + repeat("─", 5);
    return line + right;
  };
  auto row = [&](const std::string& label, const std::vector<std::string>& cells) {
    std::string line = "│" + padRight(" " + label, kLabelWidth);
    for (const std::string& cell : cells) line += "│" + padRight(centred(cell, 5), 5);
    return line + "│";
  };
  std::vector<std::string> table;
  table.push_back(rule("┌", "┬", "┐"));
  std::vector<std::string> ranks;
  for (int r = 1; r <= most; ++r) ranks.push_back(ordinal(r));
  table.push_back(row("Place in your list", ranks));
  table.push_back(rule("├", "┼", "┤"));
  for (const auto& [picks, charts] : byPicks) {
    std::string label = charts.size() == 1 ? sentenceCase(kCharts[charts[0]].title)
                        : byPicks.size() == 1 ? "All charts"
                                              : "The other " + number(static_cast<int>(charts.size())) + " charts";
    std::vector<std::string> cells;
    for (int r = 1; r <= most; ++r) cells.push_back(r <= picks ? number(picks + 1 - r) : "-");
    table.push_back(row(label, cells));
  }
  table.push_back(rule("└", "┴", "┘"));
  int indent = (kLineChars - charCount(table.front())) / 2;
  for (std::string& line : table) line = std::string(indent, ' ') + line;
  return table;
}

/* rules.txt is the rules page as shown: a line "<<points>>" becomes the points table, and
   "<<voters>>" and "<<countries>>" within a line become the counts. */
bool rulesEntry(const std::string& path, const Count& count, Entry& entry, Diagnostics& d) {
  const size_t errorsBefore = d.errors.size();
  std::vector<SourceLine> source;
  if (!readSource(path, source, d)) return false;
  Page page;
  for (const SourceLine& line : source) {
    if (trim(line.text) == "<<points>>") {
      for (const std::string& row : pointsTable()) page.push_back(row);
      continue;
    }
    std::string text = line.text;
    const std::pair<std::string, int> fields[] = {{"<<voters>>", static_cast<int>(count.voters.size())},
                                                  {"<<countries>>", static_cast<int>(count.countries.size())}};
    for (const auto& [name, value] : fields)
      for (size_t p; (p = text.find(name)) != std::string::npos;) text.replace(p, name.size(), number(value));
    size_t open = text.find("<<");
    if (open != std::string::npos) {
      size_t close = text.find(">>", open);
      std::string field = close == std::string::npos ? text.substr(open) : text.substr(open, close + 2 - open);
      d.error(path, line.number, "unknown field '" + shownValue(field) + "' (fields: <<points>> alone on a line, <<voters>>, <<countries>>)");
      continue;
    }
    text = trimRight(text);
    if (charCount(text) > kLineChars) {
      d.error(path, line.number, "line of " + number(charCount(text)) + " characters, at most " + number(kLineChars));
      continue;
    }
    page.push_back(text);
  }
  while (!page.empty() && page.back().empty()) page.pop_back();
  if (static_cast<int>(page.size()) > kPageLines) {
    d.error(path, 0, "the rules page has " + number(static_cast<int>(page.size())) + " lines (with the points table), at most " +
            number(kPageLines));
  }
  if (d.errors.size() != errorsBefore) return false;
  entry = {page};
  return true;
}

}  // namespace

bool buildCharts(const std::string& chartsDir, std::vector<std::vector<std::vector<std::string>>>& entries, Diagnostics& d) {
  entries.clear();
  const size_t errorsBefore = d.errors.size();
  Count count;
  // Every source is read and checked, whatever the others hold, so that one run names every fault.
  bool votes = parseVotes(joinPath(chartsDir, "votes.txt"), count, d);
  bool previous = parsePrevious(joinPath(chartsDir, "previous.txt"), count, d);
  Entry rules;
  bool rulesRead = rulesEntry(joinPath(chartsDir, "rules.txt"), count, rules, d);
  if (!votes || !previous || !rulesRead || d.errors.size() != errorsBefore) return false;
  entries.push_back(rules);
  for (int c = 0; c < kChartCount; ++c) {
    std::vector<const Item*> order = ranked(count.tallies[c]);
    Entry entry;
    for (int page = 0; page < kCharts[c].pages; ++page) entry.push_back(chartPage(kCharts[c], count, c, order, page));
    entries.push_back(entry);
  }
  entries.push_back(votersEntry(count));
  for (Entry& entry : entries)
    for (Page& page : entry)
      for (std::string& line : page) line = trimRight(line);
  return true;
}
