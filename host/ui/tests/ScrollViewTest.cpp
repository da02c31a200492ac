/*
 * Checks how a scroll view shares touches with its content: it holds a touch back for a delay,
 * then either hands it on or turns it into a scroll. The fixture puts a logging view into a 400
 * point high scroll view with 1000 points of content, so offsets run from 0 to 600. Time comes
 * from a clock set by hand, and delayed touches and deceleration move on only when the clock is
 * advanced and the run loop is then run, which wait() does in that order.
 */
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Button.h>
#include <host/ui/ScrollView.h>
#include <host/ui/Window.h>

namespace {

using host::Point;
using host::Rect;
using host::ui::Button;
using host::ui::Control;
using host::ui::make;
using host::ui::Ref;
using host::ui::ScrollView;
using host::ui::Touch;
using host::ui::View;
using uitest::LoggingView;

class ScrollViewTest : public uitest::PhoneWindowTest {
 protected:
  Ref<ScrollView> scroll = make<ScrollView>(Rect{0, 0, 320, 400});
  // Declared before content, whose initialiser is handed this string; members are built in the
  // order of their declaration.
  std::string log;
  Ref<LoggingView> content = make<LoggingView>("content", Rect{0, 100, 320, 60}, log);

  void SetUp() override {
    window.addSubview(scroll);
    scroll->setContentSize({320, 1000});
    scroll->addSubview(content);
    drawThenClearLog();
  }
  void drawThenClearLog() {
    host::RunLoop::main().runPending();  // the first display
    log.clear();
  }
  void wait(int64_t micros) {
    clock.advance(micros);
    host::RunLoop::main().runPending();
  }
};

TEST_F(ScrollViewTest, TheContentOffsetIsTheBoundsOriginAndMovesTheContent) {
  scroll->setContentOffset({0, 80});
  uitest::expectRect(scroll->bounds(), {0, 80, 320, 400});
  // The content's y of 100 less the offset of 80 puts it at 20 in the window.
  uitest::expectPoint(content->convertPoint({0, 0}, nullptr), {0, 20});
  // A view added at the parent's bounds lands in view.
  Ref<View> dialog = make<View>(scroll->bounds());
  scroll->addSubview(dialog);
  uitest::expectPoint(dialog->convertPoint({0, 0}, nullptr), {0, 0});
}

TEST_F(ScrollViewTest, ContentTouchesArriveAfterTheDelayOrAtOnceWhenTheyEndFirst) {
  window.sendTouch(Touch::BEGAN, 1, {10, 110});
  EXPECT_EQ(log, "");
  wait(ScrollView::DELAY_MICROS - 1000);
  EXPECT_EQ(log, "");
  // 1000 microseconds short of the delay before, 1000 past it now.
  wait(2000);
  EXPECT_EQ(log, "content:began ");
  window.sendTouch(Touch::MOVED, 1, {12, 112});  // under the drag threshold
  window.sendTouch(Touch::ENDED, 1, {12, 112});
  EXPECT_EQ(log, "content:began content:moved content:ended ");

  log.clear();
  window.sendTouch(Touch::BEGAN, 1, {10, 110});
  // The touch ends before the delay has passed, so the held beginning is delivered together with
  // the end and a quick tap is not lost.
  window.sendTouch(Touch::ENDED, 1, {10, 110});
  EXPECT_EQ(log, "content:began content:ended ");
  uitest::expectPoint(scroll->contentOffset(), {0, 0});
}

TEST_F(ScrollViewTest, ADragScrollsWithinTheContentAndTheContentNeverSeesIt) {
  // Dragged before the delay: the content gets nothing.
  window.sendTouch(Touch::BEGAN, 1, {10, 300});
  window.sendTouch(Touch::MOVED, 1, {10, 250});
  window.sendTouch(Touch::MOVED, 1, {10, 200});
  EXPECT_TRUE(scroll->isDragging());
  // The offset follows the finger's whole way, 300 - 200, including the part before the drag was
  // recognised.
  uitest::expectPoint(scroll->contentOffset(), {0, 100});
  wait(ScrollView::DELAY_MICROS * 2);
  window.sendTouch(Touch::ENDED, 1, {10, 200});
  EXPECT_EQ(log, "");

  // Dragged after the delay: the content's touch is cancelled.
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  wait(ScrollView::DELAY_MICROS);
  // The offset of 100 left by the first drag has brought the content to the window's top, so this
  // touch began on it and had already been delivered.
  window.sendTouch(Touch::MOVED, 1, {10, 50});
  window.sendTouch(Touch::ENDED, 1, {10, 50});
  EXPECT_EQ(log, "content:began content:cancelled ");

  // Dragging past the top stops at the top; a disabled scroll view passes touches at once.
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  // A pull of 380 points is more than the offset still left, which is 100 at most, so the offset
  // has to stop at 0.
  window.sendTouch(Touch::MOVED, 1, {10, 390});
  window.sendTouch(Touch::ENDED, 1, {10, 390});
  uitest::expectPoint(scroll->contentOffset(), {0, 0});
  log.clear();
  scroll->setScrollEnabled(false);
  window.sendTouch(Touch::BEGAN, 1, {10, 110});
  EXPECT_EQ(log, "content:began ");
  window.sendTouch(Touch::ENDED, 1, {10, 110});
}

TEST_F(ScrollViewTest, AFlickDeceleratesToAStopWithinTheContent) {
  window.sendTouch(Touch::BEGAN, 1, {10, 300});
  clock.advance(10000);
  window.sendTouch(Touch::MOVED, 1, {10, 280});
  clock.advance(10000);
  // 20 points every 10 milliseconds is 2000 points a second at release, which sets off the
  // deceleration.
  window.sendTouch(Touch::MOVED, 1, {10, 260});
  window.sendTouch(Touch::ENDED, 1, {10, 260});
  const float released = scroll->contentOffset().y;
  EXPECT_TRUE(scroll->isDecelerating());
  float last = released;
  // The count ends the loop after about ten seconds of clock time if the view never comes to rest.
  for (int frame = 0; frame < 600 && scroll->isDecelerating(); ++frame) {
    wait(1000000 / 60);
    EXPECT_GE(scroll->contentOffset().y, last);
    last = scroll->contentOffset().y;
  }
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_GT(last, released + 100);
  // 600 is the furthest offset: 1000 points of content less the 400 shown.
  EXPECT_LE(last, 600);

  // A touch stops it at once.
  scroll->setContentOffset({0, 0});
  window.sendTouch(Touch::BEGAN, 1, {10, 300});
  clock.advance(10000);
  window.sendTouch(Touch::MOVED, 1, {10, 260});
  window.sendTouch(Touch::ENDED, 1, {10, 260});
  wait(1000000 / 60);
  // A new finger's beginning is enough to stop the movement; it need not drag or lift.
  window.sendTouch(Touch::BEGAN, 2, {10, 300});
  EXPECT_FALSE(scroll->isDecelerating());
  window.sendTouch(Touch::ENDED, 2, {10, 300});
}

TEST_F(ScrollViewTest, AScrollThatBeginsOnAButtonDoesNotPressIt) {
  Ref<Button> button = make<Button>(Rect{0, 200, 320, 60});
  scroll->addSubview(button);
  int presses = 0;
  // Counts both the press and the release, so one full tap adds two and a scroll must add none.
  button->addTarget(
      this, [&](Control&, host::ui::Event*) { ++presses; }, Control::TOUCH_DOWN | Control::TOUCH_UP_INSIDE);
  window.sendTouch(Touch::BEGAN, 1, {10, 220});
  window.sendTouch(Touch::MOVED, 1, {10, 200});
  window.sendTouch(Touch::ENDED, 1, {10, 200});
  EXPECT_EQ(presses, 0);
  // The list has scrolled by 20 points, so the button's point at 220 is now at 200 in the window.
  window.sendTouch(Touch::BEGAN, 1, {10, 220 - 20});
  window.sendTouch(Touch::ENDED, 1, {10, 220 - 20});
  EXPECT_EQ(presses, 2);
}

}  // namespace
