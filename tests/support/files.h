// The files the tests read whole: any file as bytes or text, the program file the build writes
// beside the program, and the S3M module a program file carries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);

// The build's "quovel#1.exe" (in QUOVEL_BINARY_DIR, DOS's directory in the tests' runs).
std::string builtProgramFilePath();
std::vector<uint8_t> builtProgramFile();
// The module a program file carries from byte image::kModuleOffsetBytes on; empty when the file
// is no longer than its head.
std::vector<uint8_t> moduleOf(const std::vector<uint8_t>& programFile);
