// What the content tools found wrong with a source, or worth a word: each message names the file
// and, where there is one, the line ("data/texts/editorial.txt:12: ...").
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  // line 0: the message is about the file as a whole.
  void error(const std::string& file, int line, const std::string& message);
  void warning(const std::string& file, int line, const std::string& message);
  // Every message of another Diagnostics, after these.
  void add(const Diagnostics& other);
};

std::string located(const std::string& file, int line, const std::string& message);

// Messages as they are shown: a message said again for another line of the same file (the same
// fault on every one of 100,000 lines) is shown once, at its first line, with how many more lines
// have it and the last of them; the rest in the order given.
std::vector<std::string> shownMessages(const std::vector<std::string>& messages);

// The errors as shownMessages shows them, one a line, for a tool or a test that has room for one
// string: "song.txt:3: unknown setting \"sped\"\nsong.txt: the song has no order line".
std::string shownErrors(const Diagnostics& d);

// A value from a source or the command line as a message quotes it: at most about 60 characters
// (cut with "…"), a NUL and other control characters written out ("\0", "\t", "\x1B"), a byte that
// is not UTF-8 as "\xNN".
constexpr size_t kShownValueChars = 60;
std::string shownValue(const std::string& value);
