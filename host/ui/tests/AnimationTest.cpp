#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/ui/Animation.h>
#include <host/ui/Animator.h>
#include <host/ui/Window.h>

#include <cmath>

namespace {

using host::AffineTransform;
using host::Point;
using host::Rect;
using host::ui::Animation;
using host::ui::AnimationCurve;
using host::ui::make;
using host::ui::Ref;
using host::ui::View;
using host::ui::Window;

struct StopLog : host::ui::AnimationDelegate {
  std::string log;
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    log +=
        name + (finished ? ":yes" : ":no") + (context ? ":" + *static_cast<std::string*>(context) : "") + " ";
  }
};

class AnimationTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  Window window{Rect{0, 0, 320, 480}};
  Ref<View> view = make<View>(Rect{0, 0, 100, 100});
  StopLog stops;

  // Tests that run before in the same process (as a shard) may leave animations of their own.
  void SetUp() override {
    stopAllAnimations();
    window.addSubview(view);
  }
  void TearDown() override { stopAllAnimations(); }
  static void stopAllAnimations() {
    Animation::setEnabled(false);
    Animation::setEnabled(true);
    host::RunLoop::main().runPending();
    host::RunLoop::main().runPending();
  }
  // One run-loop turn after the clock moved by ms milliseconds.
  void turn(int ms = 0) {
    clock.advance(ms * 1000);
    host::RunLoop::main().runPending();
  }
  void animateAlpha(const char* name, float alpha, double duration, double delay = 0,
                    void* context = nullptr) {
    Animation::begin(name, context);
    Animation::setDuration(duration);
    Animation::setDelay(delay);
    Animation::setDelegate(&stops);
    Animation::setCurve(AnimationCurve::LINEAR);
    view->setAlpha(alpha);
    Animation::commit();
  }
};

TEST_F(AnimationTest, ModelIsFinalAtCommitWhileThePresentationMovesByTheClock) {
  Animation::begin("incomingview");
  Animation::setCurve(AnimationCurve::LINEAR);
  view->setFrame({100, 0, 100, 100});
  view->setTransform(AffineTransform::makeScale(2, 2));
  Animation::commit();
  EXPECT_EQ(view->center(), (Point{150, 50}));  // read values are the model's at once
  turn(100);                                    // half of the default 0.2 s
  uitest::expectPoint(view->presentation().center, {100, 50});
  EXPECT_NEAR(view->presentation().transform.a, 1.5f, 1e-4);
  turn(100);
  EXPECT_EQ(view->presentation().center, view->center());
  EXPECT_EQ(view->presentation().transform, view->transform());
}

TEST_F(AnimationTest, EachBlockStopsOnceAfterDelayAndDurationOnALaterTurn) {
  std::string context = "ctx";
  animateAlpha("step_3", 0.99f, 0.2, /*delay=*/2.0, &context);
  turn(1000);
  EXPECT_EQ(view->presentation().alpha, 1);  // still waiting: shows the old value
  turn(1199);
  EXPECT_EQ(stops.log, "");
  turn(1);  // delay + duration reached: the block ends in this turn ...
  EXPECT_EQ(stops.log, "");
  EXPECT_FLOAT_EQ(view->presentation().alpha, 0.99f);
  turn();  // ... and its delegate hears of it on the next
  EXPECT_EQ(stops.log, "step_3:yes:ctx ");
  turn(1000);
  EXPECT_EQ(stops.log, "step_3:yes:ctx ");  // once only

  // A block that changes nothing still ends after its duration; a zero-length one on the next turn.
  stops.log.clear();
  Animation::begin("empty");
  Animation::setDelegate(&stops);
  Animation::setDuration(0);
  Animation::commit();
  EXPECT_EQ(stops.log, "");
  turn();
  turn();
  EXPECT_EQ(stops.log, "empty:yes ");
}

TEST_F(AnimationTest, ATakenOverOrSwitchedOffBlockStopsUnfinished) {
  animateAlpha("first", 0.5f, 1.0);
  turn(500);
  animateAlpha("second", 0.0f, 1.0);
  turn();
  turn();
  EXPECT_EQ(stops.log, "first:no ");
  turn(1000);
  turn();
  EXPECT_EQ(stops.log, "first:no second:yes ");

  // The off-on switch ends running blocks at once, and reports on a later turn.
  stops.log.clear();
  animateAlpha("pull_expand_2", 1.0f, 0.5);
  turn(100);
  Animation::setEnabled(false);
  Animation::setEnabled(true);
  EXPECT_EQ(view->presentation().alpha, 1);
  EXPECT_EQ(stops.log, "");
  turn();
  EXPECT_EQ(stops.log, "pull_expand_2:no ");
  EXPECT_FALSE(host::ui::Animator::shared().isAnimating());
}

TEST_F(AnimationTest, BeginsFromCurrentStateStartsFromWhatIsShown) {
  view->setAlpha(0);
  animateAlpha("appear", 1.0f, 1.0);
  turn(500);
  Animation::begin("fromModel");
  Animation::setCurve(AnimationCurve::LINEAR);
  Animation::setDuration(1.0);
  view->setAlpha(0.0f);
  Animation::commit();
  turn();
  EXPECT_FLOAT_EQ(view->presentation().alpha, 1.0f);  // from the model's old value 1
  turn(500);
  EXPECT_NEAR(view->presentation().alpha, 0.5f, 1e-4);

  Animation::begin("fromShown");
  Animation::setCurve(AnimationCurve::LINEAR);
  Animation::setDuration(1.0);
  Animation::setBeginsFromCurrentState(true);
  view->setAlpha(1.0f);
  Animation::commit();
  turn(500);
  EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);  // from the 0.5 shown
}

TEST_F(AnimationTest, NestedBlocksKeepTheirOwnSettingsAndChangesAnimateNothingOutsideBlocks) {
  Animation::begin("outer");
  Animation::setDelegate(&stops);
  Animation::setDuration(1.0);
  Animation::begin("inner");
  Animation::setDelegate(&stops);
  Animation::setDuration(0.1);
  view->setCenter({10, 10});
  Animation::commit();
  view->setAlpha(0.5f);
  Animation::commit();
  turn(100);
  turn();
  EXPECT_EQ(stops.log, "inner:yes ");
  EXPECT_EQ(view->presentation().center, (Point{10, 10}));
  EXPECT_GT(view->presentation().alpha, 0.5f);
  turn(900);
  turn();
  EXPECT_EQ(stops.log, "inner:yes outer:yes ");

  view->setBackgroundColor(host::ui::Color::white());
  turn();
  EXPECT_EQ(view->presentation().backgroundColor, host::ui::Color::white());
  EXPECT_FALSE(host::ui::Animator::shared().isAnimating());
}

}  // namespace
