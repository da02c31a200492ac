/*
 * Checks the controllers that put a view over the host's window: two full covers, an image picker
 * underlay, a redirect follower and a short-lived host for popups. Covers are judged by their
 * effect, through a page below them that counts the touches it gets. Redirects run against a local
 * test service, and the URL the headless application opens is read back from captured stderr.
 * Popup tests advance time in small steps and watch the window's subviews and the host's retain
 * count.
 */
#include "LMBlockUIViewController.h"
#include "LMImagePickerUnderlay.h"
#include "LMRedirectViewController.h"
#include "LMWorkaroundController.h"
#include "LumenTestService.h"
#include "SessionTestSupport.h"
#include "SkinTestSupport.h"

#include <host/Application.h>
#include <host/HttpClient.h>
#include <host/Options.h>
#include <host/PercentEncoding.h>
#include <host/Screen.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using host::ui::Ref;
using host::ui::Touch;
using lumentest::SessionTest;

// A page under the covers, counting the touches that reach it.
class TouchCountingView : public host::ui::View {
 public:
  using View::View;
  int began = 0;
  void touchesBegan(const host::ui::TouchSet&, host::ui::Event*) override { ++began; }
};

// The page fills the whole 320 by 480 window, so a tap that no cover takes lands on it. The
// redirect fixture below builds on this one and relies on the headless option set here.
class LMHostControllersTest : public SessionTest {
 protected:
  host::ui::Window m_window{host::Rect{0, 0, 320, 480}};
  Ref<TouchCountingView> m_page = host::ui::make<TouchCountingView>(host::Rect{0, 0, 320, 480});

  void SetUp() override {
    SessionTest::SetUp();
    host::Options options;
    options.headless = true;  // opening a URL only logs it
    options.screenScale = 1;
    host::Application::shared().applyOptions(options);
    m_window.addSubview(m_page);
  }

  // Sends a complete tap at the window's centre and answers how many touches the page gained: 0
  // when a cover took it, 1 when it got through. Using the difference lets a test tap repeatedly
  // without resetting the counter.
  int tapPage() {
    const int before = m_page->began;
    m_window.sendTouch(Touch::BEGAN, 1, {160, 240});
    m_window.sendTouch(Touch::ENDED, 1, {160, 240});
    return m_page->began - before;
  }
};

TEST_F(LMHostControllersTest, CoversSwallowEveryTouchWhileTheyAreShown) {
  struct Case {
    const char* name;
    std::function<Ref<host::ui::ViewController>()> make;
    float alpha;
  };
  // Holds factories rather than finished controllers, so each cover is made in its own turn of the
  // loop and the two never stand over the page together.
  const std::vector<Case> cases = {
      {"block UI", [] { return Ref<host::ui::ViewController>(host::ui::make<LMBlockUIViewController>()); },
       0.7f},
      {"redirect",
       [] {
         // A URL nothing answers quickly enough to matter: the cover stands while it runs.
         return Ref<host::ui::ViewController>(host::ui::make<LMRedirectViewController>(
             nullptr, "http://127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()) + "/"));
       },
       0.8f},
  };
  for (const Case& c : cases) {
    Ref<host::ui::ViewController> controller = c.make();
    m_window.addSubview(controller->view());
    EXPECT_EQ(controller->view()->frame(), host::Screen::main().applicationFrame()) << c.name;
    EXPECT_FLOAT_EQ(controller->view()->alpha(), c.alpha) << c.name;
    EXPECT_EQ(tapPage(), 0) << c.name;
    controller = nullptr;  // its going takes the cover away
    // The same tap now gets through, which shows that the 0 above came from the cover and not from
    // a page that misses touches.
    EXPECT_EQ(tapPage(), 1) << c.name;
  }
}

TEST_F(LMHostControllersTest, TheBlockingCoverSpinsInItsCentre) {
  auto block = host::ui::make<LMBlockUIViewController>();
  host::ui::View* cover = block->view();
  host::ui::ActivityIndicator* spinner = block->activityIndicator();
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->superview(), cover);
  EXPECT_EQ(spinner->style(), host::ui::ActivityIndicator::WHITE_LARGE);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->center(), cover->center());
  EXPECT_EQ(spinner->bounds().width, 40);
  EXPECT_EQ(cover->autoresizingMask(), host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
}

struct RecordingPickerDelegate : host::ui::ImagePickerControllerDelegate {};

TEST_F(LMHostControllersTest, TheUnderlayPresentsAnEditingPickerOverAHalfDarkCover) {
  auto underlay = host::ui::make<LMImagePickerUnderlay>();
  host::ui::View* cover = underlay->view();
  // The underlay's view starts with a null frame, so whoever shows it has to size it, as this test
  // does before tapping.
  EXPECT_EQ(cover->frame(), host::Rect::null());
  EXPECT_FLOAT_EQ(cover->alpha(), 0.5f);
  EXPECT_EQ(cover->backgroundColor(), host::ui::Color::black());
  EXPECT_TRUE(cover->isUserInteractionEnabled());
  m_window.addSubview(cover);
  cover->setFrame(host::Rect{0, 0, 320, 480});
  EXPECT_EQ(tapPage(), 0);

  // The picker keeps this very address as its delegate, so the object must outlive the
  // presentation; the picker is dismissed before the function ends.
  RecordingPickerDelegate delegate;
  underlay->initiateImagePickerWithType(2, &delegate);
  auto* picker = dynamic_cast<host::ui::ImagePickerController*>(underlay->modalViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), host::ui::ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM);
  EXPECT_TRUE(picker->allowsEditing());
  EXPECT_EQ(picker->delegate(), &delegate);
  underlay->dismissModalViewControllerAnimated(false);
  EXPECT_EQ(underlay->modalViewController(), nullptr);
}

// Redirect chains against the test service; the headless application logs what it opens.
class LMRedirectViewControllerTest : public LMHostControllersTest {
 protected:
  lumentest::LumenTestService m_service;
  Ref<LMRedirectViewController> m_redirect;
  int m_completions = 0;
  // A bare object is enough here: the redirect only needs a non-null delegate, since without one
  // its completion operation is not run.
  host::ui::Object m_navigationController;

  void SetUp() override {
    LMHostControllersTest::SetUp();
    // The service starts before its CA file is handed to the shared client, which then accepts
    // HTTPS on the service's normal port.
    m_service.start(hosttest::testFolder());
    host::HttpClient::shared().setExtraCaFile(m_service.caFile());
  }
  void TearDown() override {
    // Drops the controller while the service and the counters still stand, because its completion
    // operation captures this fixture. The HTTP client is shared by the whole process, so the CA
    // setting from SetUp must not stay behind either.
    m_redirect = nullptr;
    host::HttpClient::shared().setExtraCaFile("");
    LMHostControllersTest::TearDown();
  }

  std::string plain(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_service.httpPort()) + path;
  }
  // Encoding keeps the whole target inside the one "to" parameter, even when it has a query of its
  // own. In a chain of two redirects the final URL is therefore encoded twice, one layer for each
  // hop.
  static std::string redirectTo(const std::string& origin, const std::string& target) {
    return origin + "/redirect?to=" + host::percentEncodeComponent(target);
  }

  // Runs the redirect as a navigation controller does, until its completion operation ran;
  // answers what the application opened.
  std::string follow(const std::string& url) {
    // The counter runs on across calls within a test, so the wait below looks for a rise above
    // this value rather than for a fixed number.
    const int completions = m_completions;
    m_redirect = host::ui::make<LMRedirectViewController>(&m_navigationController, url);
    m_redirect->setRedirectDidComplete([this] {
      ++m_completions;
      m_redirect->setDelegate(nullptr);
    });
    ::testing::internal::CaptureStderr();
    // Asking for the view sets the redirect going, so the capture has to be in place before this
    // line or the log of the opened URL could be missed.
    m_window.addSubview(m_redirect->view());
    const bool completed =
        lumentest::runUntil(host::RunLoop::main(), [&] { return m_completions > completions; });
    // This also ends the capture, so it comes before any return; a later call could not start a
    // new capture otherwise.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(completed) << url;
    const size_t opened = log.find("open URL ");
    if (opened == std::string::npos) return "";
    return log.substr(opened + 9, log.find('\n', opened) - opened - 9);
  }
};

TEST_F(LMRedirectViewControllerTest, TheLastURLOfTheChainIsOpened) {
  const std::string echo = "https://127.0.0.1:" + std::to_string(m_service.port()) + "/plain/echo";
  const std::string origin = plain("");
  EXPECT_EQ(follow(redirectTo(origin, redirectTo(origin, echo))), echo) << "two redirects open the third URL";
  EXPECT_EQ(m_redirect->redirectUrl(), "");
  EXPECT_EQ(follow(echo), echo) << "a link without redirects opens itself";
  EXPECT_EQ(m_completions, 2);
}

TEST_F(LMRedirectViewControllerTest, AChainThatFailsOpensNothingButStillCompletes) {
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()) + "/";
  // The first two fail only after a good first redirect, the third by its own scheme, and the last
  // on the certificate, which the added CA file does not cover.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a refused connection", redirectTo(plain(""), refused)},
      {"a redirect to a file URL", redirectTo(plain(""), "file:///etc/passwd")},
      {"a link in a scheme the connection cannot load", "javascript:alert(1)"},
      {"an untrusted certificate",
       "https://127.0.0.1:" + std::to_string(m_service.untrustedPort()) + "/plain/echo"},
  };
  for (const auto& [name, url] : cases) {
    // Emptied for each case, so a message left by the previous failure cannot satisfy the check
    // below.
    m_log.clear();
    EXPECT_EQ(follow(url), "") << name;
    EXPECT_TRUE(logHas("[LMRedirectViewController] ")) << name;
  }
  EXPECT_EQ(m_completions, int(cases.size()));
}

TEST_F(LMRedirectViewControllerTest, WithoutADelegateNothingIsCalledButTheURLIsStillOpened) {
  const std::string echo = plain("/theme/none");
  auto redirect = host::ui::make<LMRedirectViewController>(nullptr, echo);
  // Set only to prove that it stays unused: the count must still be 0 at the end.
  redirect->setRedirectDidComplete([this] { ++m_completions; });
  ::testing::internal::CaptureStderr();
  redirect->view();
  // With no completion to wait for, the emptied redirect URL serves as the sign that the chain is
  // over.
  lumentest::runUntil(host::RunLoop::main(), [&] { return redirect->redirectUrl().empty(); });
  // A few more turns of the run loop give a wrongly queued completion the chance to show itself
  // before the count is checked.
  for (int turn = 0; turn < 3; ++turn) host::RunLoop::main().runPending();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("open URL " + echo), std::string::npos);
  EXPECT_EQ(m_completions, 0);
}

// Keeps bare pointers that are only compared as addresses, so a popup may be gone by the time the
// list is read.
struct RecordingPopupObserver : LMModalPopupObserver {
  std::vector<LMModalPopupController*> finished;
  void modalPopupFinished(LMModalPopupController& popup) override { finished.push_back(&popup); }
};

class LMWorkaroundControllerTest : public skintest::SkinTest {
 protected:
  RecordingPopupObserver m_observer;

  void SetUp() override {
    SkinTest::SetUp();
    start();
  }
  // Advances in steps of 10 ms, so timers fire near their due time instead of after one big jump.
  // Adding 0.5 rounds the step count: 0.29 * 100 falls just below 29 and would otherwise be cut to
  // 28.
  void runFor(double seconds) {
    for (int step = 0; step < int(seconds * 100 + 0.5); ++step) advance(10000);
  }
  // Looks only at the window's direct subviews; the cast passes over the host's placeholder, and
  // null means no popup is up.
  LMModalPopupView* shownPopup() const {
    for (const Ref<host::ui::View>& view : m_window->subviews())
      if (auto* popup = dynamic_cast<LMModalPopupView*>(view.get())) return popup;
    return nullptr;
  }
};

TEST_F(LMWorkaroundControllerTest, AnInvisibleHostStartsThePopupAfterAMomentAndGoesWhenItEnds) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // Set before the host starts, because its placeholder is expected to carry the transform for
  // this orientation.
  session.setCurrentDeviceOrientation(3);
  // The creator keeps nothing; this reference only watches the host's own hold on itself.
  Ref<LMWorkaroundController> host(LMWorkaroundController::start(
      client(), m_window.get(), LMTheming::uiDescriptionForPopup("Achievement", "Three stars"), false,
      &m_observer));
  host::ui::View* placeholder = host->view();
  EXPECT_EQ(placeholder->superview(), m_window.get());
  EXPECT_EQ(placeholder->alpha(), 0.0f);
  EXPECT_FALSE(placeholder->isUserInteractionEnabled());
  EXPECT_EQ(placeholder->transform(), session.workaroundTransformForCurrentDeviceOrientation());

  // After 19 steps the placeholder still stands alone; the 20th, at 0.2 seconds, swaps it for the
  // popup.
  runFor(0.19);
  EXPECT_EQ(placeholder->superview(), m_window.get());
  EXPECT_EQ(shownPopup(), nullptr);
  runFor(0.01);
  EXPECT_EQ(placeholder->superview(), nullptr);
  LMModalPopupView* popupView = shownPopup();
  ASSERT_NE(popupView, nullptr);
  auto* popup = dynamic_cast<LMModalPopupController*>(popupView->popupDelegate());
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->useWorkarounds()) << "whatever the host was given";
  // The host observes the popup itself and passes the end on to the observer it was given, which
  // is how m_observer hears of it below.
  EXPECT_EQ(popup->observer(), host.get());

  runFor(4);
  EXPECT_EQ(m_observer.finished, std::vector<LMModalPopupController*>{popup});
  EXPECT_EQ(host->retainCount(), 1) << "the host let itself go";
}

TEST_F(LMWorkaroundControllerTest, APopupWithoutDataStillLetsTheHostGo) {
  Ref<LMWorkaroundController> host(LMWorkaroundController::start(
      client(), m_window.get(), std::make_shared<LMUIDescription>("https://x/none.cuid", 10, 0), true,
      &m_observer));
  // Longer than the 0.2 second delay, so the popup has had its chance to start and fail.
  runFor(0.3);
  EXPECT_EQ(shownPopup(), nullptr);
  EXPECT_EQ(m_observer.finished.size(), 1u);
  EXPECT_EQ(host->retainCount(), 1);
}

}  // namespace
