// The command line of the program. Every option is one row of a table in options.cpp: its name,
// the kind of value it takes, where it works (in the window, headless, or either), its help text
// and what it sets. "--name value" and "--name=value" are the same; a number is digits only,
// checked against the option's range; an empty value is refused.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "host/run/machine_setup.h"

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  HeadlessOptions run;               // frames, keys, shots, WAV
  // The machine's settings: the card, memory, DOS's folder and environment. DOS's folder is empty
  // unless --dir names one (the program then takes the folder that holds the program file).
  MachineSettings machine{.config = {.dosDirectory = {}}};
  std::string modulePath;            // --module FILE.s3m
  std::string traceRowsPath;
  std::string dumpContentDir;
  std::string exportTextPath;        // --export-text FILE.md
  std::string exportHtmlDir;         // --export-html DIR
  std::string exportWebDir;          // --export-web DIR: the issue as a static web site
  std::string issueDir;              // --issue DIR: the issue built from DIR at start-up
  std::string newIssueDir;           // --new-issue DIR: write a starter issue there
  bool watch = false;                // --watch: rebuild and reopen when a file in DIR changes
  bool fullscreen = false;
  int scale = 0;                     // 0: as large as fits
  std::string videoPath;             // --video FILE.mkv or FILE.mp4
  int videoScale = 2;                // the video's picture is 640 N x 480 N
  bool tour = false;                 // the built-in key script that reads the whole issue
  double tourSeconds = 6.0;          // each screen of the tour stays this long
  bool printKeys = false;            // print the tour's key script instead of running it
  bool autoread = false;             // the tour in the window, in real time, looping
  std::string shotDir;               // where the window's screenshot key writes (default: here)
  std::vector<std::string> keyFiles; // every --key-file, as given
};

// Parses argv; on a bad option returns false with a message naming it.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
// Parses a list of arguments (without the program's name), as parseOptions does.
bool parseOptionList(const std::vector<std::string>& args, Options& options, std::string& error);
// The files of an accepted command line, before anything is opened: no two outputs are one file,
// and no output is an input (the module, a key file, the program file, a file of the issue
// folder). False with a message naming both.
bool checkFiles(const Options& options, const std::string& programFile, std::string& error);
std::string usageText();
const char* versionText();

// The largest key file and module file the program reads (checked before reading).
constexpr uint64_t kMaxKeyFileBytes = 4u << 20;
constexpr uint64_t kMaxModuleBytes = 16u << 20;
