// What the content tools found wrong with a source, or worth a word: each message names the file
// and, where there is one, the line ("data/texts/editorial.txt:12: ...").
#pragma once
#include <string>
#include <vector>

struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  // line 0: the message is about the file as a whole.
  void error(const std::string& file, int line, const std::string& message);
  void warning(const std::string& file, int line, const std::string& message);
};

std::string located(const std::string& file, int line, const std::string& message);
