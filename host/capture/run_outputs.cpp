#include "host/capture/run_outputs.h"

#include "host/capture/shot.h"
#include "host/files/files.h"

namespace {
/* The WAV file runs at the card's rate with 16 active voices, as the player sets it (38,587.5 frames
   a second, written as 38,588 in the header). Output at any other rate (the card at power-on has 14
   voices, 44,100 frames a second) is resampled to it, and a card that gives no output (held in
   reset) is heard as silence, so the file keeps real time throughout. */
constexpr int64_t kWavRateNum = 617'400, kWavRateDen = 16;
constexpr uint32_t kWavRateHz = 38'588;
}  // namespace

void catchStopSignals() { files::catchStopSignals(); }
int stopSignal() { return files::stopSignal(); }

RunOutputs::RunOutputs(std::multimap<uint64_t, std::string> shots, std::string wavPath)
    : shots_(std::move(shots)), wavPath_(std::move(wavPath)) {}

bool RunOutputs::open(std::string& error) {
  if (wavPath_.empty() || wavOpen_) return true;
  if (!wav_.open(wavPath_, kWavRateHz, error)) return false;
  wavOpen_ = true;
  return true;
}

bool RunOutputs::writesTo(const std::string& path) const {
  if (path == wavPath_) return true;
  for (const auto& [frame, shot] : shots_)
    if (shot == path || cellsPathFor(shot) == path) return true;
  return false;
}

void RunOutputs::frame(const FrameImage& frame) {
  framesSeen_ = std::max(framesSeen_, frame.number + 1);
  auto [first, last] = shots_.equal_range(frame.number);
  for (auto shot = first; shot != last; ++shot) {
    std::string error;
    if (!writeShot(frame, shot->second, error)) errors_.push_back(error);
  }
  shots_.erase(first, last);
}

void RunOutputs::audio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) {
  if (wavPath_.empty() || wav_.failed()) return;
  if (!wavOpen_) {
    std::string error;
    if (!open(error)) {
      errors_.push_back(error);
      wavPath_.clear();
      return;
    }
  }
  if (!audioStarted_) {
    audioStarted_ = true;
    wavStartPs_ = at;
  }
  if (rateNum * kWavRateDen == kWavRateNum * rateDen) {
    wav_.write(interleaved);
  } else {
    resampler_.setRates(static_cast<double>(rateNum) / static_cast<double>(rateDen), kWavRateHz);
    resampled_.clear();
    resampler_.process(interleaved.data(), interleaved.size() / 2, resampled_);
    wav_.write(resampled_);
  }
  uint64_t due = static_cast<uint64_t>(ticksAt(at - wavStartPs_, kWavRateNum, kWavRateDen));
  if (wav_.framesWritten() + 64 < due) wav_.write(std::vector<int16_t>(2 * (due - wav_.framesWritten()), 0));
}

bool RunOutputs::finish(std::string& error) {
  std::vector<std::string> all = errors_;
  std::string wavError;
  if (wavOpen_ && !wav_.close(wavError)) all.push_back(wavError);
  wavOpen_ = false;
  for (const auto& [frame, path] : shots_)
    all.push_back("the shot of frame " + std::to_string(frame) + " (" + path + ") was never taken: the run ended after " +
                  std::to_string(framesSeen_) + " frames");
  if (all.empty()) return true;
  error.clear();
  for (const std::string& e : all) error += (error.empty() ? "" : "\n") + e;
  return false;
}
