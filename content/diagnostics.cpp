/*
 * Collects errors and warnings as plain strings and prepares them for display. A message's place
 * is written into its text when it is stored, so merging repeats means parsing that text back into
 * file, line and message. Errors go through that merging on their way to becoming one
 * newline-separated string. Values quoted inside messages are escaped and cut separately, before a
 * message is built around them.
 */
#include "content/diagnostics.h"

#include <cstdio>
#include <map>

#include "content/cp437.h"

std::string located(const std::string& file, int line, const std::string& message) {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

void Diagnostics::error(const std::string& file, int line, const std::string& message) {
  errors.push_back(located(file, line, message));
}

void Diagnostics::warning(const std::string& file, int line, const std::string& message) {
  warnings.push_back(located(file, line, message));
}

void Diagnostics::add(const Diagnostics& other) {
  errors.insert(errors.end(), other.errors.begin(), other.errors.end());
  warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
}

namespace {
// "file:12: message" -> file, 12, message; false for a message without a line.
bool splitLocated(const std::string& s, std::string& file, int& line, std::string& message) {
  for (size_t colon = s.find(':'); colon != std::string::npos; colon = s.find(':', colon + 1)) {
    size_t digits = colon + 1;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    // Tries the next colon unless this one is followed by one to nine digits and ": ", so a colon
    // within the path is passed over. Nine digits at most keeps std::stoi within int.
    if (digits == colon + 1 || digits - colon > 10 || s.compare(digits, 2, ": ") != 0) continue;
    file = s.substr(0, colon);
    line = std::stoi(s.substr(colon + 1, digits - colon - 1));
    message = s.substr(digits + 2);
    return true;
  }
  return false;
}

std::string withThousands(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one before the 2 and one
    // before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
}  // namespace

// Test: ContentDiagnostics.ARepeatedFaultIsShownOnceWithItsCount
std::vector<std::string> shownMessages(const std::vector<std::string>& messages) {
  struct Repeat {
    size_t shownAt;
    std::string first;
    size_t more = 0;
    int lastLine = 0;
  };
  std::vector<std::string> shown;
  std::map<std::pair<std::string, std::string>, size_t> seen;  // (file, message) -> repeats index
  std::vector<Repeat> repeats;
  for (const std::string& m : messages) {
    std::string file, message;
    int line = 0;
    if (!splitLocated(m, file, line, message)) {
      shown.push_back(m);
      continue;
    }
    // The index offered is the one a new Repeat will take; for a pair already seen, emplace keeps
    // the old index.
    auto [it, fresh] = seen.emplace(std::make_pair(file, message), repeats.size());
    if (fresh) {
      repeats.push_back({shown.size(), m});
      shown.push_back(m);
      continue;
    }
    Repeat& r = repeats[it->second];
    ++r.more;
    // The last in the order given, which need not be the highest line number.
    r.lastLine = line;
  }
  for (const Repeat& r : repeats)
    if (r.more > 0)
      shown[r.shownAt] = r.first + " (and on " + withThousands(r.more) + " more line" + (r.more == 1 ? "" : "s") +
                         ", the last " + std::to_string(r.lastLine) + ")";
  return shown;
}

// Test: TuneSource.AFaultOnManyRowsIsOneLineOfTheToolsMessage
std::string shownErrors(const Diagnostics& d) {
  std::string text;
  for (const std::string& m : shownMessages(d.errors)) text += (text.empty() ? "" : "\n") + m;
  return text;
}

// Test: ContentDiagnostics.AQuotedValueIsCutAndItsControlCharactersWrittenOut
std::string shownValue(const std::string& value) {
  std::string out;
  size_t chars = 0;
  size_t i = 0;
  while (i < value.size()) {
    // Tested before reading another character, so a value of exactly 60 gets no "…". An escape
    // counts as one character, however many it prints.
    if (chars == kShownValueChars) return out + "…";
    const unsigned char c = static_cast<unsigned char>(value[i]);
    char code[8];
    if (c < 0x20 || c == 0x7F) {
      switch (c) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: std::snprintf(code, sizeof code, "\\x%02X", c), out += code;
      }
      ++i;
    } else {
      // Decodes from a copy of the position, so that a malformed sequence costs one byte and
      // reading resumes at the next.
      size_t at = i;
      int64_t u = decodeUtf8(value, at);
      if (u < 0) {
        std::snprintf(code, sizeof code, "\\x%02X", c);
        out += code;
        ++i;
      } else if (u == 0xFEFF) {
        out += "\\uFEFF";  // a byte order mark, invisible otherwise
        i = at;
      } else {
        out.append(value, i, at - i);
        i = at;
      }
    }
    ++chars;
  }
  return out;
}
