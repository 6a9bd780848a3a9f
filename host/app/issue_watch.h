// Live preview of an issue folder (--issue DIR --watch): the magazine runs in the window as usual
// while the folder's files are looked at a few times a second (their sizes and modification
// times). When one changes, the issue is built again; if every source is fine, the run is
// started afresh on the new issue and driven, unseen and as fast as the host allows, through the
// same keys at the same frames as before, so that it stands where the reader was (the same
// section, entry and page, the music at the same place), now with the changed content; then the
// window shows it and the reader goes on. A source that is now off is reported in the terminal
// and the issue on screen stays, marked stale (WatchSettings::onStale) until the folder builds.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "content/diagnostics.h"
#include "content/issue/issue_build.h"
#include "host/headless/headless.h"
#include "host/run/runner.h"
#include "machine/backend.h"
#include "machine/keyboard.h"

// What a folder's files were when looked at: path, size and modification time of each.
using FolderStamp = std::vector<std::tuple<std::string, uintmax_t, int64_t>>;
FolderStamp stampFolder(const std::string& dir);

// Prints an issue's warnings and errors on stderr, "quovel: " first; the errors' count last. A
// fault repeated on many lines of a file is said once with its count; a warning said before in
// this run is not said again.
void reportIssueMessages(const std::string& dir, const Diagnostics& d);

struct WatchSettings {
  std::chrono::milliseconds pollEvery{400};
  // Every frame the window is given (tests).
  std::function<void(const FrameImage&)> onFrame;
  // Told when the issue on screen becomes stale (a source is now off: true, with the messages'
  // summary) and when the folder builds again (false): the window says so in its title.
  std::function<void(bool stale, const std::string& why)> onStale;
};

class IssueWatch : public Backend {
 public:
  // `live` is the window; `first` the issue built at start-up from dir.
  IssueWatch(Backend& live, std::string dir, BuiltIssue first, WatchSettings settings = {});

  // The window tells of every key it gives the keyboard, so that a new run can be given them too.
  void keyDelivered(uint64_t frame, Key key, bool press);

  // Runs the issue with runOnce (a machine on this backend) until a run ends for another reason
  // than a change of the issue; returns how that run ended.
  RunOutcome run(const std::function<RunOutcome(const BuiltIssue&, Backend&)>& runOnce);

  // How many times the issue was built again and the run started afresh.
  int restarts() const { return restarts_; }

  bool wantsPixels(uint64_t frameNumber) const override;
  void presentFrame(const FrameImage& frame, TimePs at) override;
  void takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) override;
  void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) override;
  void pace(TimePs now) override;

 private:
  bool catchingUp() const { return frame_ < catchUpTo_; }
  void poll(uint64_t frameNumber);

  Backend& live_;
  std::string dir_;
  BuiltIssue current_, next_;
  WatchSettings settings_;
  std::vector<KeyEvent> history_;  // every key of the run so far, in the order given
  size_t replayed_ = 0;            // history_ given to the present run
  uint64_t catchUpTo_ = 0;         // frames before this one run unseen, unpaced and silent
  uint64_t frame_ = 0;             // the frame being made
  bool firstShown_ = true;         // the next frame shown is the first of a run
  bool restart_ = false;
  int restarts_ = 0;
  FolderStamp stamp_;              // the folder as last built (or last reported as off)
  bool stale_ = false;             // the last build failed: the issue on screen is not the folder's
  std::chrono::steady_clock::time_point nextPoll_;
};
