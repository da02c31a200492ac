#include "LMModalPopupController.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host::Rect;
using host::ui::Ref;
using uitest::expectPoint;
using uitest::expectRect;

// The frame the view shows now (its presentation's geometry).
Rect shownFrame(const host::ui::View& view) {
  const host::ui::ViewState& shown = view.presentation();
  const Rect box = shown.transform.apply(
      Rect{-shown.bounds.width / 2, -shown.bounds.height / 2, shown.bounds.width, shown.bounds.height});
  return {shown.center.x + box.x, shown.center.y + box.y, box.width, box.height};
}

void expectTransform(const host::AffineTransform& actual, const host::AffineTransform& expected) {
  for (auto [a, e] : {std::pair{actual.a, expected.a},
                      {actual.b, expected.b},
                      {actual.c, expected.c},
                      {actual.d, expected.d},
                      {actual.tx, expected.tx},
                      {actual.ty, expected.ty}})
    EXPECT_NEAR(a, e, uitest::TOLERANCE);
}

// Notes when each popup told it that it finished, by the test clock.
struct RecordingObserver : LMModalPopupObserver {
  std::vector<int64_t> finishedAtMicros;
  LMModalPopupController* last = nullptr;
  void modalPopupFinished(LMModalPopupController& popup) override {
    finishedAtMicros.push_back(host::Clock::now());
    last = &popup;
  }
};

class LMModalPopupControllerTest : public skintest::SkinTest {
 protected:
  RecordingObserver m_observer;

  void SetUp() override {
    SkinTest::SetUp();
    start();
  }

  void TearDown() override {
    endAnimations();
    SkinTest::TearDown();
  }

  LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // A popup that nobody holds, as the session shows them.
  LMModalPopupController* showPopup(bool workarounds = true) {
    return LMModalPopupController::create(client(),
                                          LMTheming::uiDescriptionForPopup("Achievement", "Three stars"),
                                          m_window.get(), workarounds, &m_observer)
        .get();
  }

  // Runs the turns of the next seconds in steps of 10 ms; answers the popup's lowest shown alpha.
  float runFor(double seconds, const host::ui::View* popup = nullptr) {
    float lowest = 1;
    for (int step = 0; step < int(seconds * 100 + 0.5); ++step) {
      advance(10000);
      if (popup) lowest = std::min(lowest, popup->presentation().alpha);
    }
    return lowest;
  }
  int64_t millisSince(int64_t startMicros, size_t report = 0) const {
    return (m_observer.finishedAtMicros.at(report) - startMicros) / 1000;
  }
};

// At the middle of the interface's bottom edge, whole in the window, on phone and tablet: it opens
// there at a fifth of its size, turned with the device, and grows to stand against the edge.
TEST_F(LMModalPopupControllerTest, PopsUpWholeAtTheMiddleOfTheInterfacesBottomEdge) {
  struct Case {
    int orientation;
    Rect grown;  // in the window, which never turns
  };
  const struct {
    host::Size screen;
    std::vector<Case> cases;
  } screens[] = {
      {{320, 480},
       {{1, {20, 420, 280, 60}}, {2, {20, 0, 280, 60}}, {3, {0, 100, 60, 280}}, {4, {260, 100, 60, 280}}}},
      {{768, 1024},
       {{1, {244, 964, 280, 60}}, {2, {244, 0, 280, 60}}, {3, {0, 372, 60, 280}}, {4, {708, 372, 60, 280}}}},
  };
  for (const auto& screen : screens) {
    host::Screen::main().configure(int(screen.screen.width), int(screen.screen.height), 1);
    m_window->setFrame({0, 0, screen.screen.width, screen.screen.height});
    for (const Case& c : screen.cases) {
      SCOPED_TRACE(std::to_string(int(screen.screen.width)) + " wide, orientation " +
                   std::to_string(c.orientation));
      session().setCurrentDeviceOrientation(c.orientation);
      LMModalPopupController* popup = showPopup();
      host::ui::View& view = *popup->view();
      EXPECT_EQ(m_window.get(), view.superview());
      EXPECT_EQ(&view, m_window->subviews().back().get());
      expectRect(view.bounds(), {0, 0, 280, 60});  // the skin's background
      EXPECT_EQ(0.2f, view.presentation().alpha);
      expectTransform(view.presentation().transform,
                      session().workaroundTransformForCurrentDeviceOrientation().scaled(0.2f, 0.2f));
      expectPoint(view.presentation().center, {c.grown.midX(), c.grown.midY()});
      runFor(0.45);
      expectRect(shownFrame(view), c.grown);
      popup->popupViewClose();
      runFor(0.3);
    }
  }
  host::Screen::main().configure(320, 480, 1);
  EXPECT_EQ(8u, m_observer.finishedAtMicros.size());
}

// Grows in (0.4 s), stays fully visible for 2.0 s and the pause step's own 0.2 s, then slides away
// (0.4 s); the observer hears at the end of the slide, once.
TEST_F(LMModalPopupControllerTest, StaysTwoSecondsBetweenGrowingAndSliding) {
  const int64_t startMicros = host::Clock::now();
  LMModalPopupController* popup = showPopup();
  host::ui::Ref<host::ui::View> view = popup->view();
  const host::Point start = view->center();
  runFor(0.45);
  EXPECT_EQ(1.0f, view->presentation().alpha);
  EXPECT_EQ(1.0f, view->presentation().transform.a);
  EXPECT_GE(runFor(2.0, view.get()), 0.99f);
  EXPECT_TRUE(m_observer.finishedAtMicros.empty());
  runFor(1.0);
  ASSERT_EQ(1u, m_observer.finishedAtMicros.size());
  EXPECT_NEAR(3000, millisSince(startMicros), 60);
  EXPECT_EQ(nullptr, view->superview());
  // Slid 60 points down the popup's own axis.
  expectPoint(view->center(), start);
  EXPECT_EQ(60.0f, view->transform().ty);
  runFor(1.0);
  EXPECT_EQ(1u, m_observer.finishedAtMicros.size());
}

TEST_F(LMModalPopupControllerTest, ATouchSlidesItAwayAtOnceAndASecondIsIgnored) {
  LMModalPopupController* popup = showPopup();
  host::ui::Ref<host::ui::View> view = popup->view();
  runFor(1.0);
  const int64_t touchedMicros = host::Clock::now();
  tap(view->center());
  EXPECT_TRUE(popup->isDismissed());
  runFor(0.1);
  tap(view->center());
  runFor(0.3);
  ASSERT_EQ(1u, m_observer.finishedAtMicros.size());
  EXPECT_NEAR(200, millisSince(touchedMicros), 20);
  runFor(2.0);
  EXPECT_EQ(1u, m_observer.finishedAtMicros.size());
}

// The session's turn hides the popup; it shows again at the new corner, turned for it, and the
// chain still ends with the report.
TEST_F(LMModalPopupControllerTest, ARotationHidesItAndTheObserverIsStillTold) {
  LMModalPopupController* popup = showPopup();
  host::ui::Ref<host::ui::View> view = popup->view();
  runFor(0.5);
  session().willRotateToInterfaceOrientation(3, 0.3);
  EXPECT_TRUE(view->isHidden());
  EXPECT_EQ(0.0f, view->alpha());
  runFor(0.3);
  session().didRotateFromInterfaceOrientation(1);
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(1.0f, view->alpha());
  expectRect(view->frame(), {0, 100, 60, 280});  // against the interface's new bottom edge
  expectTransform(view->transform(), host::AffineTransform::makeRotation(float(M_PI / 2)));
  runFor(3.0);
  EXPECT_EQ(1u, m_observer.finishedAtMicros.size());
}

// Nothing to show: the observer hears on the next turn, so a queue of popups goes on.
TEST_F(LMModalPopupControllerTest, WithoutDataReportsItsEndOnTheNextTurn) {
  const size_t shown = m_window->subviews().size();
  Ref<LMModalPopupController> popup =
      LMModalPopupController::create(client(), std::make_shared<LMUIDescription>("https://x/a.cuid", 10, 0),
                                     m_window.get(), true, &m_observer);
  EXPECT_TRUE(m_observer.finishedAtMicros.empty());
  turn();
  EXPECT_EQ(1u, m_observer.finishedAtMicros.size());
  EXPECT_EQ(popup.get(), m_observer.last);
  EXPECT_EQ(shown, m_window->subviews().size());
}

}  // namespace
