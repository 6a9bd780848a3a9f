// The maker's page's program (make.js, make.wasm): the content library in the browser. The page
// puts the chosen issue folder into the program's memory file system, hands over each PNG file's
// inflated image data (png_pixels.h), and asks for a build: the messages come back as the native
// program prints them ("quovel: ..."), and a good issue's whole site (content/issue/issue_site.h),
// from the runtime the page fetched, is written into a folder of that file system for the page to
// run and to pack.
#include <emscripten.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/issue/issue_build.h"
#include "content/issue/issue_site.h"
#include "host/web/maker/png_pixels.h"

namespace {
std::string messages;

bool readWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}
}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void maker_png(const char* path, const uint8_t* data, int size) {
  inflatedPngData(path, std::vector<uint8_t>(data, data + size));
}

// Builds the issue in the folder `dir` (as a maker would name it to quovel --issue); with no
// errors, writes its whole site into siteDir, from the runtime the page put in runtimeDir.
// Returns the number of errors (the site's own failure counts as one).
EMSCRIPTEN_KEEPALIVE int maker_build(const char* dir, const char* runtimeDir, const char* siteDir) {
  messages.clear();
  BuiltIssue issue;
  Diagnostics d;
  const bool built = buildIssue(dir, issue, d);
  forgetInflatedPngData();
  // As the native program reports them (host/app/issue_watch.cpp): a fault repeated on many lines once,
  // with its count.
  for (const std::string& w : shownMessages(d.warnings)) messages += "quovel: warning: " + w + "\n";
  for (const std::string& e : shownMessages(d.errors)) messages += "quovel: " + e + "\n";
  if (!d.errors.empty())
    messages += "quovel: " + std::to_string(d.errors.size()) + " error" + (d.errors.size() == 1 ? "" : "s") +
                " in the issue in " + dir + "\n";
  if (!built) return d.errors.empty() ? 1 : static_cast<int>(d.errors.size());
  // The runtime as the page fetched it into /runtime (maker.js).
  std::string error;
  SiteRuntime runtime;
  for (const char* name : issue_site::kRuntimeFiles) {
    std::string bytes;
    if (readWhole(std::string(runtimeDir) + "/" + name, bytes)) runtime.files.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  readWhole(std::string(runtimeDir) + "/" + issue_site::kManifest, runtime.manifest);
  readWhole(std::string(runtimeDir) + "/" + issue_site::kServiceWorker, runtime.serviceWorker);
  std::vector<SiteFile> files;
  if (!readWhole(std::string(runtimeDir) + "/" + issue_site::kPageTemplate, runtime.page))
    error = std::string("the page ") + runtimeDir + "/" + issue_site::kPageTemplate + " is missing";
  else issueSite(runtime, issue.image, issue.programFile, files, error);
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(siteDir, ec);
  for (const SiteFile& f : files) {
    if (!error.empty()) break;
    const std::string path = std::string(siteDir) + "/" + f.path;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) error = "cannot write " + path;
  }
  if (error.empty()) return 0;
  messages += "quovel: " + error + "\n";
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* maker_messages() { return messages.c_str(); }
}

int main() { return 0; }
