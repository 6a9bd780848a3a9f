/*
 * Turns an issue's tour into a key script, and runs a given image headless. The options and the
 * frame hook are filled in first, because the backend is built from them, then the machine on the
 * backend. Console text, frame digests and the WAV file's bytes are gathered into one result.
 */
#include "tests/support/issue_tour.h"

#include <fstream>
#include <functional>
#include <string_view>
#include <iterator>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "host/app/tour.h"
#include "host/run/machine_setup.h"
#include "tests/support/run_magazine.h"

std::string everySectionScript(uint64_t& frames) {
  const Tour tour = makeTour(issueForTour(), 0);
  frames = tour.endFrame;
  return tourKeyScript(tour);
}

uint64_t frameDigest(const FrameImage& f) {
  // std::hash promises equal values only within one execution of a program, so digests may be
  // compared between runs in one process but not stored.
  std::string_view pixels(reinterpret_cast<const char*>(f.rgb.data()), f.rgb.size() * sizeof(uint32_t));
  return std::hash<std::string_view>{}(pixels) ^ (static_cast<uint64_t>(f.mode) << 56) ^
         (static_cast<uint64_t>(f.width) << 40) ^ (static_cast<uint64_t>(f.height) << 24);
}

IssueRun runIssueHeadless(const std::vector<uint8_t>& image, const std::vector<uint8_t>* programFile,
                          const std::string& script, uint64_t frames, const std::string& wavPath, bool withFrames) {
  MagazineRun run;
  run.config = machineConfigFor(image, programFile, makeRunSettings());
  IssueRun out;
  run.options.frames = frames;
  run.options.keys = keys(script);
  run.options.wavPath = wavPath;
  if (withFrames) {
    run.options.wantPixels = [](uint64_t) { return true; };
    auto* digests = &out.frameDigests;
    // A repeated frame still adds an entry, so two runs can be compared index by index.
    run.options.onFrame = [digests](const FrameImage& f, TimePs) {
      // A frame the VGA knows to equal the one before has that one's digest.
      if (f.sameAsPrevious && !digests->empty()) return digests->push_back(digests->back());
      digests->push_back(frameDigest(f));
    };
  }
  run.backend = std::make_unique<HeadlessBackend>(run.options);
  run.machine = std::make_unique<Machine>(run.config, *run.backend);
  Program program{reloadProgramData, startUp, image.data(), static_cast<uint32_t>(image.size())};
  out.outcome = runProgram(*run.machine, program);
  out.console = run.machine->consoleText();
  std::string error;
  run.backend->finish(error);
  std::ifstream in(wavPath, std::ios::binary);
  // When the file cannot be opened the stream yields nothing and wav stays empty.
  out.wav.assign(std::istreambuf_iterator<char>(in), {});
  return out;
}
