/*
 * Sends touches to a window and runs its run loop, then checks which views, responders or game
 * handler hear of it, in what order and at which coordinates. Views and the game handler append to
 * strings, so a single comparison covers the calls, their order and the absence of others. Touches
 * are delivered inside sendTouch, while layout, drawing and autoreleased objects wait for
 * RunLoop::main().runPending(), so a test must run the loop before it checks those. Where only the
 * view found matters, tests call hitTest directly and no touch is left down.
 */
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Animation.h>
#include <host/ui/Window.h>

#include <cmath>

namespace {

using host::AffineTransform;
using host::Point;
using host::Rect;
using host::ui::Event;
using host::ui::make;
using host::ui::Ref;
using host::ui::Responder;
using host::ui::Touch;
using host::ui::TouchSet;
using host::ui::View;
using host::ui::Window;
using uitest::LoggingView;

// Records the game's touches as "game:<phase>@x,y ".
class GameTouches : public host::TouchHandler {
 public:
  std::string log;
  void touchesBegan(const std::vector<host::Touch>& t) override { note("began", t); }
  void touchesMoved(const std::vector<host::Touch>& t) override { note("moved", t); }
  void touchesEnded(const std::vector<host::Touch>& t) override { note("ended", t); }
  void touchesCancelled(const std::vector<host::Touch>& t) override { note("cancelled", t); }

 private:
  // Writes one entry per touch, so two touches in one call read the same as two calls. Coordinates
  // are cut to whole numbers, which keeps the expected strings short.
  void note(const char* phase, const std::vector<host::Touch>& touches) {
    for (const host::Touch& t : touches)
      log += std::string("game:") + phase + "@" + std::to_string(int(t.location.x)) + "," +
             std::to_string(int(t.location.y)) + " ";
  }
};

class UiWindowTest : public ::testing::Test {
 protected:
  // The clock only moves when told to, so animations stand still during a test. Members are
  // destroyed in reverse order: the window must stay last, so that it goes before the game view,
  // the handler and the log that its views write to.
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  host::View glView{Rect{0, 0, 320, 480}};
  GameTouches game;
  std::string log;
  Window window{Rect{0, 0, 320, 480}};

  void SetUp() override {
    glView.setTouchHandler(&game);
    window.setGameView(&glView);
  }
  // Runs what a test left queued while the fixture's members still exist, so that it can't run
  // during the next test.
  void TearDown() override { host::RunLoop::main().runPending(); }

  // The view keeps writing to the fixture's log. With forwards set it also hands its touches on to
  // its next responder after logging them.
  Ref<LoggingView> addView(View& parent, const char* name, const Rect& frame, bool forwards = false) {
    Ref<LoggingView> view = make<LoggingView>(name, frame, log, forwards);
    parent.addSubview(view);
    return view;
  }
  void tap(int identity, Point p) {
    window.sendTouch(Touch::BEGAN, identity, p);
    window.sendTouch(Touch::ENDED, identity, p);
  }
};

TEST_F(UiWindowTest, TouchesThatHitNoUiViewReachTheGameAndOthersNever) {
  // Subviews are listed from back to front, so the game view lies behind whatever is added later
  // and gets only what the others let through.
  EXPECT_EQ(window.subviews().front().get(), window.gameView());
  Ref<LoggingView> strip = addView(window, "strip", {0, 0, 320, 60});
  tap(1, {100, 30});
  tap(1, {100, 200});
  EXPECT_EQ(log, "strip:began strip:ended ");
  EXPECT_EQ(game.log, "game:began@100,200 game:ended@100,200 ");

  // A touch keeps the view it began in, wherever it moves.
  log.clear();
  game.log.clear();
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  window.sendTouch(Touch::MOVED, 1, {10, 300});
  window.sendTouch(Touch::ENDED, 1, {10, 300});
  EXPECT_EQ(log, "strip:began strip:moved strip:ended ");
  EXPECT_EQ(game.log, "");
  // The reverse case: the touch begins below the strip, which ends at y 60, and stays the game's
  // when it moves onto the strip. Cancelling reports the last location, 10,10.
  window.sendTouch(Touch::BEGAN, 2, {10, 300});
  window.sendTouch(Touch::MOVED, 2, {10, 10});
  window.cancelTouches();
  EXPECT_EQ(game.log, "game:began@10,300 game:moved@10,10 game:cancelled@10,10 ");
}

TEST_F(UiWindowTest, AGameViewWithoutMultipleTouchesFollowsOnlyItsFirstTouch) {
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  window.sendTouch(Touch::BEGAN, 2, {20, 20});
  // Touch 2 came down while touch 1 was followed, so it stays unheard to its end, even though
  // touch 1 lifts first.
  window.sendTouch(Touch::MOVED, 2, {25, 25});
  window.sendTouch(Touch::ENDED, 1, {10, 10});
  window.sendTouch(Touch::ENDED, 2, {25, 25});
  window.sendTouch(Touch::BEGAN, 2, {30, 30});  // the next first touch
  window.sendTouch(Touch::CANCELLED, 2, {30, 30});
  EXPECT_EQ(game.log, "game:began@10,10 game:ended@10,10 game:began@30,30 game:cancelled@30,30 ");
  game.log.clear();
  glView.setMultipleTouchEnabled(true);
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  window.sendTouch(Touch::BEGAN, 2, {20, 20});
  window.cancelTouches();
  EXPECT_EQ(game.log, "game:began@10,10 game:began@20,20 game:cancelled@10,10 game:cancelled@20,20 ");
}

TEST_F(UiWindowTest, HitTestingSkipsHiddenFaintAndDeafViewsAndAsksFrontToBack) {
  // The point tested below, 50,50, lies in both views, so back is the answer whenever front is
  // skipped.
  Ref<LoggingView> back = addView(window, "back", {0, 0, 200, 200});
  Ref<LoggingView> front = addView(window, "front", {0, 0, 100, 100});
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* expected;
  };
  const Case cases[] = {
      {"front first", [] {}, "front"},
      {"hidden", [&] { front->setHidden(true); }, "back"},
      {"alpha below 0.01", [&] { front->setAlpha(0.009f); }, "back"},
      {"alpha 0.01 still hit", [&] { front->setAlpha(0.01f); }, "front"},
      {"interaction off", [&] { front->setUserInteractionEnabled(false); }, "back"},
      {"hidden parent hides its subtree",
       [&] {
         // Front's own flags are all on here, so only its hidden parent can keep it from being
         // hit. The reset in the loop doesn't take front out of back again, so a case added after
         // this one would start with the changed tree.
         back->addSubview(front);
         back->setHidden(true);
       },
       "game"},
  };
  for (const Case& c : cases) {
    // Undoes the previous case's flags, so that each change is tested alone.
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    back->setHidden(false);
    c.change();
    View* hit = window.hitTest({50, 50}, nullptr);
    const std::string name = hit == front.get()         ? "front"
                             : hit == back.get()        ? "back"
                             : hit == window.gameView() ? "game"
                                                        : "?";
    EXPECT_EQ(name, c.expected) << c.what;
  }
}

TEST_F(UiWindowTest, ASubviewOutsideItsSuperviewIsNotHitButPointInsideCanLetTouchesThrough) {
  Ref<LoggingView> bar = addView(window, "bar", {0, 400, 320, 80});
  // In window coordinates the tab covers y 360 to 400. The point 30,380 is on the tab but outside
  // the bar, so the search doesn't enter the bar and the game view is hit. The point 30,420 is at
  // y 20 in the bar, below the tab, and hits the bar itself.
  Ref<LoggingView> tab = addView(*bar, "tab", {0, -40, 60, 40});  // sticks out above the bar
  EXPECT_EQ(window.hitTest({30, 380}, nullptr), window.gameView());
  EXPECT_EQ(window.hitTest({30, 420}, nullptr), bar.get());

  // A strip that answers only inside its visible subviews passes every other touch through.
  struct PassThrough : View {
    using View::View;
    bool pointInside(Point p, const Event* event) const override {
      for (const Ref<View>& subview : subviews()) {
        // The point arrives in this view's coordinates and must be converted before a subview can
        // judge it. Hidden subviews are left out here, as otherwise the strip would claim touches
        // over something that isn't shown.
        if (!subview->isHidden() && subview->pointInside(subview->convertPointFrom(p, this), event))
          return true;
      }
      return false;
    }
  };
  Ref<PassThrough> strip = make<PassThrough>(Rect{0, 0, 320, 100});
  window.addSubview(strip);
  Ref<LoggingView> handle = addView(*strip, "handle", {0, 0, 50, 50});
  EXPECT_EQ(window.hitTest({25, 25}, nullptr), handle.get());
  // Inside the strip's frame, but beside the 50 point wide handle.
  EXPECT_EQ(window.hitTest({200, 25}, nullptr), window.gameView());
  handle->setHidden(true);
  EXPECT_EQ(window.hitTest({25, 25}, nullptr), window.gameView());
}

TEST_F(UiWindowTest, HitTestingUsesTurnedModelGeometry) {
  // A landscape page turned onto the portrait window; its top left corner is the window's top right.
  Ref<LoggingView> page = addView(window, "page", {0, 0, 480, 320});
  page->setCenter({160, 240});
  // The page's origin is 240 left of and 160 above its centre. A quarter turn makes that 160 right
  // and 240 above, so it lands at 320,0 in the window. The window point 310,10 is therefore 10,10
  // on the page, inside the corner view, while 10,10 in the window is 10,310 on the page and
  // misses it.
  page->setTransform(AffineTransform::makeRotation(float(M_PI) / 2));
  Ref<LoggingView> corner = addView(*page, "corner", {0, 0, 40, 40});
  window.sendTouch(Touch::BEGAN, 1, {310, 10});
  EXPECT_EQ(log, "corner:began ");
  uitest::expectPoint(corner->lastLocation, {10, 10});
  EXPECT_EQ(window.hitTest({10, 10}, nullptr), page.get());
}

TEST_F(UiWindowTest, ATouchHitsTheModelGeometryWhileAnAnimationShowsAnother) {
  Ref<LoggingView> dialog = addView(window, "dialog", {60, 140, 200, 200});
  // Scaling works about the centre, 160,240. At 0.2 the dialog spans x 140 to 180, at 1.1 it spans
  // x 50 to 270 and y 130 to 350. The tap at 55,140 is outside even the unscaled frame, so only
  // the final transform can explain a hit.
  dialog->setTransform(AffineTransform::makeScale(0.2f, 0.2f));
  host::ui::Animation::begin("step_1");
  dialog->setTransform(AffineTransform::makeScale(1.1f, 1.1f));
  host::ui::Animation::commit();
  host::RunLoop::main().runPending();
  // The clock hasn't moved, so the presentation is still at the start of the animation although
  // the model already holds 1.1.
  EXPECT_NEAR(dialog->presentation().transform.a, 0.2f, 1e-4);  // still shown small
  log.clear();
  tap(1, {55, 140});  // inside the final box only
  EXPECT_EQ(log, "dialog:began dialog:ended ");
  host::ui::Animation::setEnabled(false);
  host::ui::Animation::setEnabled(true);
}

TEST_F(UiWindowTest, UnhandledTouchesClimbTheResponderChainThroughTheController) {
  Ref<LoggingView> page = addView(window, "page", {0, 0, 320, 480});
  Ref<LoggingView> cell = addView(*page, "cell", {0, 0, 320, 44}, /*forwards=*/true);
  Ref<View> content = make<View>(Rect{0, 0, 320, 44});  // a plain view forwards everything
  cell->addSubview(content);
  struct Controller : Responder {
    std::string& log;
    View* view;
    Controller(std::string& log, View* view) : log(log), view(view) {}
    // Puts the controller between the cell and the cell's superview in the chain.
    Responder* nextResponder() const override { return view->superview(); }
    void touchesBegan(const TouchSet& t, Event* e) override {
      log += "controller:began ";
      // The base class passes the touch to nextResponder(). Without this call the page would not
      // hear the touch begin.
      Responder::touchesBegan(t, e);
    }
  };
  Ref<Controller> controller = make<Controller>(log, cell.get());
  cell->setViewController(controller.get());
  tap(1, {10, 10});
  // The controller overrides only touchesBegan, so the end passes through it without an entry. The
  // page doesn't forward, so the chain stops there.
  EXPECT_EQ(log, "cell:began controller:began page:began cell:ended page:ended ");
  // Handed on directly, as a skinned view passes a touch to a bar.
  log.clear();
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  // The touch belongs to the content view it hit, even in the event that the page received after
  // it had climbed the chain.
  const TouchSet touches = page->lastEvent->touchesForView(content.get());
  ASSERT_EQ(touches.size(), 1u);
  page->touchesBegan(touches, page->lastEvent.get());
  EXPECT_EQ(log, "cell:began controller:began page:began page:began ");
  window.cancelTouches();
}

TEST_F(UiWindowTest, EventsListEveryTouchDownAndStayReadableAfterDelivery) {
  Ref<LoggingView> pad = addView(window, "pad", {0, 0, 320, 240});
  window.sendTouch(Touch::BEGAN, 1, {10, 10});
  // Holding a reference keeps the event readable after sendTouch has returned.
  Ref<Event> first = pad->lastEvent;
  window.sendTouch(Touch::BEGAN, 2, {20, 20});
  Ref<Event> second = pad->lastEvent;
  // The first event still lists one touch after the second finger came down, while the second
  // event lists both, though only one of them had just begun.
  EXPECT_EQ(first->allTouches().size(), 1u);
  EXPECT_EQ(second->allTouches().size(), 2u);
  EXPECT_EQ(second->touchesForView(pad.get()).size(), 2u);  // two fingers on the view
  EXPECT_EQ(second->touchesForView(window.gameView()).size(), 0u);
  window.sendTouch(Touch::ENDED, 1, {12, 12});
  window.sendTouch(Touch::ENDED, 2, {20, 20});
  // A kept event's touches are the same objects, which moved on.
  EXPECT_EQ(first->allTouches().front()->phase(), Touch::ENDED);
  uitest::expectPoint(first->allTouches().front()->locationInView(pad.get()), {12, 12});
}

TEST_F(UiWindowTest, LayoutAndDisplayRunOncePerTurnForMarkedShownViewsInTheWindow) {
  host::RunLoop::main().runPending();  // the window's first passes
  log.clear();
  Ref<LoggingView> parent = addView(window, "parent", {0, 0, 100, 100});
  Ref<LoggingView> child = addView(*parent, "child", {0, 0, 50, 50});
  Ref<LoggingView> hidden = addView(window, "hidden", {0, 0, 50, 50});
  Ref<LoggingView> empty = addView(window, "empty", {0, 0, 0, 50});
  Ref<LoggingView> outside = make<LoggingView>("outside", Rect{0, 0, 10, 10}, log);
  hidden->setHidden(true);
  // Repeated marks add up to a single pass. The child is marked before its parent, yet the parent
  // is laid out first, and both layouts come before the first drawing. The outside view is marked
  // too, but isn't in the window and so is not drawn.
  for (int i = 0; i < 3; ++i) {
    child->setNeedsDisplay();
    child->setNeedsLayout();
    parent->setNeedsLayout();
    outside->setNeedsDisplay();
  }
  EXPECT_EQ(log, "");  // never inside the marking calls
  host::RunLoop::main().runPending();
  EXPECT_EQ(log, "parent:layout child:layout parent:draw child:draw ");
  log.clear();
  host::RunLoop::main().runPending();
  EXPECT_EQ(log, "");
  hidden->setHidden(false);  // drawn once shown
  // Growing from zero width gives the view something to draw and, as its size changes, a layout as
  // well.
  empty->setFrame({0, 0, 10, 10});
  host::RunLoop::main().runPending();
  EXPECT_EQ(log, "empty:layout hidden:draw empty:draw ");

  // A bounds size change lays out again, and redraws only views that ask for it.
  log.clear();
  // Both views change size below, but only the child asks to be redrawn for it, so the parent is
  // laid out without being drawn.
  child->setContentMode(View::CONTENT_MODE_REDRAW);
  parent->setFrame({0, 0, 120, 120});
  child->setFrame({0, 0, 60, 60});
  host::RunLoop::main().runPending();
  EXPECT_EQ(log, "parent:layout child:layout child:draw ");
}

TEST_F(UiWindowTest, AutoreleasedObjectsLiveUntilTheEndOfTheTurn) {
  bool gone = false;
  struct Watched : host::ui::Object {
    bool& gone;
    explicit Watched(bool& gone) : gone(gone) {}
    // Writes to the test's local flag, so the object must be gone before the test returns. Running
    // the loop below sees to that.
    ~Watched() override { gone = true; }
  };
  (new Watched(gone))->autorelease();
  // Runs within the turn that releases the object, which shows that the release waits until the
  // turn's queued work is done.
  host::RunLoop::main().perform([&] { EXPECT_FALSE(gone); });
  host::RunLoop::main().runPending();
  EXPECT_TRUE(gone);
}

TEST_F(UiWindowTest, FirstResponderChangesHandsAndLeavesWithItsView) {
  struct Field : View {
    using View::View;
    // A responder must agree before it can become first. The window refuses below, these fields
    // accept.
    bool canBecomeFirstResponder() const override { return true; }
  };
  Ref<Field> a = make<Field>(Rect{0, 0, 10, 10}), b = make<Field>(Rect{0, 0, 10, 10});
  window.addSubview(a);
  window.addSubview(b);
  EXPECT_FALSE(window.becomeFirstResponder());
  EXPECT_TRUE(a->becomeFirstResponder());
  // Takes over from a without a having to resign first.
  EXPECT_TRUE(b->becomeFirstResponder());
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_EQ(Responder::firstResponder(), b.get());
  // Nobody inherits the role: it doesn't go back to a, which is still in the window.
  b->removeFromSuperview();
  EXPECT_EQ(Responder::firstResponder(), nullptr);
}

}  // namespace
