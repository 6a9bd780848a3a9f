// The raster split while pages are composed and presented: the drawing polls the frame clock
// often enough that every frame which begins during it has its split on line 139.
#include <gtest/gtest.h>

#include <memory>

#include "magazine/view_state.h"
#include "magazine/render/compose.h"
#include "magazine/render/present.h"
#include "tests/support/page_model.h"
#include "magazine/timing/frame_clock.h"

using namespace pagemodel;

TEST(RenderSplit, EveryFrameThatBeginsDuringTheDrawingHasItsSplitOnLine139) {
  struct Frame {
    TimePs endedAt;
    bool split;
  };
  auto frames = std::make_shared<std::vector<Frame>>();
  HeadlessOptions options;
  options.onFrame = [frames](const FrameImage& f, TimePs at) {
    frames->push_back({at, f.lineStart[139] == 120 * 139 && f.lineStart[140] == 120 * 139 + 2u * viewState.splitValue});
  };
  PageBench bench(true, syntheticImage(), std::move(options));
  viewState.splitValue = 7;  // a split that shows wherever it is made
  viewState.textBase = textStoreAddress() + 69'360;
  waitFrame();
  const TimePs start = bench.machine().now();
  for (int page = 0; page < 3; ++page) {
    viewState.firstPage = page;
    viewState.pageLayout = 1;
    viewState.composePage = 0;
    composeFullPage();
    presentPage(0);
    viewState.pageLayout = 0;
    viewState.composePage = 1;
    composeColumnPage();
    presentPage(40);
  }
  const TimePs end = bench.machine().now();
  // A frame ends at the start of the retrace on line 490; its line 139 ends 350 lines earlier.
  const TimePs period = bench.machine().vga().framePeriodPs();
  const TimePs splitBeforeEnd = period * 350 / 525;
  int checked = 0;
  for (const Frame& f : *frames) {
    bool began = f.endedAt - period >= start;
    bool dueWhileDrawing = f.endedAt - splitBeforeEnd + 500 * kPsPerUs <= end;
    if (!began || !dueWhileDrawing) continue;
    ++checked;
    EXPECT_TRUE(f.split) << "frame ending at " << f.endedAt / kPsPerUs << " us";
  }
  EXPECT_GE(checked, 6) << "frames that began and were due during the drawing";
}
