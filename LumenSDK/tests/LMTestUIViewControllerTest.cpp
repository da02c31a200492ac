/*
 * Checks how a rotation host follows the device: where its view sits, which transform, frame and
 * duration a turn gets, and how long the host lives. The session's orientation picks the transform
 * while the device's notice starts the turn, so the tests set the session first and the device
 * second. Time is the fixture's test clock, so a turn makes progress only as a test advances it
 * and runs the main run loop. Two subclasses listen for the end of an animation and then pass it
 * on to the base class.
 */
#include "LMTestUIViewController.h"
#include "SessionTestSupport.h"

#include <host/Clock.h>
#include <host/Device.h>
#include <host/RunLoop.h>
#include <host/ui/Animation.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using lumentest::SessionTest;

const float PI = float(M_PI);
const int FACE_UP = host::DEVICE_ORIENTATION_FACE_UP;

// Notes when its turning animation ended, by the test clock.
class TimedHost : public LMTestUIViewController {
 public:
  using LMTestUIViewController::LMTestUIViewController;
  // Empty until a turn ends; turn() clears it first, so the end of an earlier turn cannot be taken
  // for the new one's.
  std::optional<int64_t> stoppedAtMicros;
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    if (name == ROTATION_ANIMATION) stoppedAtMicros = host::Clock::now();
    LMTestUIViewController::animationDidStop(name, finished, context);
  }
};

// Tells when it hears its turn end and when it goes.
class WatchedHost : public LMTestUIViewController {
 public:
  WatchedHost(LMPrivateSession& session, bool& turnEnded, bool& gone)
      : LMTestUIViewController(session), m_turnEnded(turnEnded), m_gone(gone) {}
  ~WatchedHost() override { m_gone = true; }
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    m_turnEnded = true;
    LMTestUIViewController::animationDidStop(name, finished, context);
  }

 private:
  // Both flags belong to the test, so they can still be read once the host is destroyed; they must
  // outlive it.
  bool& m_turnEnded;
  bool& m_gone;
};

// The cosine of a float quarter turn lies about 4e-8 away from 0, so the entries are compared with
// a tolerance and not for equality.
void expectTransform(const host::AffineTransform& expected, const host::AffineTransform& actual) {
  EXPECT_NEAR(expected.a, actual.a, 1e-3);
  EXPECT_NEAR(expected.b, actual.b, 1e-3);
  EXPECT_NEAR(expected.c, actual.c, 1e-3);
  EXPECT_NEAR(expected.d, actual.d, 1e-3);
  EXPECT_NEAR(expected.tx, actual.tx, 1e-3);
  EXPECT_NEAR(expected.ty, actual.ty, 1e-3);
}

void expectRect(const host::Rect& expected, const host::Rect& actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-3);
  EXPECT_NEAR(expected.y, actual.y, 1e-3);
  EXPECT_NEAR(expected.width, actual.width, 1e-3);
  EXPECT_NEAR(expected.height, actual.height, 1e-3);
}

class LMTestUIViewControllerTest : public SessionTest {
 protected:
  host::ui::Window m_window{host::Rect{0, 0, 320, 480}};

  void SetUp() override {
    SessionTest::SetUp();
    start();
    host::Device::setOrientation(host::DEVICE_ORIENTATION_PORTRAIT);
  }
  void TearDown() override {
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    host::Device::setOrientation(host::DEVICE_ORIENTATION_PORTRAIT);
    SessionTest::TearDown();
  }

  LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // A host made with the session in orientation; the device's next notice is a change.
  host::ui::Ref<TimedHost> hostStartedIn(int orientation) {
    // Set before the host exists, so the host does not hear of it. Without it the case "landscape
    // 4 staying" would set 4 on a device that the case before had already left at 4, and no turn
    // would start.
    host::Device::setOrientation(host::DEVICE_ORIENTATION_UNKNOWN);
    session().setCurrentDeviceOrientation(orientation);
    return host::ui::make<TimedHost>(client().session());
  }

  // The device turns to device while the session's orientation becomes sessionOrientation; answers
  // how long the turn animated, in milliseconds, stepping the clock by 10 ms (-1: it never ended).
  int turn(TimedHost& rotationHost, int device, int sessionOrientation) {
    // Must come before the device's notice: the host works out its transform from the session's
    // orientation, which can differ from the device's, as it does for face up.
    session().setCurrentDeviceOrientation(sessionOrientation);
    rotationHost.stoppedAtMicros.reset();
    const int64_t startMicros = host::Clock::now();
    host::Device::setOrientation(host::DeviceOrientation(device));
    // At most 100 steps of 10 ms, one second in all, which leaves room for the longest expected
    // turn of 600 ms and still ends if no turn does.
    for (int step = 0; step < 100 && !rotationHost.stoppedAtMicros; ++step) {
      m_clock.advance(10000);
      // The second pass runs what the first one queued at the same clock time; left to the next
      // step, it would add 10 ms to the measured turn.
      host::RunLoop::main().runPending();
      host::RunLoop::main().runPending();
    }
    // Microseconds to milliseconds: a turn that ends on the 30th step took 300000 and gives 300.
    return rotationHost.stoppedAtMicros ? int((*rotationHost.stoppedAtMicros - startMicros) / 1000) : -1;
  }
};

TEST_F(LMTestUIViewControllerTest, LiesTransparentOnTheTopWindowInFrontWhileItLives) {
  // A sibling view, so that being last among the subviews, and thus in front, means something.
  m_window.addSubview(host::ui::make<host::ui::View>(host::Rect{0, 0, 10, 10}));
  const size_t before = m_window.subviews().size();
  auto rotationHost = hostStartedIn(4);
  ASSERT_EQ(&m_window, rotationHost->view()->superview());
  EXPECT_EQ(rotationHost->view(), m_window.subviews().back().get());
  EXPECT_EQ(4, rotationHost->initialOrientation());
  EXPECT_EQ(4, rotationHost->currentOrientation());
  EXPECT_EQ(0.0f, rotationHost->view()->alpha());
  expectRect({0, 0, 320, 480}, rotationHost->view()->frame());
  EXPECT_EQ(host::AffineTransform(), rotationHost->view()->transform());

  rotationHost = nullptr;
  EXPECT_EQ(before, m_window.subviews().size());
}

// The owner of a host may let it go mid-turn (a text message sent while the device turns): the host
// hears its turn end, and only then leaves.
TEST_F(LMTestUIViewControllerTest, AHostLetGoMidTurnLivesUntilItsTurnHasEnded) {
  // The host is made directly, since hostStartedIn() gives a TimedHost. SetUp left the device in
  // portrait, so landscape left is a change and starts a turn.
  const size_t before = m_window.subviews().size();
  bool turnEnded = false;
  bool gone = false;
  session().setCurrentDeviceOrientation(1);
  auto rotationHost = host::ui::make<WatchedHost>(client().session(), turnEnded, gone);
  session().setCurrentDeviceOrientation(3);
  host::Device::setOrientation(host::DEVICE_ORIENTATION_LANDSCAPE_LEFT);
  rotationHost = nullptr;
  EXPECT_FALSE(gone);

  // Waits for the host to go, not for its turn to end: turnEnded can only be set by a living host,
  // so finding it true afterwards proves the order.
  for (int step = 0; step < 100 && !gone; ++step) {
    m_clock.advance(10000);
    host::RunLoop::main().runPending();
  }
  EXPECT_TRUE(turnEnded);
  EXPECT_TRUE(gone);
  EXPECT_EQ(before, m_window.subviews().size());
}

// Quarter turns from each starting layout to the session's orientations 1 to 4, and others.
TEST_F(LMTestUIViewControllerTest, TransformFollowsTheRotationTable) {
  struct Case {
    int initial;
    int quarterTurns[5];  // for d = 1, 2, 3, 4 and 5
  };
  // Rows 1 and 2 are equal, as both start from a portrait layout. Starting in 1, orientation 4
  // gives -1, a rotation by -PI/2; orientation 5 gives no rotation in any row.
  const Case cases[] = {
      {1, {0, 2, 1, -1, 0}},
      {2, {0, 2, 1, -1, 0}},
      {4, {1, -1, 2, 0, 0}},
      {3, {-1, 1, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    auto rotationHost = hostStartedIn(c.initial);
    for (int d = 1; d <= 5; ++d) {
      SCOPED_TRACE("initial " + std::to_string(c.initial) + ", d " + std::to_string(d));
      session().setCurrentDeviceOrientation(d);
      const bool landscape = c.initial >= 3;
      expectTransform(host::AffineTransform::makeRotation(c.quarterTurns[d - 1] * PI / 2),
                      rotationHost->workaroundTransformForCurrentDeviceOrientation(landscape));
    }
  }
}

TEST_F(LMTestUIViewControllerTest, EachTurnSetsTransformFrameAndDuration) {
  struct Case {
    const char* name;
    int initial;
    int device;       // the notice's orientation
    int orientation;  // the session's orientation after it
    int quarterTurns;
    host::Rect frame;
    host::Point center;
    int durationMs;
  };
  const host::Rect portrait{0, 0, 320, 480};
  const host::Rect landscape{0, 0, 480, 320};
  // An odd number of quarter turns swaps the sides to 480 by 320 and takes 300 ms. An even number,
  // none included, keeps 320 by 480 and takes 600 ms.
  const Case cases[] = {
      {"portrait to upside down", 1, 2, 2, 2, portrait, {160, 240}, 600},
      {"portrait to landscape 3", 1, 3, 3, 1, landscape, {240, 160}, 300},
      {"portrait to landscape 4", 1, 4, 4, -1, landscape, {240, 160}, 300},
      {"landscape 4 staying", 4, 4, 4, 0, portrait, {160, 240}, 600},
      {"landscape 4 to 3", 4, 3, 3, 2, portrait, {160, 240}, 600},
      {"landscape 3 to portrait", 3, 1, 1, -1, landscape, {240, 160}, 300},
      {"portrait, face up", 1, FACE_UP, 1, 0, portrait, {160, 240}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rotationHost = hostStartedIn(c.initial);
    EXPECT_EQ(c.durationMs, turn(*rotationHost, c.device, c.orientation));
    expectTransform(host::AffineTransform::makeRotation(c.quarterTurns * PI / 2),
                    rotationHost->view()->transform());
    expectRect(c.frame, rotationHost->view()->frame());
    EXPECT_NEAR(c.center.x, rotationHost->view()->center().x, 1e-3);
    EXPECT_NEAR(c.center.y, rotationHost->view()->center().y, 1e-3);
    // The host records the device's orientation, not the session's: in the last case it holds face
    // up while the session stays at 1.
    EXPECT_EQ(c.device, rotationHost->currentOrientation());
    EXPECT_EQ(c.initial, rotationHost->initialOrientation());
  }
}

TEST_F(LMTestUIViewControllerTest, TurnAfterFaceUpCountsFaceUpAsThePreviousOrientation) {
  auto rotationHost = hostStartedIn(1);
  EXPECT_EQ(600, turn(*rotationHost, FACE_UP, 1));
  // The view does rotate by PI here, but the duration depends on the orientation before, which is
  // now face up and not 1. The next turn, from 2 to 1, counts as a half turn again and takes 600
  // ms.
  EXPECT_EQ(300, turn(*rotationHost, 2, 2)) << "face up to upside down is no half turn";
  expectTransform(host::AffineTransform::makeRotation(PI), rotationHost->view()->transform());
  EXPECT_EQ(600, turn(*rotationHost, 1, 1));
  expectTransform(host::AffineTransform(), rotationHost->view()->transform());
}

}  // namespace
