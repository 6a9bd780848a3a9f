/*
 * Writes one issue as a static web site into a new or empty folder. The command picks the issue,
 * either one already built or the built-in image with its program file, and the export refuses an
 * unsuitable target, loads the runtime, assembles the site in memory and only then writes it out.
 * A failure before the writing stage therefore leaves the target as it was, and a failed write
 * takes its files back. Errors travel up as text, which the command prints.
 */
#include "host/app/web_export.h"

#include <cstdio>
#include <filesystem>

#include "content/issue/issue_site.h"
#include "content/issue/issue_build.h"
#include "host/app/file_read.h"
#include "host/files/files.h"
#include "magazine/load_image.h"

namespace {
namespace fs = std::filesystem;
// A ceiling for each file read, 64 x 1,048,576 = 67,108,864 bytes, not for the runtime as a whole.
constexpr uint64_t kLargestRuntimeFile = 64u << 20;
}  // namespace

std::string webRuntimeFolder(const std::string& dataFolder) { return dataFolder + "/web"; }

ExportResult exportWebSite(const std::string& runtime, const std::vector<uint8_t>& image,
                           const std::vector<uint8_t>& programFile, const std::string& outGiven, std::string& error) {
  // The write loop compares each file's parent folder with out as text: for "site/" the parent
  // would come back as "site" and not match. A lone "/" is kept.
  std::string out = outGiven;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  std::error_code ec;
  // Refused before anything is read: a folder that holds anything, or what is not a folder.
  const files::Look l = files::look(out);
  if (l.kind == files::Kind::Folder && !fs::is_empty(out, ec))
    return error = out + " is not empty; --export-web writes only into a new or empty folder", ExportResult::Refused;
  if (l.kind != files::Kind::Folder && l.kind != files::Kind::Missing && l.kind != files::Kind::Unknown)
    return error = out + " is " + files::kindName(l.kind) + "; --export-web needs a new or empty folder", ExportResult::Refused;
  // The runtime first: without it there is no site to write, and nothing is written.
  if (!fs::is_regular_file(runtime + "/" + issue_site::kPageTemplate, ec) || !fs::is_regular_file(runtime + "/quovel.wasm", ec))
    return error = "the web runtime is not installed with this program (looked in " + runtime +
                   "/): it is built where Emscripten is installed (tools/install-deps.sh installs it), by the "
                   "ordinary build (cmake --build) or by tools/build-web.sh",
           ExportResult::Failed;
  SiteRuntime from;
  for (const char* name : issue_site::kRuntimeFiles) {
    std::vector<uint8_t> bytes;
    if (!fs::exists(runtime + "/" + name, ec)) continue;  // a runtime without the maker's page still serves
    if (!readFileLimited(runtime + "/" + name, kLargestRuntimeFile, bytes, error)) return ExportResult::Failed;
    from.files.push_back({name, std::move(bytes)});
  }
  if (!readTextLimited(runtime + "/" + issue_site::kPageTemplate, kLargestRuntimeFile, from.page, error)) return ExportResult::Failed;
  // Both are optional: a missing one is passed over, but one that exists and can't be read ends
  // the export.
  for (auto [name, text] : {std::pair{issue_site::kManifest, &from.manifest}, std::pair{issue_site::kServiceWorker, &from.serviceWorker}})
    if (fs::exists(runtime + "/" + name, ec) && !readTextLimited(runtime + "/" + name, kLargestRuntimeFile, *text, error))
      return ExportResult::Failed;
  std::vector<SiteFile> site;
  if (!issueSite(from, image, programFile, site, error)) return ExportResult::Failed;

  // Decided from the look taken before prepareFolder, so an empty folder that was already there is
  // not removed after a failure.
  const bool newFolder = l.kind == files::Kind::Missing;
  if (!files::prepareFolder(out, true, "--export-web", error)) return ExportResult::Failed;
  for (const SiteFile& f : site) {
    const std::string path = out + "/" + f.path;
    // A site path may contain a subfolder, which has to exist before its file can be written.
    const std::string folder = fs::path(path).parent_path().string();
    if ((folder != out && !files::prepareFolder(folder, false, "--export-web", error)) ||
        !files::writeWhole(path, f.bytes.data(), f.bytes.size(), error)) {
      // Half a site is no site: what was written goes, and the folder when it was made here.
      for (const SiteFile& w : site) fs::remove(out + "/" + w.path, ec);
      // fs::remove deletes a folder only when it is empty, so the files go first, then text, then
      // out; what can't be removed is left, its error ignored in ec.
      fs::remove(out + "/text", ec);
      if (newFolder) fs::remove(out, ec);
      return ExportResult::Failed;
    }
  }
  return ExportResult::Written;
}

int exportWebCommand(const std::string& out, const BuiltIssue* built, const std::string& dataFolder) {
  std::string error;
  std::vector<uint8_t> image, programFile;
  if (built) {
    image = built->image;
    programFile = built->programFile;
  } else {
    image.assign(kLoadImage, kLoadImage + kLoadImageSize);
    const std::string own = dataFolder + "/" + image::kProgramFileNameText;
    if (!readFileLimited(own, kLargestRuntimeFile, programFile, error)) {
      std::fprintf(stderr, "quovel: %s\n", error.c_str());
      return 1;
    }
  }
  ExportResult result = exportWebSite(webRuntimeFolder(dataFolder), image, programFile, out, error);
  if (result != ExportResult::Written) {
    std::fprintf(stderr, "quovel: %s\n", error.c_str());
    return result == ExportResult::Refused ? 2 : 1;
  }
  std::printf("The web site of the issue is in %s: read %s/README.txt to put it online\n", out.c_str(), out.c_str());
  return 0;
}
