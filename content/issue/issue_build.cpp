#include "content/issue/issue_build.h"

#include <algorithm>
#include <filesystem>

#include "content/issue/issue_files.h"
#include "content/issue/load_image_builder.h"
#include "content/source_file.h"
#include "content/tune/module_check.h"
#include "content/tune/tune_build.h"
#include "content/tune/tune_program_file.h"
#include "content/tune/tune_source.h"

namespace {
namespace fs = std::filesystem;

constexpr size_t kLargestModuleBytes = 16u << 20;  // what DOS could hold of it many times over

// The S3M modules lying in a folder (not below it), sorted by name.
std::vector<std::string> modulesIn(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Anything but a folder: a FIFO or a device there is named when it is read, not taken as missing.
    std::error_code kind;
    if (ext == ".s3m" && !entry.is_directory(kind)) found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool tuneFromSource(const std::string& dir, std::vector<uint8_t>& module, Diagnostics& d) {
  tune::Source source;
  tune::BuiltTune built;
  const size_t errorsBefore = d.errors.size();
  if (!tune::readSource(dir, source, d)) return false;
  if (!tune::buildTune(source, built, d)) {
    if (d.errors.size() == errorsBefore) d.error(dir + "/tune", 0, "the tune could not be built");
    return false;
  }
  module = std::move(built.bytes);
  // The build holds a tune to the player's limits already; the loader's own reading agrees.
  Diagnostics check;
  tune::checkModule(module, dir + "/tune", check);
  d.add(check);
  return check.errors.empty();
}

bool tuneFromModule(const std::string& path, std::vector<uint8_t>& module, Diagnostics& d) {
  std::string bytes;
  std::string why;
  if (readSource(path, SourceKind::Module, bytes, why) != SourceStatus::Read)
    return d.error(path, 0, why == "missing" ? "cannot be read (missing)" : why), false;
  if (bytes.size() > kLargestModuleBytes) return d.error(path, 0, "is larger than 16 MB"), false;
  module.assign(bytes.begin(), bytes.end());
  // What the player's loader makes of it: what it clamps warns, what it cannot load is an error.
  Diagnostics check;
  tune::checkModule(module, path, check);
  d.add(check);
  return check.errors.empty();
}
}  // namespace

std::string issueFolder(const std::string& dir) {
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool buildIssue(const std::string& dirGiven, BuiltIssue& issue, Diagnostics& d) {
  const size_t errorsBefore = d.errors.size();
  const std::string dir = issueFolder(dirGiven);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    d.error(dir, 0, "is not a folder");
    return false;
  }
  if (!holdsAnIssue(dir, d)) return false;
  buildLoadImage(dir, issue.image, d);

  std::vector<uint8_t> module;
  const std::string song = dir + "/tune/song.txt";
  if (sourceFileExists(song)) {
    issue.tuneFrom = dir + "/tune/";
    tuneFromSource(dir, module, d);
  } else {
    std::vector<std::string> modules = modulesIn(dir);
    for (const std::string& m : modulesIn(dir + "/tune")) modules.push_back(m);
    if (modules.empty()) {
      d.error(song, 0, "missing: the tune is made from tune/song.txt, instruments.txt and patterns/, or taken from an S3M "
                       "module in " + dir + " or " + dir + "/tune");
    } else if (modules.size() > 1) {
      std::string names;
      for (const std::string& m : modules) names += (names.empty() ? "" : ", ") + m;
      d.error(dir, 0, "holds " + std::to_string(modules.size()) + " S3M modules (" + names + "); keep the one the issue plays");
    } else {
      issue.tuneFrom = modules.front();
      tuneFromModule(modules.front(), module, d);
    }
  }
  if (!module.empty()) issue.programFile = tune::programFileBytes(module);
  noteUnusedFiles(dir, issue.tuneFrom, d);
  return d.errors.size() == errorsBefore;
}
