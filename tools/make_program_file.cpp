// make_program_file DATA_DIR OUT_DIR: builds the tune from DATA_DIR/tune/ and writes
// OUT_DIR/quovel#1.exe, the program file the magazine reads its music from: a 106,000-byte head
// (a text saying what the file is, padded with zeros) followed by the S3M module.
// Every fault in the tune's source is named, each "file:line: message" (a fault repeated on many
// lines once, with their count), and stops the build.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/tune/tune_build.h"
#include "content/tune/tune_program_file.h"
#include "content/tune/tune_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_program_file DATA_DIR OUT_DIR\n");
    return 2;
  }
  tune::Source source;
  tune::BuiltTune built;
  Diagnostics faults;
  if (!tune::readSource(argv[1], source, faults) || !tune::buildTune(source, built, faults)) {
    std::fprintf(stderr, "%s\n", shownErrors(faults).c_str());
    return 1;
  }
  const std::vector<uint8_t> file = tune::programFileBytes(built.bytes);
  const std::string path = std::string(argv[2]) + "/" + tune::kProgramFileName;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return 1;
  }
  const int seconds = static_cast<int>(built.walk.secondsBeforeLoop);
  std::printf("%s: a tune of %zu bytes at byte %u: %zu patterns, %zu orders, %zu instruments, %d:%02d before it repeats\n", path.c_str(),
              built.bytes.size(), tune::kModuleOffsetBytes, built.module.patterns.size(), built.module.orders.size(), built.module.samples.size(),
              seconds / 60, seconds % 60);
  return 0;
}
