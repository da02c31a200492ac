/*
 * Checks which strokes across a vertical list count as swipes, and that a swipe takes the touch
 * away from the row under it. Two recognizers, one for each direction, write into the same log as
 * the row, so the log also shows the order of events. stroke() plays a straight movement on a
 * clock set by hand.
 */
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/GestureRecognizer.h>
#include <host/ui/ScrollView.h>
#include <host/ui/Window.h>

namespace {

using host::Point;
using host::Rect;
using host::ui::GestureRecognizer;
using host::ui::make;
using host::ui::Ref;
using host::ui::ScrollView;
using host::ui::SwipeGestureRecognizer;
using host::ui::Touch;
using uitest::LoggingView;

class SwipeGestureTest : public uitest::PhoneWindowTest {
 protected:
  std::string log;
  // A vertical list: the content is as wide as the view.
  Ref<ScrollView> list = make<ScrollView>(Rect{0, 0, 320, 400});
  Ref<LoggingView> row = make<LoggingView>("row", Rect{0, 0, 320, 100}, log);

  void SetUp() override {
    window.addSubview(list);
    list->setContentSize({320, 2000});
    list->addSubview(row);
    for (auto [direction, name] :
         {std::pair{SwipeGestureRecognizer::LEFT, "left"}, {SwipeGestureRecognizer::RIGHT, "right"}}) {
      // The callback owns a copy of the name, as the loop's variable is gone by the time a swipe
      // fires.
      Ref<SwipeGestureRecognizer> swipe = make<SwipeGestureRecognizer>(
          [this, name = std::string(name)](GestureRecognizer&) { log += name + " "; });
      swipe->setDirection(direction);
      list->addGestureRecognizer(swipe);
    }
    drawThenClearLog();
  }
  void drawThenClearLog() {
    host::RunLoop::main().runPending();  // the first display
    log.clear();
  }
  // Spreads the given time over two equal halves, with one move at the middle and one at the end.
  // The loop runs at the start and half way only, so the row gets its beginning in a stroke of
  // 400000 microseconds (200000 by then) but not in one of 100000.
  void stroke(Point from, Point to, int64_t micros) {
    window.sendTouch(Touch::BEGAN, 1, from);
    host::RunLoop::main().runPending();
    const Point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    clock.advance(micros / 2);
    host::RunLoop::main().runPending();  // the content may get the touch here
    window.sendTouch(Touch::MOVED, 1, middle);
    clock.advance(micros / 2);
    window.sendTouch(Touch::MOVED, 1, to);
    window.sendTouch(Touch::ENDED, 1, to);
  }
};

TEST_F(SwipeGestureTest, HorizontalStrokesOnAVerticalListAreSwipesThatTakeTheTouch) {
  // Slow enough for the row to get its beginning first.
  stroke({250, 50}, {100, 60}, 400000);
  EXPECT_EQ(log, "row:began left row:cancelled ");
  // The swipe also went down by 10 points, yet the list did not scroll.
  uitest::expectPoint(list->contentOffset(), {0, 0});

  log.clear();
  stroke({50, 50}, {250, 50}, 100000);
  EXPECT_EQ(log, "right ");
}

TEST_F(SwipeGestureTest, SlowCrookedOrShortStrokesAreNoSwipes) {
  stroke({250, 50}, {100, 50}, 1200000);  // too slow
  // 70 points to the left but 100 down.
  stroke({250, 50}, {180, 150}, 100000);  // too far across
  stroke({150, 50}, {120, 50}, 100000);   // too short
  EXPECT_EQ(log.find("left"), std::string::npos) << log;
  EXPECT_EQ(log.find("right"), std::string::npos) << log;
  // A vertical stroke still scrolls the list.
  list->setContentOffset({0, 0});
  stroke({50, 300}, {50, 100}, 100000);
  // The loop has not run since the finger lifted, so the offset is exactly its way, 300 - 100.
  EXPECT_FLOAT_EQ(list->contentOffset().y, 200);
}

}  // namespace
