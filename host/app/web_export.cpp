#include "host/app/web_export.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "content/issue/issue_site.h"
#include "content/issue/issue_build.h"
#include "host/app/file_read.h"
#include "magazine/load_image.h"

namespace {
namespace fs = std::filesystem;
constexpr uint64_t kLargestRuntimeFile = 64u << 20;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return error = "cannot write " + path, false;
  return true;
}
}  // namespace

std::string webRuntimeFolder(const std::string& dataFolder) { return dataFolder + "/web"; }

ExportResult exportWebSite(const std::string& runtime, const std::vector<uint8_t>& image,
                           const std::vector<uint8_t>& programFile, const std::string& outGiven, std::string& error) {
  std::string out = outGiven;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  std::error_code ec;
  if (fs::exists(out, ec) || fs::is_symlink(out, ec)) {
    if (!fs::is_directory(out, ec)) return error = out + " is not a folder; --export-web writes into a new or empty folder", ExportResult::Refused;
    if (!fs::is_empty(out, ec)) return error = out + " is not empty; --export-web writes only into a new or empty folder", ExportResult::Refused;
  }
  // The runtime first: without it there is no site to write, and nothing is written.
  std::string page;
  if (!fs::is_regular_file(runtime + "/" + issue_site::kPageTemplate, ec) || !fs::is_regular_file(runtime + "/quovel.wasm", ec))
    return error = "the web runtime is not installed with this program (looked in " + runtime +
                   "/): it is built where Emscripten is installed (tools/install-deps.sh installs it), by the "
                   "ordinary build (cmake --build) or by tools/build-web.sh",
           ExportResult::Failed;
  std::vector<SiteFile> files;
  for (const char* name : issue_site::kRuntimeFiles) {
    std::vector<uint8_t> bytes;
    if (!fs::exists(runtime + "/" + name, ec)) continue;  // a runtime without the maker's page still serves
    if (!readFileLimited(runtime + "/" + name, kLargestRuntimeFile, bytes, error)) return ExportResult::Failed;
    files.push_back({name, std::move(bytes)});
  }
  if (!readTextLimited(runtime + "/" + issue_site::kPageTemplate, kLargestRuntimeFile, page, error)) return ExportResult::Failed;
  std::vector<SiteFile> made;
  if (!issueSiteFiles(image, programFile, page, made, error)) return ExportResult::Failed;
  for (SiteFile& f : made) files.push_back(std::move(f));

  const bool newFolder = !fs::exists(out, ec);
  fs::create_directories(out, ec);
  if (ec) return error = "cannot create the folder " + out, ExportResult::Failed;
  for (const SiteFile& f : files) {
    const std::string path = out + "/" + f.path;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!writeFile(path, f.bytes, error)) {
      // Half a site is no site: what was written goes, and the folder when it was made here.
      for (const SiteFile& w : files) fs::remove(out + "/" + w.path, ec);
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
