// The command line of the program.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/headless.h"

struct Options {
  bool help = false;
  bool headless = false;
  HeadlessOptions run;               // frames, keys, shots, WAV
  std::vector<std::pair<std::string, std::string>> env;  // --env NAME=VALUE
  bool cleanEnv = false;
  bool cardPresent = true;
  uint16_t cardPort = 0x220;
  std::string dosDirectory;          // empty: the folder the program lives in
  std::string modulePath;            // --module FILE.s3m
  std::string traceRowsPath;
  uint32_t highMemoryLimitKb = 4096;
  int failDosAllocation = 0;
  std::string dumpContentDir;
  bool fullscreen = false;
  int scale = 0;                     // 0: as large as fits
};

// Parses argv; on a bad option returns false with a message naming it.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usageText();
