// --export-web's writing: the runtime's files copied as they are beside the issue's own, a folder
// that holds anything or is a file refused, and a missing runtime named with how to build it
// before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/issue/issue_file.h"
#include "host/app/web_export.h"
#include "magazine/load_image.h"
#include "tests/support/files.h"

namespace {
namespace fs = std::filesystem;

// Exports a web site from a small runtime folder, a load image and program bytes made up in
// memory, then inspects the files written. Each test gets a new fixture, so changes to the runtime
// or the program bytes stay within that test. Everything lives under one temporary folder named
// after the process, and exportTo passes these inputs to exportWebSite. The outcomes told apart
// are a written site, a refused target folder and a failure over the runtime.
class WebExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quovel_web_export_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an interrupted run may be in the way; its files
    // would upset the checks for absent ones.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    // Each file's text ends in its own name, so a copy under the wrong name shows. make.js, sw.js
    // and the manifest are not among them, which the first test relies on; tests that need the
    // last two write them.
    for (const char* name : {"index.html", "quovel.js", "quovel.wasm", "make.html"})
      write(dir_ / "runtime" / name, std::string("<title>t</title> the runtime's ") + name);
    // The module needs "SCRM" at its byte 44, where a Scream Tracker 3 module carries its
    // signature. The 100 bytes leave room behind it for the byte at 60 that a later test flips.
    program_.assign(issue_file::kModuleOffset + 100, 7);
    std::memcpy(program_.data() + issue_file::kModuleOffset + 44, "SCRM", 4);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) { return readText(p.string()); }
  // An empty runtime argument stands for the fixture's own folder; only the test of a missing
  // runtime passes another.
  ExportResult exportTo(const fs::path& out, std::string& error, const std::string& runtime = "") {
    return exportWebSite(runtime.empty() ? (dir_ / "runtime").string() : runtime, image_, program_, out.string(), error);
  }
  fs::path dir_;
  std::vector<uint8_t> image_{kLoadImage, kLoadImage + kLoadImageSize}, program_;
};
}  // namespace

TEST_F(WebExport, WritesTheRuntimeAsItIsAndTheIssuesOwnFiles) {
  std::string error;
  // Neither new nor new/site exists yet, so the export has to create the parent folder as well.
  ASSERT_EQ(ExportResult::Written, exportTo(dir_ / "new/site", error)) << error;
  // index.html is left out of this comparison because its title is replaced: the runtime's
  // <title>t</title> becomes the issue's name, checked further down.
  for (const char* name : {"quovel.js", "quovel.wasm", "make.html"})
    EXPECT_EQ(read(dir_ / "runtime" / name), read(dir_ / "new/site" / name)) << name;
  for (const char* name : {"quovel.issue", "quovel-48.png", "quovel-96.png", "README.txt", "text/index.html", "index.html"})
    EXPECT_TRUE(fs::file_size(dir_ / "new/site" / name) > 0) << name;
  EXPECT_NE(read(dir_ / "new/site/index.html").find("<title>Quovel #1</title>"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "new/site/make.js"));  // a runtime without it: the rest serves
  EXPECT_FALSE(fs::exists(dir_ / "new/site/sw.js"));    // nor the install pieces without their templates
  EXPECT_FALSE(fs::exists(dir_ / "new/site/manifest.webmanifest"));
  // An existing folder is accepted while it is empty, also when its path ends in a slash.
  ASSERT_TRUE(fs::create_directories(dir_ / "empty"));
  EXPECT_EQ(ExportResult::Written, exportTo(dir_ / "empty/", error)) << error;
}

TEST_F(WebExport, AManifestAndAServiceWorkerOfTheRuntimeAreMadeTheIssues) {
  // The short name and the description differ from the issue's, so finding the new values shows
  // that they were replaced and not merely copied.
  write(dir_ / "runtime/manifest.webmanifest",
        "{\n  \"name\": \"Quovel #1\",\n  \"short_name\": \"Q\",\n  \"description\": \"the built-in one\",\n  \"icons\": []\n}\n");
  write(dir_ / "runtime/sw.js", "const VERSION = '@VERSION@';\nconst FILES = [@FILES@];\n");
  std::string error;
  ASSERT_EQ(ExportResult::Written, exportTo(dir_ / "site", error)) << error;
  const std::string manifest = read(dir_ / "site/manifest.webmanifest");
  EXPECT_NE(manifest.find("\"name\": \"Quovel #1\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"short_name\": \"Quovel #1\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("the built-in one"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"description\": \"QUOVEL #1 - the charts"), std::string::npos) << manifest;
  // find returning 0 means that the file begins with this text, not just that it contains it.
  EXPECT_EQ(0u, read(dir_ / "site/quovel.svg").find("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  const std::string worker = read(dir_ / "site/sw.js");
  // Both markers of the template are written with @, so no @ left means that both were filled in.
  EXPECT_EQ(worker.find("@"), std::string::npos) << worker;
  // Every file of the site but the worker itself, in byte order.
  EXPECT_NE(worker.find("const FILES = ['README.txt', 'index.html', 'make.html', 'manifest.webmanifest', 'quovel-48.png', "
                        "'quovel-96.png', 'quovel.issue', 'quovel.js', 'quovel.svg', 'quovel.wasm', 'screens.json', 'text/index.html', "
                        "'./', 'text/'];"),
            std::string::npos)
      << worker;
  // A site's own worker, as the maker's page reads it from the site it is served from, gives the same.
  write(dir_ / "runtime/sw.js", worker);
  // The runtime's worker now has its version and file list filled in and no markers left, so the
  // export must replace the values themselves. The issue and the set of files are the same as
  // before, so the result must be identical byte for byte.
  ASSERT_EQ(ExportResult::Written, exportTo(dir_ / "again", error)) << error;
  EXPECT_EQ(worker, read(dir_ / "again/sw.js"));
  // Another issue, another version.
  program_[issue_file::kModuleOffset + 60] ^= 1;
  // One bit of the module differs now. The workers must differ through the version alone: the file
  // list is the same, and equal sizes show that the version keeps its length.
  ASSERT_EQ(ExportResult::Written, exportTo(dir_ / "other", error)) << error;
  const std::string otherWorker = read(dir_ / "other/sw.js");
  EXPECT_EQ(worker.size(), otherWorker.size());
  EXPECT_NE(worker, otherWorker);
}

TEST_F(WebExport, AFolderThatHoldsAnythingOrAFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a folder with a file", [](const fs::path& p) { fs::create_directories(p); write(p / "keep.txt", "mine"); }, "is not empty"},
      {"a folder with a folder", [](const fs::path& p) { fs::create_directories(p / "sub"); }, "is not empty"},
      {"a file", [](const fs::path& p) { write(p, "mine"); }, "is a file; --export-web needs a new or empty folder"},
      {"a link to a folder with a file", [this](const fs::path& p) {
         // The link itself is not a folder with entries; the export has to look at the folder it
         // leads to. The file there is read again after the loop to show that it was left alone.
         fs::create_directories(dir_ / "target");
         write(dir_ / "target/keep.txt", "mine");
         fs::create_directory_symlink(dir_ / "target", p);
       }, "is not empty"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a path of its own, out0 to out3, so what one case creates cannot cause the
    // refusal of the next.
    const fs::path out = dir_ / ("out" + std::to_string(n++));
    c.make(out);
    std::string error;
    EXPECT_EQ(ExportResult::Refused, exportTo(out, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    // A refusal must come before any writing. Where out is a plain file, exists simply answers
    // false for a path beneath it.
    EXPECT_FALSE(fs::exists(out / "index.html")) << c.what;
  }
  EXPECT_EQ("mine", read(dir_ / "target/keep.txt"));
}

TEST_F(WebExport, AMissingRuntimeIsNamedWithHowToBuildItAndNothingIsWritten) {
  std::string error;
  // This is Failed and not Refused, as the target folder is fine and the runtime is at fault. The
  // runtime has to be checked before the target is created, or the last check would find an empty
  // site folder.
  EXPECT_EQ(ExportResult::Failed, exportTo(dir_ / "site", error, (dir_ / "nowhere").string()));
  EXPECT_NE(error.find("the web runtime is not installed"), std::string::npos) << error;
  EXPECT_NE(error.find("Emscripten"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "site"));
}
