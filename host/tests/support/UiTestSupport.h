#ifndef HOST_TESTS_UI_UITESTSUPPORT_H
#define HOST_TESTS_UI_UITESTSUPPORT_H

// Shared pieces of the UI toolkit's tests: geometry comparisons with the float tolerance the
// device's own single-precision arithmetic needs, a view that logs what reaches it, and a phone's
// UI window over the game's view on the manual clock.

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Event.h>
#include <host/ui/Picture.h>
#include <host/ui/View.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace uitest {

// A float turn by pi/2 leaves terms of about 4.4e-8: a turned 320 x 480 box is 320.00003 wide.
const float TOLERANCE = 1e-3f;

inline void expectRect(const host::Rect& actual, const host::Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, TOLERANCE) << host::toString(actual);
  EXPECT_NEAR(actual.y, expected.y, TOLERANCE) << host::toString(actual);
  EXPECT_NEAR(actual.width, expected.width, TOLERANCE) << host::toString(actual);
  EXPECT_NEAR(actual.height, expected.height, TOLERANCE) << host::toString(actual);
}

inline void expectPoint(host::Point actual, host::Point expected) {
  EXPECT_NEAR(actual.x, expected.x, TOLERANCE) << host::toString(actual);
  EXPECT_NEAR(actual.y, expected.y, TOLERANCE) << host::toString(actual);
}

// Within tolerance per channel (anti-aliasing and rounding of premultiplied values).
inline ::testing::AssertionResult pixelNear(const host::ui::Picture& picture, int x, int y, uint32_t expected,
                                            int tolerance = 3) {
  const uint32_t actual = picture.pixel(x, y);
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "pixel (" << std::dec << x << ", " << y << ") is 0x"
                                           << std::hex << actual << ", expected 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// A view that appends "<name>:<phase>" for each touch call (then forwards them when told) and
// "<name>:draw" / "<name>:layout" for its passes, to a shared log.
class LoggingView : public host::ui::View {
 public:
  LoggingView(std::string name, const host::Rect& frame, std::string& log, bool forwards = false)
      : View(frame), m_name(std::move(name)), m_log(log), m_forwards(forwards) {
    liveViews().insert(this);
  }
  ~LoggingView() override { liveViews().erase(this); }

  // Lets go of every view's last event. An event holds its touches and a touch its view, so a view
  // that kept its event would never go: this runs after each test.
  static void forgetEvents() {
    std::vector<host::ui::Ref<host::ui::Event>> events;  // released once the views are left alone
    for (LoggingView* view : liveViews()) events.push_back(std::move(view->lastEvent));
  }

  void touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) override {
    note("began", touches);
    if (m_forwards) View::touchesBegan(touches, event);
    lastEvent = event;
  }
  void touchesMoved(const host::ui::TouchSet& touches, host::ui::Event* event) override {
    note("moved", touches);
    if (m_forwards) View::touchesMoved(touches, event);
  }
  void touchesEnded(const host::ui::TouchSet& touches, host::ui::Event* event) override {
    note("ended", touches);
    if (m_forwards) View::touchesEnded(touches, event);
    lastEvent = event;
  }
  void touchesCancelled(const host::ui::TouchSet& touches, host::ui::Event* event) override {
    note("cancelled", touches);
    if (m_forwards) View::touchesCancelled(touches, event);
  }
  void drawRect(host::ui::GraphicsContext&, const host::Rect&) override { m_log += m_name + ":draw "; }
  void layoutSubviews() override { m_log += m_name + ":layout "; }

  host::ui::Ref<host::ui::Event> lastEvent;
  host::Point lastLocation;

 private:
  std::string m_name;
  std::string& m_log;
  bool m_forwards;

  void note(const char* phase, const host::ui::TouchSet& touches) {
    m_log += m_name + ":" + phase + " ";
    lastLocation = touches.front()->locationInView(this);
  }
  static std::set<LoggingView*>& liveViews() {
    static std::set<LoggingView*> views;
    return views;
  }
};

struct ForgetEventsAfterEachTest : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { LoggingView::forgetEvents(); }
};
inline const bool forgetsEventsAfterEachTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetEventsAfterEachTest);
  return true;
}();

// A 320 x 480 UI window over the game's view, time standing still on the manual clock until a test
// advances it; the turn left pending runs before the window goes.
class PhoneWindowTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  host::View glView{host::Rect{0, 0, 320, 480}};
  host::ui::Window window{host::Rect{0, 0, 320, 480}};

  PhoneWindowTest() { window.setGameView(&glView); }
  void TearDown() override { turn(); }
  // One turn of the main run loop: queued work, due timers, then layout and display.
  void turn() { host::RunLoop::main().runPending(); }
  void tap(host::Point p) {
    window.sendTouch(host::ui::Touch::BEGAN, 1, p);
    window.sendTouch(host::ui::Touch::ENDED, 1, p);
  }
};

}  // namespace uitest

#endif
