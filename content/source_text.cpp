/*
 * Cuts a source's bytes into lines and finds the first character of a line that decodeUtf8
 * rejects.
 */
#include "content/source_text.h"

#include "content/cp437.h"

// Test: ContentTextSource.ByteOrderMarkAndEveryLineEnd
std::vector<std::string> splitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
    // Steps over the "\n" of a "\r\n" pair, which would otherwise add an empty line: "a\r\nb"
    // gives "a" and "b".
    if (end + 1 < content.size() && content[end] == '\r' && content[end + 1] == '\n') ++start;
  }
  return lines;
}

int invalidUtf8Column(const std::string& line) {
  size_t i = 0;
  int column = 0;
  while (i < line.size()) {
    ++column;
    if (decodeUtf8(line, i) < 0) return column;
  }
  return 0;
}
