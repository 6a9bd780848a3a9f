// The file layer on its own: each kind of path read or refused as what it is, an output that
// takes its place only when complete, and the identity that finds two names of one file. The
// FIFOs and links are made here, in the test's own folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "host/files/files.h"
#include "tests/support/files.h"
#include "tests/support/fuzz_bodies.h"

namespace {
namespace fs = std::filesystem;

int hiddenFiles(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string()[0] == '.';
  return n;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("quovel_files_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "file") << "old\n";
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("file", dir_ / "link");
    fs::create_symlink("loop", dir_ / "loop");
    fs::create_symlink("fifo", dir_ / "fifo-link");
    std::ofstream(dir_ / "sparse").close();
    fs::resize_file(dir_ / "sparse", 1ull << 30);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};
}  // namespace

TEST_F(Files, EachKindOfPathIsReadOrRefusedAsWhatItIs) {
  struct Case {
    const char* name;
    files::ReadStatus status;
    const char* message;  // after the path, or the whole reason
  };
  const Case cases[] = {
      {"file", files::ReadStatus::Read, ""},
      {"link", files::ReadStatus::Read, ""},
      {"missing", files::ReadStatus::Missing, "(No such file or directory)"},
      {"folder", files::ReadStatus::Failed, " is a folder, not a file"},
      {"fifo", files::ReadStatus::Failed, " is a FIFO, not a file"},
      {"fifo-link", files::ReadStatus::Failed, " is a FIFO, not a file"},
      {"loop", files::ReadStatus::Failed, "(Too many levels of symbolic links)"},
      {"sparse", files::ReadStatus::Failed, " is larger than 1 MB"},
      {"file/below", files::ReadStatus::Missing, "(Not a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes, error;
    EXPECT_EQ(files::readWhole(at(c.name), 1u << 20, bytes, error), c.status);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    if (c.status != files::ReadStatus::Read) {
      EXPECT_NE(error.find(at(c.name)), std::string::npos) << "the message names the path: " << error;
    } else {
      EXPECT_EQ(bytes, "old\n");
    }
  }
  EXPECT_EQ(files::look(at("fifo")).kind, files::Kind::Fifo);
  EXPECT_EQ(files::look(at("folder")).kind, files::Kind::Folder);
  EXPECT_EQ(files::look(at("loop")).kind, files::Kind::Unknown);
  EXPECT_EQ(files::look(at("missing")).kind, files::Kind::Missing);
}

TEST_F(Files, AnOutputTakesItsPlaceOnlyWhenComplete) {
  ::chmod(at("file").c_str(), 0640);
  std::string error;
  {
    files::Output out;
    ASSERT_TRUE(out.open(at("file"), error)) << error;
    ASSERT_TRUE(out.write("new\n", 4));
    EXPECT_EQ(readText(at("file")), "old\n") << "not yet in place";
    EXPECT_EQ(hiddenFiles(dir_), 1);
    ASSERT_TRUE(out.finish(error)) << error;
  }
  EXPECT_EQ(readText(at("file")), "new\n");
  EXPECT_EQ(fs::status(at("file")).permissions() & fs::perms::all, fs::perms(0640)) << "the file keeps its mode";
  {
    files::Output out;
    ASSERT_TRUE(out.open(at("file"), error)) << error;
    out.write("lost\n", 5);
  }  // never finished: abandoned
  EXPECT_EQ(readText(at("file")), "new\n");
  EXPECT_EQ(hiddenFiles(dir_), 0);
  // Through a link: the link stays, its file takes the bytes.
  ASSERT_TRUE(files::writeWhole(at("link"), std::string("linked\n"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(at("link")));
  EXPECT_EQ(readText(at("file")), "linked\n");
  // A header finished at the end.
  {
    files::Output out;
    ASSERT_TRUE(out.open(at("new.bin"), error)) << error;
    EXPECT_TRUE(out.seekable());
    out.write("....data", 8);
    out.writeAt(0, "HEAD", 4);
    ASSERT_TRUE(out.finish(error)) << error;
  }
  EXPECT_EQ(readText(at("new.bin")), "HEADdata");
  // A folder is refused; a FIFO nobody reads is waited for until a stop, and stays a FIFO.
  EXPECT_FALSE(files::writeWhole(at("folder"), std::string("x"), error));
  EXPECT_EQ(error, at("folder") + " is a folder, not a file");
  files::requestStop(SIGTERM);
  EXPECT_FALSE(files::writeWhole(at("fifo"), std::string("x"), error));
  files::clearStop();
  EXPECT_EQ(error, "stopped while waiting for a reader of " + at("fifo"));
  EXPECT_EQ(files::look(at("fifo")).kind, files::Kind::Fifo);
}

TEST_F(Files, TwoNamesOfOneFileHaveOneIdentity) {
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir_);
  EXPECT_EQ(files::identify("file"), files::identify("./file"));
  EXPECT_EQ(files::identify("file"), files::identify("link"));
  EXPECT_EQ(files::identify("new.wav"), files::identify("./new.wav")) << "a file not there yet, by its folder and name";
  EXPECT_EQ(files::identify("folder/../new.wav"), files::identify("new.wav"));
  EXPECT_FALSE(files::identify("new.wav") == files::identify("other.wav"));
  EXPECT_FALSE(files::identify("file") == files::identify("fifo"));
  EXPECT_EQ(files::identify("-"), files::identify("/dev/stdout"));
  EXPECT_TRUE(files::isInside("folder/x/y.txt", "."));
  EXPECT_TRUE(files::isInside("link", "."));
  EXPECT_FALSE(files::isInside("/tmp", "folder"));
  fs::current_path(cwd);
}

// The option fuzzer's own cases of file kinds in place of paths ("@fifo", "@full", ...): every
// path read and opened as a run would, without a wait, and what each named left as it was.
TEST(OptionsFuzz, FileKindsInPlaceOfPathsAreOpenedWithoutAWaitAndLeftAsTheyWere) {
  using namespace std::string_literals;
  const std::vector<std::string> lines = {
      "\0--headless\0--wav\0@fifo\0--module\0@zero\0--shot\00020:@link\0--trace-rows\0@full\0--key-file\0@file"s,
      "\0--headless\0--wav=@\0--shot=5:@folder\0--trace-rows=@file\0--dir\0@fifo\0--module=@link"s,
      "\0--headless\0--wav=@full\0--trace-rows=@zero\0--shot=5:@\0--key-file=@fifo"s,
      "\0--headless\0--wav=@link\0--trace-rows=@fifo\0--shot=5:@file\0--shot=6:@zero\0--dir=@loop"s,
  };
  for (const std::string& line : lines) fuzzOptions(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}
