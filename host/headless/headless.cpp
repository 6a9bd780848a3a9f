/*
 * Hands each finished frame and its sound to the output writers and the optional callbacks, feeds
 * the scripted keys to the keyboard, and ends the run by throwing RunEnded from deliverKeys().
 */
#include "host/headless/headless.h"

#include <algorithm>
#include <sstream>

// o_ is declared first in the class, so it is already filled when script_ and outputs_ are built
// from it.
HeadlessBackend::HeadlessBackend(HeadlessOptions options)
    : o_(std::move(options)), script_(o_.keys), outputs_(o_.shots, o_.wavPath) {}
HeadlessBackend::~HeadlessBackend() = default;

bool HeadlessBackend::wantsPixels(uint64_t frameNumber) const {
  if (outputs_.wantsPixels(frameNumber)) return true;
  return o_.wantPixels && o_.wantPixels(frameNumber);
}

void HeadlessBackend::presentFrame(const FrameImage& frame, TimePs at) {
  outputs_.frame(frame);
  if (o_.onFrame) o_.onFrame(frame, at);
}

void HeadlessBackend::takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) {
  if (o_.onAudio) o_.onAudio(interleaved, rateNum, rateDen, at);
  outputs_.audio(interleaved, rateNum, rateDen, at);
}

void HeadlessBackend::deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) {
  script_.deliverDue(frameNumber, [&](const KeyEvent& e) {
    if (e.press) keyboard.press(e.key, now);
    else keyboard.release(e.key, now);
  });
  // Both checks come after the delivery, so keys due on the last frame still reach the keyboard.
  if (stopSignal()) throw RunEnded{"the run was stopped by a signal"};
  if (RunLength{o_.frames}.endsAt(frameNumber)) throw RunEnded{"the headless run reached its last frame"};
}

void HeadlessBackend::pace(TimePs) {}
