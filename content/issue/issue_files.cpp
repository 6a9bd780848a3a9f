/*
 * Holds the list of relative paths an issue is made from and answers two questions with it:
 * whether a folder holds an issue at all, and which of its files go unused. The first is settled
 * by a single hit, the second by walking the whole tree and sorting out what the list doesn't
 * cover. That walk needs the tune already chosen, since the same module or pattern file is used or
 * unused depending on tuneFrom.
 */
#include "content/issue/issue_files.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "content/issue/load_image_builder.h"
#include "content/pictures/pictures.h"
#include "content/text/text_places.h"

namespace {
namespace fs = std::filesystem;

bool isModule(const fs::path& p) {
  std::string ext = p.extension().string();
  // Lower case lets "SONG.S3M" count too; the lambda takes unsigned char because tolower is
  // undefined for negative char values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".s3m";
}

// Hidden files and editors' backup copies; the empty test must come first, as name[0] and back()
// need a character.
bool passedOver(const std::string& name) { return name.empty() || name[0] == '.' || name.back() == '~'; }
}  // namespace

std::vector<std::string> issueSourceFiles() {
  std::vector<std::string> files;
  for (const text_places::TextPlace& t : text_places::kTexts) files.push_back(std::string("texts/") + t.source);
  for (const char* f : {"charts/rules.txt", "charts/votes.txt", "charts/previous.txt"}) files.push_back(f);
  for (const char* f : {kFontSource, kMagazinePaletteSource, kHeaderSource, kBackgroundSource, kOpeningSource, kListMarkerSource,
                        kSetupRowsSource, kInfoPageSource})
    files.push_back(f);
  for (const LabelSource& l : kLabelSources) files.push_back(std::string(kLabelsFolder) + "/" + l.file);
  files.push_back("tune/song.txt");
  files.push_back("tune/instruments.txt");
  return files;
}

// Test: IssueMessages.AnEmptyFolderSaysSoAndHowToStart
bool holdsAnIssue(const std::string& dir, Diagnostics& d) {
  std::error_code ec;
  // One source is enough, so a half-finished folder still counts as an issue. With ec, a path that
  // can't be queried reads as absent instead of throwing.
  for (const std::string& f : issueSourceFiles())
    if (fs::exists(dir + "/" + f, ec)) return true;
  for (const char* folder : {"texts", "charts", "pictures", "labels", "tune"})
    if (fs::exists(dir + "/" + folder, ec)) return true;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (isModule(entry.path())) return true;
  d.error(dir, 0, "holds none of an issue's files (texts/, charts/, pictures/, labels/, tune/ ...); "
                  "--new-issue DIR writes a starter issue, every file in place, to begin from");
  return false;
}

// Test: IssueMessages.AFileTheIssueDoesNotUseIsNamed
void noteUnusedFiles(const std::string& dir, const std::string& tuneFrom, Diagnostics& d) {
  const std::vector<std::string> sources = issueSourceFiles();
  const std::set<std::string> used(sources.begin(), sources.end());
  // buildIssue gives the source folder as "<dir>/tune/" and a module as its file path, so the
  // trailing slash tells them apart.
  const bool tuneSource = !tuneFrom.empty() && tuneFrom.back() == '/';
  std::error_code ec;
  const bool chartsCounted = fs::is_directory(dir + "/charts", ec);
  std::vector<std::pair<std::string, std::string>> unused;  // path, why
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (passedOver(name)) {
      // Skipping the entry alone would not do: the next increment would still go down into a
      // hidden folder.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) continue;
    const std::string relative = it->path().lexically_relative(dir).generic_string();
    // Spelled as buildIssue spells a module's path, so that it can be compared with tuneFrom
    // below; this needs dir without a trailing slash.
    const std::string shown = dir + "/" + relative;
    if (used.count(relative)) continue;
    if (relative == "README.txt" || relative == "README.md") continue;  // the maker's notes
    // "tune/patterns/" is 14 characters, so a slash found from there on means a deeper folder:
    // "tune/patterns/old/a.txt" falls through to the last case.
    if (relative.rfind("tune/patterns/", 0) == 0 && it->path().extension() == ".txt" && relative.find('/', 14) == std::string::npos) {
      if (!tuneSource) unused.push_back({shown, "the tune is the S3M module " + tuneFrom + ", not tune/"});
      continue;
    }
    // Only the two places buildIssue looks in, the folder itself and tune/; the search starts at
    // 5, just past "tune/".
    if (isModule(it->path()) && (relative.find('/') == std::string::npos || relative.rfind("tune/", 0) == 0) &&
        relative.find('/', 5) == std::string::npos) {
      if (shown != tuneFrom)
        unused.push_back({shown, tuneSource ? "the tune is made from tune/song.txt; remove tune/ to play this module instead"
                                             : "only one module plays"});
      continue;
    }
    bool typedChart = false;
    for (int e = 0; e < text_places::kChartsEntries; ++e) typedChart |= relative == "texts/charts/entry" + std::to_string(e) + ".txt";
    if (typedChart) {
      if (chartsCounted) unused.push_back({shown, "the charts are counted from charts/; typed charts count only without it"});
      continue;
    }
    // Listed entries have already been passed by the used test, so whatever still has these
    // prefixes is surplus.
    if (relative.rfind("texts/adverts/entry", 0) == 0 || relative.rfind("texts/messages/entry", 0) == 0) {
      unused.push_back({shown, "not an entry of its list (see the table of texts and their pages)"});
      continue;
    }
    unused.push_back({shown, "not a file of the issue; left alone"});
  }
  // Directory order is unspecified; sorting by path gives the warnings a steady order.
  std::sort(unused.begin(), unused.end());
  for (const auto& [path, why] : unused) d.warning(path, 0, "not used: " + why);
}
