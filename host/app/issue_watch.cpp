#include "host/app/issue_watch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Why a run is ended when the issue has changed (compared by address).
const char* const kIssueChanged = "the issue changed";
}  // namespace

FolderStamp stampFolder(const std::string& dir) {
  FolderStamp stamp;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    uintmax_t size = it->file_size(e);
    auto time = it->last_write_time(e);
    stamp.emplace_back(it->path().string(), e ? 0 : size, e ? 0 : static_cast<int64_t>(time.time_since_epoch().count()));
  }
  std::sort(stamp.begin(), stamp.end());
  return stamp;
}

void reportIssueMessages(const std::string& dir, const Diagnostics& d) {
  // A warning is said once in a run: a preview rebuilt at every saved change does not repeat what
  // the maker has read (an unused file, a stand-in page) at every build.
  static std::set<std::string> said;
  for (const std::string& w : shownMessages(d.warnings))
    if (said.insert(w).second) std::fprintf(stderr, "quovel: warning: %s\n", w.c_str());
  for (const std::string& e : shownMessages(d.errors)) std::fprintf(stderr, "quovel: %s\n", e.c_str());
  if (!d.errors.empty())
    std::fprintf(stderr, "quovel: %zu error%s in the issue in %s\n", d.errors.size(), d.errors.size() == 1 ? "" : "s",
                 dir.c_str());
}

IssueWatch::IssueWatch(Backend& live, std::string dir, BuiltIssue first, WatchSettings settings)
    : live_(live), dir_(std::move(dir)), current_(std::move(first)), settings_(std::move(settings)),
      stamp_(stampFolder(dir_)), nextPoll_(Clock::now() + settings_.pollEvery) {}

void IssueWatch::keyDelivered(uint64_t frame, Key key, bool press) {
  history_.push_back({frame, key, press});
  replayed_ = history_.size();  // given by the window in this run already
}

RunOutcome IssueWatch::run(const std::function<RunOutcome(const BuiltIssue&, Backend&)>& runOnce) {
  for (;;) {
    replayed_ = 0;
    frame_ = 0;
    firstShown_ = true;
    restart_ = false;
    RunOutcome out = runOnce(current_, *this);
    if (!(out.how == RunOutcome::How::Ended && restart_)) return out;
    current_ = std::move(next_);
    ++restarts_;
  }
}

bool IssueWatch::wantsPixels(uint64_t frameNumber) const {
  return frameNumber >= catchUpTo_ && live_.wantsPixels(frameNumber);
}

void IssueWatch::presentFrame(const FrameImage& frame, TimePs at) {
  frame_ = frame.number;
  if (catchingUp()) return;
  if (settings_.onFrame) settings_.onFrame(frame);
  if (firstShown_) {
    // The window compares with what it shows; a new run's first frame is never "the same as before".
    firstShown_ = false;
    FrameImage fresh = frame;
    fresh.sameAsPrevious = false;
    live_.presentFrame(fresh, at);
    return;
  }
  live_.presentFrame(frame, at);
}

void IssueWatch::takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) {
  if (!catchingUp()) live_.takeAudio(interleaved, rateNum, rateDen, at);
}

void IssueWatch::deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) {
  frame_ = frameNumber;
  // The keys of the run before, at the frames they came at.
  while (replayed_ < history_.size() && history_[replayed_].frame <= frameNumber) {
    const KeyEvent& k = history_[replayed_++];
    if (k.press) keyboard.press(k.key, now);
    else keyboard.release(k.key, now);
  }
  if (catchingUp()) return;
  live_.deliverKeys(frameNumber, now, keyboard);
  poll(frameNumber);
}

void IssueWatch::pace(TimePs now) {
  if (!catchingUp()) live_.pace(now);
}

void IssueWatch::poll(uint64_t frameNumber) {
  Clock::time_point wall = Clock::now();
  if (wall < nextPoll_) return;
  nextPoll_ = wall + settings_.pollEvery;
  FolderStamp stamp = stampFolder(dir_);
  if (stamp == stamp_) return;
  stamp_ = stamp;
  BuiltIssue built;
  Diagnostics d;
  bool ok = buildIssue(dir_, built, d);
  reportIssueMessages(dir_, d);
  // Test: IssueWatch.AChangedTextShowsOnTheNextPageViewAndABrokenOneLeavesTheLastGoodIssue
  if (!ok) {
    std::fprintf(stderr, "quovel: the issue on screen stays until %s is mended\n", dir_.c_str());
    stale_ = true;
    if (settings_.onStale)
      settings_.onStale(true, std::to_string(d.errors.size()) + (d.errors.size() == 1 ? " error" : " errors") + " in " + dir_);
    return;
  }
  if (stale_ && settings_.onStale) settings_.onStale(false, "");
  stale_ = false;
  std::fprintf(stderr, "quovel: %s changed; the issue is built again and reopened where it was\n", dir_.c_str());
  next_ = std::move(built);
  restart_ = true;
  catchUpTo_ = frameNumber;
  throw RunEnded{kIssueChanged};
}
