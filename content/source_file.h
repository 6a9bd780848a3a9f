// Reading the content's source files.
#pragma once
#include <string>

bool sourceFileExists(const std::string& path);
// Reads a whole file; false when it cannot be read (it is missing or not a file).
bool readSourceFile(const std::string& path, std::string& content);
