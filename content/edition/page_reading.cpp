// How the text edition reads a page. The texts carry no markup: every structure on a page is drawn
// with code page 437's box-drawing and block characters, or laid out with spaces. The structure is
// recovered from the fixed layout of the pages themselves, so that it works for any load image:
//   - a box is a top-left corner, a top edge to its top-right corner, sides down to a bottom-left
//     corner (or to the end of the page). Boxes side by side, or stacked beside a taller one, are
//     each read whole, a column of them after the other; text beside them follows;
//   - a box whose rows share inner vertical lines is a grid: with a separator line under its first
//     row it is a table with that row as its header (the charts, the points table), without one a
//     list read down each column (the voters);
//   - a box without inner lines is a frame: its inside is read as text of the box's width, its
//     title as a heading and its lines as paragraphs (an ad);
//   - a line made only of line characters (or of one symbol repeated) is a rule; one line of text
//     standing alone on a rule is a heading ("EDITORIAL" between two double rules), or, over lines
//     whose cells line up under its words, a table's header ("Title  By  Kind  When");
//   - a line that starts with block or shade characters around words is a heading ("TOP 15
//     INTROS"); four rows of half and full blocks are block letters, read with the logos'
//     alphabet into a heading (left out when a letter is not in it); other lines without words
//     are ornaments and are left out; lines framed left and right by full blocks lose the frame;
//     line art inside a sentence ("box lines ─│┌┐ and blocks █▓▒░") is text and stays;
//   - lines whose cells line up under a first line of column names are a table; short keys and
//     their meanings in two columns ("Up/Down   choose ...   Enter/Space   open ...") are a list of
//     pairs, and so are names over names with their values beside them ("Node 1  +47-555-0194",
//     "Open    24 hours"); lines of names and roles joined by dot leaders are a list;
//   - "■ " at the start of a line without lower-case letters is a heading (an ad's title), other
//     bullets start list items; lines indented under an item continue it;
//   - on a full page, a gutter of spaces running through every line of a stretch, with lower-case
//     continuation lines or list items right of it, splits the stretch into two columns read one
//     after the other;
//   - lines that were wrapped at the page's width, or a long line whose sentence goes on in small
//     letters, are joined into paragraphs, and so is a value that goes on under itself beside its
//     name ("Entry:  NOK 250 ..."); short lines (addresses, signatures) and lines with wide gaps
//     (aligned columns) keep their breaks, and a note standing apart at the right of a sentence's
//     last line is a paragraph of its own;
//   - letter-spaced words ("A D V E R T S") are closed up and dot leaders become a colon.
// The charts are read from their pages' layout, not from the votes: the votes are not in the
// image, and the pages are what the reader is shown.
#include "content/edition/page_reading.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "content/cp437.h"

namespace {
using Line = std::u32string;

bool isBox(char32_t c) { return c >= 0x2500 && c <= 0x257F; }
bool isBlock(char32_t c) { return (c >= 0x2580 && c <= 0x259F) || c == 0x25A0 || c == 0x25AC; }
bool isArt(char32_t c) { return isBox(c) || isBlock(c); }
bool isVertical(char32_t c) { return c == 0x2502 || c == 0x2503 || c == 0x2551; }
bool isTopLeft(char32_t c) { return c == 0x250C || c == 0x250F || c == 0x2552 || c == 0x2553 || c == 0x2554; }
bool isBottomLeft(char32_t c) { return c == 0x2514 || c == 0x2517 || c == 0x2558 || c == 0x2559 || c == 0x255A; }
bool isLeftTee(char32_t c) { return c == 0x251C || c == 0x2523 || c == 0x255E || c == 0x255F || c == 0x2560; }
bool isTopRight(char32_t c) { return c == 0x2510 || c == 0x2513 || c == 0x2555 || c == 0x2556 || c == 0x2557; }
bool isRightTee(char32_t c) { return c == 0x2524 || c == 0x252B || c == 0x2561 || c == 0x2562 || c == 0x2563; }
constexpr char32_t kSquare = 0x25A0;  // ■, code page 437's FEh

bool isWordChar(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c < 0x400);
}
bool isLower(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }
bool isUpper(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

char32_t at(const Line& l, size_t i) { return i < l.size() ? l[i] : U' '; }

bool hasWords(const Line& l) { return std::any_of(l.begin(), l.end(), isWordChar); }

size_t indentOf(const Line& l) {
  size_t i = 0;
  while (i < l.size() && l[i] == U' ') ++i;
  return i;
}

// A run of three or more spaces between two characters: columns aligned by spaces.
bool hasGap(const Line& l) {
  size_t start = indentOf(l), run = 0;
  for (size_t i = start; i < l.size(); ++i) {
    if (l[i] == U' ') {
      ++run;
    } else {
      if (run >= 3) return true;
      run = 0;
    }
  }
  return false;
}

bool isRule(const Line& l) {
  if (hasWords(l)) return false;
  size_t count = 0;
  bool allBox = true, allSame = true;
  char32_t first = 0;
  for (char32_t c : l) {
    if (c == U' ') continue;
    if (!first) first = c;
    ++count;
    allBox = allBox && isBox(c);
    allSame = allSame && c == first;
  }
  // A line of one repeated symbol is a rule only when it is (nearly) solid: a row of block
  // letters can be made of one character too.
  size_t span = l.find_last_not_of(U' ') - indentOf(l) + 1;
  return count >= 3 && (allBox || (allSame && (span - count) * 4 < count));
}

// The block letters of the pages' logos: four rows of half and full blocks per letter, letters
// one column apart, words wider apart. These are the letters the logos are drawn with.
struct BlockLetter {
  char letter;
  const char32_t* rows[4];
};
const BlockLetter kBlockLetters[] = {
    {'A', {U"▄▀▀▄", U"█▄▄█", U"█  █", U"▀  ▀"}},   {'B', {U"█▀▀▄", U"█▄▄▀", U"█  █", U"▀▀▀ "}},
    {'C', {U"▄▀▀▀", U"█   ", U"█   ", U" ▀▀▀"}},   {'D', {U"█▀▀▄", U"█  █", U"█  █", U"▀▀▀ "}},
    {'E', {U"█▀▀▀", U"█▄▄ ", U"█   ", U"▀▀▀▀"}},   {'F', {U"█▀▀▀", U"█▄▄ ", U"█   ", U"▀   "}},
    {'G', {U"▄▀▀▀", U"█ ▄▄", U"█  █", U" ▀▀▀"}},   {'H', {U"█  █", U"█▄▄█", U"█  █", U"▀  ▀"}},
    {'I', {U"▀█▀", U" █ ", U" █ ", U"▀▀▀"}},       {'K', {U"█ ▄▀", U"█▀  ", U"█▀▄ ", U"▀  ▀"}},
    {'L', {U"█   ", U"█   ", U"█   ", U"▀▀▀▀"}},   {'M', {U"█▄ ▄█", U"█ █ █", U"█   █", U"▀   ▀"}},
    {'N', {U"█▄ █", U"█▀▄█", U"█ ▀█", U"▀  ▀"}},   {'O', {U"▄▀▀▄", U"█  █", U"█  █", U" ▀▀ "}},
    {'P', {U"█▀▀█", U"█▄▄█", U"█   ", U"▀   "}},   {'R', {U"█▀▀▄", U"█▄▄▀", U"█ ▀▄", U"▀  ▀"}},
    {'S', {U"▄▀▀▀", U"▀▄▄ ", U"   █", U"▀▀▀ "}},   {'T', {U"▀█▀", U" █ ", U" █ ", U" ▀ "}},
    {'U', {U"█  █", U"█  █", U"█  █", U" ▀▀ "}},   {'W', {U"█   █", U"█ ▄ █", U"█▄▀▄█", U"▀   ▀"}},
    {'Y', {U"█  █", U"▀▄▄▀", U"  █ ", U"  ▀ "}},   {'Z', {U"▀▀▀█", U" ▄▀ ", U"█   ", U"▀▀▀▀"}},
    {'5', {U"█▀▀▀", U"█▄▄ ", U"   █", U"▀▀▀ "}},   {'9', {U"▄▀▀▄", U"▀▄▄█", U"   █", U" ▀▀ "}},
};

// A row of block letters: half and full blocks and spaces only.
bool isLetterRow(const Line& l) {
  bool any = false;
  for (char32_t c : l) {
    if (c == U' ') continue;
    if (c != 0x2580 && c != 0x2584 && c != 0x2588) return false;
    any = true;
  }
  return any && !isRule(l);
}

// The words four rows of block letters spell, or nothing when a letter is not one of the alphabet.
std::string readBlockLetters(const std::vector<Line>& rows) {
  if (rows.size() != 4) return {};
  size_t width = 0;
  for (const Line& r : rows) width = std::max(width, r.size());
  auto blank = [&](size_t c) {
    for (const Line& r : rows)
      if (at(r, c) != U' ') return false;
    return true;
  };
  std::string text;
  size_t gap = 0;
  for (size_t c = 0; c < width;) {
    if (blank(c)) {
      ++gap, ++c;
      continue;
    }
    size_t end = c;
    while (end < width && !blank(end)) ++end;
    char letter = 0;
    for (const BlockLetter& b : kBlockLetters) {
      bool same = true;
      for (size_t k = 0; k < 4 && same; ++k) {
        std::u32string_view row(b.rows[k]);
        same = row.size() == end - c;
        for (size_t i = 0; same && i < row.size(); ++i) same = at(rows[k], c + i) == row[i];
      }
      if (same) letter = b.letter;
    }
    if (!letter) return {};
    if (!text.empty() && gap >= 2) text += ' ';
    text += letter;
    gap = 0;
    c = end;
  }
  return text;
}

Line decode(const std::string& s) {
  Line out;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    int64_t c = decodeUtf8(s, i);
    if (c < 0) i = at + 1;  // a malformed byte reads as the replacement character
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

Line trimRight(Line l) {
  for (char32_t& c : l)
    if (c == 0 || c == 0xA0) c = U' ';  // the blank codes 00h and FFh
  while (!l.empty() && l.back() == U' ') l.pop_back();
  return l;
}

std::string encode(const Line& l) {
  std::string out;
  for (char32_t c : l) out += utf8Of(c);
  return out;
}

// Letter-spaced words closed up: within a stretch between wide gaps, three or more single letters
// or digits each followed by one space read as one word.
Line closeLetterSpacing(const Line& l) {
  Line out;
  size_t i = 0;
  while (i < l.size()) {
    if (l[i] == U' ') {
      out.push_back(l[i++]);
      continue;
    }
    size_t end = i;  // the stretch runs to two spaces in a row
    while (end < l.size() && !(l[end] == U' ' && at(l, end + 1) == U' ')) ++end;
    Line stretch = l.substr(i, end - i);
    bool spaced = stretch.size() >= 5 && stretch.size() % 2 == 1;
    for (size_t k = 0; spaced && k < stretch.size(); ++k)
      spaced = k % 2 == 0 ? isWordChar(stretch[k]) : stretch[k] == U' ';
    if (spaced)
      for (size_t k = 0; k < stretch.size(); k += 2) out.push_back(stretch[k]);
    else
      out += stretch;
    i = end;
  }
  return out;
}

// A run of four or more dots: a dot leader.
bool hasLeader(const Line& l) { return l.find(U"....") != Line::npos; }

// Test: TextEditionLayouts.EachLayoutReadsAsItsFixtureSays
// Line art that draws (frames, rules, bars, the shades around a title) goes; line art inside a
// sentence ("box lines ─│┌┐ and blocks █▓▒░ are fine.") stays: a run of it with words on both
// sides, at most one space away.
Line withoutDrawing(Line l) {
  auto text = [&](size_t i) { return i < l.size() && l[i] != U' ' && !isArt(l[i]); };
  for (size_t i = 0; i < l.size();) {
    if (!isArt(l[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < l.size() && isArt(l[end])) ++end;
    bool before = (i >= 1 && text(i - 1)) || (i >= 2 && l[i - 1] == U' ' && text(i - 2));
    bool after = text(end) || (l.size() > end + 1 && l[end] == U' ' && text(end + 1));
    if (!before || !after)
      for (size_t k = i; k < end; ++k) l[k] = U' ';
    i = end;
  }
  return l;
}

// A line's words as they read: line art that draws gone, letter spacing closed, dot leaders as a
// colon, spaces single.
std::string words(const Line& raw) {
  Line l = withoutDrawing(raw);
  l = closeLetterSpacing(l);
  Line out;
  for (size_t i = 0; i < l.size();) {
    if (l[i] == U'.') {
      size_t end = i;
      while (end < l.size() && l[end] == U'.') ++end;
      if (end - i >= 4) {
        while (!out.empty() && out.back() == U' ') out.pop_back();
        out += U": ";
        i = end;
        continue;
      }
    }
    if (l[i] == U' ' && (out.empty() || out.back() == U' ')) {
      ++i;
      continue;
    }
    out.push_back(l[i++]);
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return encode(out);
}

size_t firstWordLength(const Line& l) {
  size_t start = indentOf(l), end = start;
  while (end < l.size() && l[end] != U' ') ++end;
  return end - start;
}

bool firstWordIsCapitals(const Line& l) {
  size_t start = indentOf(l), letters = 0;
  for (size_t i = start; i < l.size() && l[i] != U' '; ++i) {
    if (isLower(l[i])) return false;
    if (isUpper(l[i])) ++letters;
  }
  return letters >= 2;
}

bool isBullet(char32_t c) {
  return c == kSquare || c == 0x25BA /* ► */ || c == 0x2022 /* • */ || c == 0xB7 /* · */ || c == 0x25D8 ||
         c == 0x25CB || c == 0x2666 || c == U'*' || c == U'-';
}

class Analyser {
 public:
  Analyser(int level, std::string caption, EditionDocument& out) : level_(level), caption_(std::move(caption)), out_(out) {}

  // Lines of one width: boxes, rules and the stretches of text between them.
  void lines(const std::vector<Line>& page, int width) {
    struct Segment {
      enum { Text, Rule, Box, Logo } kind;
      std::vector<Line> lines;
    };
    std::vector<Line> ls = unframed(page);
    std::vector<Segment> segments;
    auto text = [&]() -> std::vector<Line>& {
      if (segments.empty() || segments.back().kind != Segment::Text) segments.push_back({Segment::Text, {}});
      return segments.back().lines;
    };
    for (size_t i = 0; i < ls.size(); ++i) {
      const Line& l = ls[i];
      if (isLetterRow(l)) {
        // Block letters: their words head what follows; letters not of the alphabet are left out.
        size_t end = i;
        while (end < ls.size() && isLetterRow(ls[end])) ++end;
        std::string words = readBlockLetters(std::vector<Line>(ls.begin() + static_cast<long>(i), ls.begin() + static_cast<long>(end)));
        if (!words.empty()) segments.push_back({Segment::Logo, {decode(words)}});
        i = end - 1;
      } else if (std::vector<Rect> band = boxesAt(ls, i); !band.empty()) {
        // Boxes side by side (or one under another beside a taller one) are each read whole, a
        // column of them after the other; what stands beside them outside any box follows.
        size_t end = i;
        for (const Rect& b : band) end = std::max(end, b.bottom + 1);
        std::vector<Line> rest(ls.begin() + static_cast<long>(i), ls.begin() + static_cast<long>(end));
        for (const Rect& b : band) {
          std::vector<Line> inside;
          for (size_t r = b.top; r <= b.bottom; ++r) {
            const Line& row = ls[r];
            inside.push_back(trimRight(row.size() > b.left ? row.substr(b.left, b.right + 1 - b.left) : Line()));
            Line& blank = rest[r - i];
            for (size_t c = b.left; c <= b.right && c < blank.size(); ++c) blank[c] = U' ';
          }
          segments.push_back({Segment::Box, std::move(inside)});
        }
        std::vector<Line> beside;
        for (Line& l2 : rest)
          if (hasWords(l2)) beside.push_back(trimRight(l2));
        if (!beside.empty()) segments.push_back({Segment::Text, std::move(beside)});
        i = end - 1;
      } else if (isRule(l)) {
        segments.push_back({Segment::Rule, {}});
      } else {
        text().push_back(l);
      }
    }
    // One line of text standing alone on a rule is a heading; the rules around it go, and so does
    // a rule that ends the lines.
    size_t firstBlock = out_.size();
    std::vector<bool> ruleUsed(segments.size(), false), done(segments.size(), false);
    for (size_t s = 0; s < segments.size(); ++s) {
      const Segment& seg = segments[s];
      if (done[s]) continue;
      if (seg.kind == Segment::Box) {
        box(seg.lines);
        continue;
      }
      if (seg.kind == Segment::Logo) {
        heading(encode(seg.lines[0]));
        continue;
      }
      if (seg.kind == Segment::Rule) {
        if (!ruleUsed[s] && !out_.empty() && out_.back().kind != EditionBlock::Kind::Rule &&
            out_.back().kind != EditionBlock::Kind::Heading)
          out_.push_back({EditionBlock::Kind::Rule});
        continue;
      }
      const Line* only = nullptr;
      int withWords = 0;
      for (const Line& l : seg.lines)
        if (hasWords(l)) ++withWords, only = &l;
      bool ruleBefore = s > 0 && segments[s - 1].kind == Segment::Rule;
      // (A rule that closes the lines, as the bottom of a frame of blocks, underlines nothing.)
      bool ruleAfter = s + 2 < segments.size() && segments[s + 1].kind == Segment::Rule;
      if (withWords == 1 && ruleAfter && s + 2 < segments.size() && segments[s + 2].kind == Segment::Text &&
          table(only, segments[s + 2].lines)) {
        // Column names between two rules over the rows they name.
        ruleUsed[s + 1] = true;
        done[s + 2] = true;
        continue;
      }
      if (withWords == 1 && ruleAfter && !isBullet(at(*only, indentOf(*only))) &&
          std::u32string_view(U".,;").find(only->back()) == std::u32string_view::npos) {
        if (ruleBefore && !out_.empty() && out_.back().kind == EditionBlock::Kind::Rule) out_.pop_back();
        heading(words(*only));
        if (ruleAfter) ruleUsed[s + 1] = true;
        continue;
      }
      columns(seg.lines, width);
    }
    if (out_.size() > firstBlock && out_.back().kind == EditionBlock::Kind::Rule) out_.pop_back();
  }

 private:
  // Lines framed at both sides by the same block character (a frame of blocks, whose top and bottom
  // are rules of half blocks) lose the sides, keeping their columns.
  static std::vector<Line> unframed(std::vector<Line> ls) {
    auto side = [](const Line& l, size_t& left) {
      left = indentOf(l);
      char32_t c = at(l, left);
      return l.size() > left + 1 && (c == 0x2588 || c == 0x258C || c == 0x2590) && l.back() == c ? c : char32_t(0);
    };
    for (size_t i = 0; i < ls.size();) {
      size_t left = 0, end = i + 1, left2 = 0;
      char32_t c = side(ls[i], left);
      while (c && end < ls.size() && side(ls[end], left2) == c && left2 == left && ls[end].size() == ls[i].size()) ++end;
      if (c && end - i >= 2) {
        for (size_t k = i; k < end; ++k) {
          ls[k][left] = U' ';
          ls[k].back() = U' ';
          ls[k] = trimRight(ls[k]);
        }
      } else {
        end = i + 1;
      }
      i = end;
    }
    return ls;
  }

  // A box: its corners' rows and columns.
  struct Rect {
    size_t top, bottom, left, right;
  };

  // The box whose top-left corner is at row r, column c: its top edge runs to a top-right corner
  // (or, without one, to the end of the line), its sides go down to a bottom-left corner (or to the
  // end of the lines). A corner with no side under it is a character in a sentence.
  static bool boxAt(const std::vector<Line>& ls, size_t r, size_t c, Rect& box) {
    const Line& top = ls[r];
    size_t right = c + 1;
    while (right < top.size() && !isTopRight(top[right]) && !isTopLeft(top[right])) ++right;
    bool closedRight = right < top.size() && isTopRight(top[right]);
    if (!closedRight) right = top.size() - 1;
    if (right < c + 2) return false;
    size_t k = r + 1;
    while (k < ls.size() && (isVertical(at(ls[k], c)) || isLeftTee(at(ls[k], c))) &&
           (!closedRight || isVertical(at(ls[k], right)) || isRightTee(at(ls[k], right))))
      ++k;
    if (k == r + 1) return false;
    if (k == ls.size() || !isBottomLeft(at(ls[k], c))) --k;  // the sides run to the end of the lines
    box = {r, k, c, right};
    return true;
  }

  // The boxes that start on row i, and those beside them whose rows overlap theirs, in reading
  // order: by column, then from the top. Empty when no box starts on the row.
  // Test: TextEditionLayouts.EachLayoutReadsAsItsFixtureSays
  static std::vector<Rect> boxesAt(const std::vector<Line>& ls, size_t i) {
    std::vector<Rect> band;
    size_t end = i;
    for (size_t r = i; r <= end && r < ls.size(); ++r) {
      for (size_t c = 0; c < ls[r].size(); ++c) {
        if (!isTopLeft(ls[r][c])) continue;
        bool inside = false;
        for (const Rect& b : band) inside = inside || (r >= b.top && r <= b.bottom && c >= b.left && c <= b.right);
        Rect box;
        if (inside || !boxAt(ls, r, c, box)) continue;
        if (r > i && band.empty()) continue;
        band.push_back(box);
        end = std::max(end, box.bottom);
        c = box.right;
      }
      if (band.empty()) return band;  // row i itself must start a box
    }
    std::sort(band.begin(), band.end(), [](const Rect& a, const Rect& b) {
      return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
    return band;
  }

  void heading(const std::string& text) {
    if (text.empty()) return;
    EditionBlock b{EditionBlock::Kind::Heading, level_};
    b.lines.push_back(text);
    out_.push_back(std::move(b));
  }

  void paragraphOf(const std::string& text) {
    if (text.empty()) return;
    EditionBlock b{EditionBlock::Kind::Paragraph};
    b.lines.push_back(text);
    out_.push_back(std::move(b));
  }

  void box(const std::vector<Line>& ls) {
    const Line& top = ls.front();
    size_t c0 = indentOf(top), c1 = top.size() - 1;
    bool closed = ls.size() >= 2 && isBottomLeft(at(ls.back(), c0));
    size_t last = closed ? ls.size() - 1 : ls.size();
    std::vector<size_t> rows;  // indices of the content rows
    for (size_t k = 1; k < last; ++k)
      if (isVertical(at(ls[k], c0))) rows.push_back(k);
    std::vector<size_t> inner;  // columns of the inner vertical lines
    for (size_t p = c0 + 1; p + 1 <= c1 && !rows.empty(); ++p) {
      bool all = true;
      for (size_t k : rows) all = all && isVertical(at(ls[k], p));
      if (all) inner.push_back(p);
    }
    std::string topText = words(top), bottomText = closed ? words(ls.back()) : std::string();
    if (inner.empty()) {
      // A frame: its inside is text of the frame's inner width; a separator row inside is a rule.
      heading(topText);
      std::vector<Line> inside;
      for (size_t k = 1; k < last; ++k) {
        if (isVertical(at(ls[k], c0))) {
          Line row = ls[k].size() > c0 + 1 ? ls[k].substr(c0 + 1, c1 - c0 - 1) : Line();
          inside.push_back(trimRight(row));
        } else {
          inside.push_back(U"───");
        }
      }
      lines(inside, static_cast<int>(c1 - c0 - 1));
      paragraphOf(bottomText);
      return;
    }
    paragraphOf(topText);
    auto cellsOf = [&](const Line& row) {
      std::vector<std::string> cells;
      size_t from = c0 + 1;
      for (size_t k = 0; k <= inner.size(); ++k) {
        size_t to = k < inner.size() ? inner[k] : c1;
        cells.push_back(words(from < row.size() ? row.substr(from, to - from) : Line()));
        from = to + 1;
      }
      return cells;
    };
    bool header = rows.front() + 1 < last && isLeftTee(at(ls[rows.front() + 1], c0));
    if (header) {
      EditionBlock t{EditionBlock::Kind::Table};
      t.caption = caption_;
      t.header = cellsOf(ls[rows.front()]);
      for (size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string> cells = cellsOf(ls[rows[r]]);
        if (std::any_of(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }))
          t.rows.push_back(std::move(cells));
      }
      // A column empty from top to bottom held only graphics (a bar of blocks): it goes.
      for (size_t col = t.header.size(); col-- > 0;) {
        bool empty = t.header[col].empty();
        for (const auto& r : t.rows) empty = empty && r[col].empty();
        if (!empty) continue;
        t.header.erase(t.header.begin() + static_cast<long>(col));
        for (auto& r : t.rows) r.erase(r.begin() + static_cast<long>(col));
      }
      out_.push_back(std::move(t));
    } else {
      EditionBlock list{EditionBlock::Kind::List};
      std::vector<std::vector<std::string>> grid;
      for (size_t k : rows) grid.push_back(cellsOf(ls[k]));
      for (size_t col = 0; col <= inner.size(); ++col)
        for (const auto& cells : grid)
          if (!cells[col].empty()) list.lines.push_back(cells[col]);
      if (!list.lines.empty()) out_.push_back(std::move(list));
    }
    paragraphOf(bottomText);
  }

  // Stretches between blank lines; two columns side by side in one on a wide page are read one
  // after the other.
  void columns(const std::vector<Line>& all, int width) {
    for (size_t i = 0; i < all.size();) {
      size_t end = i;
      while (end < all.size() && hasWords(all[end])) ++end;
      if (end == i) {
        flow({all[i]}, width);
        ++i;
        continue;
      }
      stretch(std::vector<Line>(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(end)), width);
      i = end;
    }
  }

  void stretch(const std::vector<Line>& ls, int width) {
    if (keyPairs(ls) || table(nullptr, ls)) return;
    // A title over a table ("COMPETITIONS AND PRIZES" over "Prizes in NOK  1st  2nd  3rd").
    if (ls.size() >= 4 && isCapitalsHeading(ls[0])) {
      size_t mark = out_.size();
      heading(words(ls[0]));
      if (table(nullptr, std::vector<Line>(ls.begin() + 1, ls.end()))) return;
      out_.resize(mark);
    }
    if (width >= 60) {
      size_t best = 0;
      int bestBoth = 0;
      for (size_t g = static_cast<size_t>(width / 3); g <= static_cast<size_t>(2 * width / 3); ++g) {
        int both = 0, rightLower = 0;
        bool clear = true;
        for (const Line& l : ls) {
          if (!hasWords(l)) continue;
          if (at(l, g - 1) != U' ' || at(l, g) != U' ') {
            clear = false;
            break;
          }
          Line left = l.substr(0, std::min(g, l.size())), right = l.size() > g ? l.substr(g) : Line();
          if (hasWords(left) && hasWords(right)) ++both;
          // A column is told by its sentences going on from line to line, or by its list items.
          size_t r0 = indentOf(right);
          if (isLower(at(right, r0)) || (isBullet(at(right, r0)) && at(right, r0 + 1) == U' ')) ++rightLower;
        }
        if (clear && both >= 3 && rightLower >= 2 && both > bestBoth) best = g, bestBoth = both;
      }
      if (best) {
        std::vector<Line> left, right;
        for (const Line& l : ls) {
          left.push_back(trimRight(l.substr(0, std::min(best, l.size()))));
          right.push_back(l.size() > best + 1 ? l.substr(best + 1) : Line());
        }
        size_t shift = SIZE_MAX;  // the right column's own left edge
        for (const Line& l : right)
          if (hasWords(l)) shift = std::min(shift, indentOf(l));
        for (Line& l : right) l = l.size() > shift ? l.substr(shift) : Line();
        flow(left, static_cast<int>(best));
        flow(right, width - static_cast<int>(best + 1 + shift));
        return;
      }
    }
    flow(ls, width);
  }

  // Test: TextEditionReading.EveryLineOfEveryPageOnceInReadingOrder
  // A line's cells: its stretches of text between runs of at least `gap` spaces, with the columns
  // they start at.
  struct Cell {
    size_t start;
    Line text;
  };
  static std::vector<Cell> cellsOf(const Line& l, size_t gap) {
    std::vector<Cell> cells;
    size_t i = indentOf(l);
    while (i < l.size()) {
      size_t end = i;
      while (end < l.size()) {
        size_t run = 0;
        while (end + run < l.size() && l[end + run] == U' ') ++run;
        if (run >= gap || end + run == l.size()) break;
        end += run + 1;
      }
      cells.push_back({i, l.substr(i, end - i)});
      i = end;
      while (i < l.size() && l[i] == U' ') ++i;
    }
    return cells;
  }

  // A row of column names: three or more, each a few words (or an ordinal, "1st") without
  // sentence punctuation.
  static bool isHeaderRow(const std::vector<Cell>& cells) {
    if (cells.size() < 3) return false;
    for (const Cell& c : cells) {
      if (!(isUpper(c.text[0]) || (c.text[0] >= U'0' && c.text[0] <= U'9')) || c.text.size() > 20) return false;
      int spaces = 0;
      for (char32_t ch : c.text) {
        if (ch == U' ') ++spaces;
        else if (!isWordChar(ch) && ch != U'#' && ch != U'/' && ch != U'-') return false;
      }
      if (spaces > 2) return false;
    }
    return true;
  }

  // Lines whose cells line up under a row of column names (the first line, or `header` standing
  // apart above them) are a table with that row as its header. A cell belongs to the last column
  // that starts before it ends (numbers stand right-aligned under their names; a note beside a
  // first column's name stays in it); a line whose first column is empty continues the row above.
  // False, with nothing written, for lines that are not one.
  bool table(const Line* header, const std::vector<Line>& ls) {
    std::vector<Line> body;
    Line first;
    for (const Line& l : ls)
      if (hasWords(l)) body.push_back(l);
    if (!header) {
      if (body.empty()) return false;
      first = body.front();
      header = &first;
      body.erase(body.begin());
    }
    std::vector<Cell> names = cellsOf(*header, 2);
    if (!isHeaderRow(names) || body.size() < 2) return false;
    EditionBlock t{EditionBlock::Kind::Table};
    t.caption = caption_;
    for (const Cell& c : names) t.header.push_back(words(c.text));
    for (const Line& l : body) {
      std::vector<std::string> row(names.size());
      std::vector<bool> taken(names.size(), false);
      std::vector<Cell> cells = cellsOf(l, 2);
      if (cells.front().start + 1 < names.front().start) return false;  // text out to the left
      for (const Cell& c : cells) {
        size_t end = c.start + c.text.size() - 1, k = 0;
        while (k + 1 < names.size() && names[k + 1].start <= end) ++k;
        if (taken[k] && k > 0) return false;  // two cells under one name
        taken[k] = true;
        row[k] += (row[k].empty() ? "" : " ") + words(c.text);
      }
      if (row[0].empty() && !t.rows.empty()) {
        for (size_t k = 0; k < row.size(); ++k)
          if (!row[k].empty()) t.rows.back()[k] += (t.rows.back()[k].empty() ? "" : " ") + row[k];
      } else {
        t.rows.push_back(std::move(row));
      }
    }
    out_.push_back(std::move(t));
    return true;
  }

  // Key help in two columns ("Up/Down   choose ...   Enter/Space   open ..."): lines of short
  // keys and their meanings, the keys of every line in one column and the first meanings in
  // another, read as a list of pairs, line by line.
  bool keyPairs(const std::vector<Line>& ls) {
    std::vector<std::vector<Cell>> rows;
    for (const Line& l : ls)
      if (hasWords(l)) rows.push_back(cellsOf(l, 3));
    if (rows.size() < 2) return false;
    for (const auto& cells : rows) {
      if (cells.size() < 2 || cells.size() % 2 || cells[0].start != rows[0][0].start ||
          cells[1].start != rows[0][1].start)
        return false;
      for (size_t k = 0; k < cells.size(); k += 2)
        if (cells[k].text.size() > 14 || cells[k].text.find(U' ') != Line::npos || !hasWords(cells[k].text))
          return false;
    }
    EditionBlock list{EditionBlock::Kind::List};
    for (const auto& cells : rows)
      for (size_t k = 0; k < cells.size(); k += 2) list.lines.push_back(words(cells[k].text) + ": " + words(cells[k + 1].text));
    out_.push_back(std::move(list));
    return true;
  }

  // Names and their values in two columns ("Node 1  +47-555-0194   14k4" over "Open    24 hours",
  // "Day 6   Keep waiting ..."): three or more lines with the names in one column and the values
  // starting in another, read as a list of "name: value". A line with no name goes on with the
  // value above when it starts in small letters, else it is an item of its own.
  bool nameValues(const std::vector<Line>& ls) {
    std::vector<std::vector<Cell>> rows;
    for (const Line& l : ls)
      if (hasWords(l)) rows.push_back(cellsOf(l, 2));
    if (rows.size() < 3 || rows[0].size() < 2) return false;
    size_t nameAt = rows[0][0].start, valueAt = rows[0][1].start;
    int named = 0;
    for (const auto& cells : rows) {
      if (cells[0].start == nameAt && cells.size() >= 2 && cells[1].start == valueAt) {
        if (cells[0].text.size() > 16 || !hasWords(cells[0].text)) return false;
        ++named;
      } else if (cells[0].start != valueAt) {
        return false;
      }
    }
    if (named < 2) return false;
    EditionBlock list{EditionBlock::Kind::List};
    size_t valueCells = 0;  // of the last line with a name
    for (const auto& cells : rows) {
      bool name = cells[0].start == nameAt;
      std::string value;
      for (size_t k = name ? 1 : 0; k < cells.size(); ++k) value += (value.empty() ? "" : " ") + words(cells[k].text);
      if (name) {
        std::string n = words(cells[0].text);
        list.lines.push_back(n + (n.back() == ':' ? " " : ": ") + value);
        valueCells = cells.size() - 1;
      } else if (list.lines.empty() ||
                 (!isLower(cells[0].text[0]) && cells.size() >= 2 && cells.size() == valueCells)) {
        list.lines.push_back(value);  // another value of the same name, laid out as the first
      } else {
        list.lines.back() += " " + value;
      }
    }
    out_.push_back(std::move(list));
    return true;
  }

  // Paragraphs, list items and headings from lines of text.
  void flow(const std::vector<Line>& ls, int width) {
    if (nameValues(ls)) return;
    EditionBlock* paragraph = nullptr;
    EditionBlock* list = nullptr;
    const Line* previous = nullptr;  // the paragraph's last line as it stands on the page
    size_t itemIndent = 0, hanging = 0;
    auto close = [&] { paragraph = nullptr, list = nullptr, previous = nullptr, hanging = 0; };
    for (size_t n = 0; n < ls.size(); ++n) {
      const Line& l = ls[n];
      if (!hasWords(l)) {
        close();
        continue;
      }
      size_t indent = indentOf(l);
      char32_t first = l[indent];
      if (paragraph && previous && !hasGap(*previous)) {
        // A wrapped sentence going on in the left part of a line, a note standing apart at its
        // right ("+47-555-0194, two nodes, 24h.        Enter or Space takes you back."): the note
        // is a paragraph of its own.
        std::vector<Cell> cells = cellsOf(l, 6);
        Line left = cells.size() == 2 ? trimRight(l.substr(0, cells[1].start)) : Line();
        if (cells.size() == 2 && !hasGap(left) && joins(*previous, left, width)) {
          paragraph->lines.back() += " " + words(left);
          close();
          paragraphOf(words(cells[1].text));
          continue;
        }
      }
      if (isBlock(first) && first != kSquare) {
        // Block or shade characters around a title; what follows the closing ones reads after it.
        close();
        size_t k = indent;
        while (k < l.size() && (isArt(l[k]) || l[k] == U' ')) ++k;
        size_t titleEnd = k;
        while (titleEnd < l.size() && !isArt(l[titleEnd])) ++titleEnd;
        heading(words(l.substr(k, titleEnd - k)));
        if (titleEnd < l.size()) paragraphOf(words(l.substr(titleEnd)));
        continue;
      }
      if (isBullet(first) && at(l, indent + 1) == U' ' && hasWords(l.substr(indent + 1))) {
        Line rest = l.substr(indent + 2);
        if (first == kSquare && indent == 0 && std::none_of(rest.begin(), rest.end(), isLower)) {
          close();
          heading(words(rest));
          continue;
        }
        paragraph = nullptr;
        if (!list) {
          out_.push_back({EditionBlock::Kind::List});
          list = &out_.back();
        }
        list->lines.push_back(words(rest));
        itemIndent = indent;
        previous = nullptr;
        continue;
      }
      if (hasLeader(l) && ((n > 0 && hasLeader(ls[n - 1])) || (n + 1 < ls.size() && hasLeader(ls[n + 1])))) {
        // Lines of names and what they did, joined by dot leaders: a list, a line an item.
        paragraph = nullptr;
        if (!list) {
          out_.push_back({EditionBlock::Kind::List});
          list = &out_.back();
        }
        list->lines.push_back(words(l));
        itemIndent = indent;
        previous = nullptr;
        continue;
      }
      if (list && indent > itemIndent) {
        list->lines.back() += " " + words(l);
        continue;
      }
      list = nullptr;
      if (isCapitalsHeading(l)) {
        close();
        heading(words(l));
        continue;
      }
      std::string text = words(l);
      if (paragraph && previous && continuesValue(*previous, l, hanging)) {
        // "Entry:  NOK 250 at the door, ..." over "        before 1 July 1995 ...": the value of a
        // name goes on under itself.
        paragraph->lines.back() += " " + text;
        hanging = indent;
        previous = &l;
        continue;
      }
      hanging = 0;
      if (paragraph && previous && joins(*previous, l, width)) {
        std::string& last = paragraph->lines.back();
        bool hyphen = last.size() >= 2 && last.back() == '-' && std::isalpha(static_cast<unsigned char>(last[last.size() - 2]));
        last += (hyphen ? "" : " ") + text;
      } else {
        if (!paragraph) {
          out_.push_back({EditionBlock::Kind::Paragraph});
          paragraph = &out_.back();
        }
        paragraph->lines.push_back(text);
      }
      previous = &l;
    }
  }

  // A line that goes on with the sentence of the value beside a name on the line before: it stands
  // under the value (or under the line before, itself such a line) and starts in small letters.
  static bool continuesValue(const Line& previous, const Line& line, size_t hanging) {
    size_t v = indentOf(line);
    char32_t end = previous.back();
    if (!isLower(at(line, v)) || end == U'.' || end == U'!' || end == U'?' || end == U':') return false;
    if (hanging) return v == hanging;
    return v > indentOf(previous) + 1 && v < previous.size() && previous[v - 1] == U' ' && previous[v - 2] == U' ' &&
           previous[v] != U' ';
  }

  // A short line of capitals alone ("WHAT'S INSIDE", "TIMETABLE").
  static bool isCapitalsHeading(const Line& l) {
    int letters = 0;
    for (char32_t c : l) {
      if (isLower(c)) return false;
      if (isUpper(c)) ++letters;
    }
    return letters >= 4 && l.size() - indentOf(l) <= 48 && !isRule(l);
  }

  // Two spaces at the same column of two lines inside their text: aligned columns.
  static bool alignedGaps(const Line& a, const Line& b) {
    size_t from = std::max(indentOf(a), indentOf(b)), to = std::min(a.size(), b.size());
    for (size_t i = from + 1; i + 1 < to; ++i)
      if (a[i] == U' ' && a[i + 1] == U' ' && b[i] == U' ' && b[i + 1] == U' ' && a[i - 1] != U' ' && b[i - 1] != U' ')
        return true;
    return false;
  }

  // A line continues the one before when that one was wrapped: the first word would not have fit.
  static bool joins(const Line& previous, const Line& line, int width) {
    // A reply marked "» " hangs its later lines under its text.
    bool hanging = at(previous, indentOf(previous)) == 0xBB && indentOf(line) > indentOf(previous);
    if (hasGap(previous) || hasGap(line) || (indentOf(previous) != indentOf(line) && !hanging) ||
        alignedGaps(previous, line))
      return false;
    char32_t end = previous.back();
    bool stop = end == U'.' || end == U'!' || end == U'?' || end == U':';
    if (stop && firstWordIsCapitals(line)) return false;
    // A long line whose sentence goes on in small letters on the next was wrapped early.
    if (!stop && isLower(at(line, indentOf(line))) && (previous.size() - indentOf(previous)) * 4 >= static_cast<size_t>(width) * 3)
      return true;
    return static_cast<int>(previous.size() + 1 + firstWordLength(line)) > width - 3;
  }

  int level_;
  std::string caption_;
  EditionDocument& out_;
};

}  // namespace

void readPage(const std::vector<std::u32string>& lines, int width, int headingLevel, const std::string& caption,
              EditionDocument& out) {
  std::vector<Line> page;
  for (const Line& l : lines) page.push_back(trimRight(l));
  Analyser(headingLevel, caption, out).lines(page, width);
}

std::u32string editionLine(const std::string& utf8) { return trimRight(decode(utf8)); }

std::string lineWords(const std::u32string& line) { return words(line); }

bool isLineArt(char32_t c) { return isArt(c); }
