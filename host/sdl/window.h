// The window backend (SDL2): the frame scaled to the window at 4:3 (integer scaling where it
// fits), Alt+Enter for full screen, real key presses as scan codes, the card's output through the
// audio device, virtual time paced to wall time by sleeping (while the picture is still, to the
// sound device's demand). Closing the window ends the run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "host/run/key_script.h"
#include "host/capture/run_outputs.h"

// The window's own keys, which never reach the magazine's keyboard (the help lists them):
//   Screenshot (F12, Print Screen): the frame shown, as a PNG (in text mode its cells beside it),
//     numbered, into the shot folder; the path is said on stderr.
//   Pause (F9, Pause): virtual time and the sound stop, the frame stays, until pressed again.
//   FastForward (F10, held): virtual time at kFastForward times the wall clock, the sound muted.
//   Mute (F11), VolumeDown (-), VolumeUp (+): the sound's level, in tenths.
enum class ComfortKey { Screenshot, Pause, FastForward, Mute, VolumeDown, VolumeUp };
struct ComfortKeyEvent {
  uint64_t frame;
  ComfortKey key;
  bool press;
};
constexpr int kFastForward = 8;

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: as large as fits the desktop
  std::string title = "Quovel #1";
  // A scripted window run (measurements): keys as in a headless key script, and the number of
  // frames after which the run ends (0: until the program ends or the window is closed).
  std::vector<KeyEvent> keys;
  uint64_t frames = 0;
  // Shots and the WAV file, as headless (owned by the caller, which finishes them after the run).
  RunOutputs* outputs = nullptr;
  // Told of every key the window gives the keyboard, at the frame it gives it (the live preview).
  std::function<void(uint64_t frame, Key key, bool press)> onKey;
  // Print what the window measured (frames, pacing, audio queue, host CPU) on stderr at the end.
  bool reportStats = false;

  // The tour (--tour, --autoread): the key script stops, and the reader has the keyboard, at the
  // first key the reader presses that the magazine reads. With loopFrames, once the keys are done
  // the loop keys follow, from loopStart on, every loopFrames frames, for as long as the run lasts.
  bool scriptYieldsToReader = false;
  std::vector<KeyEvent> loopKeys;  // frames counted from the start of each loop
  uint64_t loopStart = 0, loopFrames = 0;
  // Where the screenshot key writes quovel-NNNN.png (empty: the current folder).
  std::string shotDir;
  // The window's own keys at given frames, put into SDL's event queue as if typed (tests,
  // demonstrations).
  std::vector<ComfortKeyEvent> comfortKeys;
};

// Puts a press or release of a window key into SDL's event queue; safe from any thread (a test
// that must unpause a window blocked in its pause).
void pushComfortKey(ComfortKey key, bool press);
// The same for a key of the magazine's keyboard, as the reader would type it.
void pushReaderKey(Key key, bool press);

// What a window backend counted so far (tests, measurements).
struct WindowFigures {
  uint64_t frames = 0;        // frames presented
  uint64_t screenshots = 0;   // written by the screenshot key
  uint64_t audioUnderruns = 0;
  uint64_t audioShortBuffers = 0;  // device buffers partly played as silence
  uint64_t stillFrames = 0;        // run while the picture was still, paced by the sound device
  uint64_t demandWakeups = 0;      // the sound device's wake-ups of the machine in those
  bool audioOpen = false;
  bool tourStopped = false;   // the reader took the keys back
  std::string lastScreenshot;
  std::string title;          // the window's title as shown
};
WindowFigures windowFigures(const Backend& windowBackend);
// What the window's image holds now, as 0x00RRGGBB, width x height (tests: what the display is
// given). False when there is none to read.
bool windowImage(const Backend& windowBackend, int& width, int& height, std::vector<uint32_t>& rgb);

// Sets the window's title (the live preview marks a stale issue there).
void setWindowTitle(Backend& windowBackend, const std::string& title);

// Opens the window and the audio device. Returns nullptr with a message when no display can be
// opened; a missing audio device is not an error (the run is silent and says so on stderr).
std::unique_ptr<Backend> openWindowBackend(const WindowOptions& options, std::string& error);

// Where a frame of frameW x frameH goes in a drawable of outW x outH: shown at 4:3 whatever its
// pixel count (640x480, 720x400 and 320x400 alike), as tall as a whole multiple of its lines when
// it fits at least once (and then pixel-exact when the width is a whole multiple too), centred
// with black bars.
struct FrameRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool wholeMultiple = false;  // both scale factors are whole numbers: sample the nearest pixel
};
inline FrameRect fitFrame(int frameW, int frameH, int outW, int outH) {
  FrameRect r;
  if (frameW <= 0 || frameH <= 0 || outW <= 0 || outH <= 0) return r;
  int64_t h = std::min<int64_t>(outH, static_cast<int64_t>(outW) * 3 / 4);  // the largest 4:3 area
  int64_t lines = h / frameH;
  if (lines >= 1) h = lines * frameH;
  int64_t w = (h * 4 + 1) / 3;
  if (w > outW) w = outW;
  r.w = static_cast<int>(w);
  r.h = static_cast<int>(h);
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  r.wholeMultiple = lines >= 1 && w % frameW == 0;
  return r;
}
