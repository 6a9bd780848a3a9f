/*
 * Formats errors and warnings into two lists, in order of arrival; a line above zero is named, so
 * ("a.txt", 3, "bad") gives "a.txt:3: bad".
 */
#include "content/diagnostics.h"

std::string located(const std::string& file, int line, const std::string& message) {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

void Diagnostics::error(const std::string& file, int line, const std::string& message) {
  errors.push_back(located(file, line, message));
}

void Diagnostics::warning(const std::string& file, int line, const std::string& message) {
  warnings.push_back(located(file, line, message));
}
