// Running the magazine on an issue built from a folder, for tests: a key script through every
// section (every entry of every list opened, turned and left), and a headless run of an image
// with its program file that keeps a digest of every frame, the console and the card's output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/issue/issue_build.h"
#include "host/run/runner.h"
#include "machine/frame.h"

// The tour (host/app/tour.h) at its quickest: the setup screen and its information page, the opening
// picture, every screen of every entry of every section in order, and Esc from the main menu.
// `frames` gets the frame by which the program has ended.
std::string everySectionScript(uint64_t& frames);

// A frame's pixels, mode and size as one number.
uint64_t frameDigest(const FrameImage& frame);

struct IssueRun {
  std::vector<uint64_t> frameDigests;  // of every frame's pixels, mode and size
  std::string console;
  std::vector<uint8_t> wav;            // the card's output as a WAV file
  RunOutcome outcome;
};

// programFile: the "quovel#1.exe" the DOS directory shows, or nullptr for the build folder's own.
// withFrames: every frame rendered and its digest kept.
IssueRun runIssueHeadless(const std::vector<uint8_t>& image, const std::vector<uint8_t>* programFile,
                          const std::string& script, uint64_t frames, const std::string& wavPath, bool withFrames);
