/*
 * Runs the text message controller against a window, a main run loop and a clock that the tests
 * drive themselves. Opening it places a dimming veil in a rotation host on the window, and a later
 * run loop turn presents the composer or, where texts cannot be sent, reports failure. The
 * delegate records the result and drops its reference, after which the window must be back to the
 * number of views it had before. Tests therefore open, run the loop, answer or close, and settle
 * before counting views.
 */
#include "LMSMSViewController.h"
#include "SessionTestSupport.h"

#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/ui/Animation.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::ui::MessageComposeViewController;
using lumentest::SessionTest;

// Releases the host on the result, as the navigation controllers do.
struct RecordingSMSDelegate : LMSMSDelegate {
  std::vector<int> results;
  host::ui::Ref<LMSMSViewController> smsViewController;
  void SMSCompletedWithResult(int result) override {
    results.push_back(result);
    // Drops the reference while the controller is still making this call, so the controller has to
    // cope with losing its owner inside the callback.
    smsViewController = nullptr;
  }
};

class LMSMSViewControllerTest : public SessionTest {
 protected:
  host::ui::Window m_window{host::Rect{0, 0, 320, 480}};
  RecordingSMSDelegate m_smsDelegate;
  size_t m_windowViews = 0;

  void SetUp() override {
    SessionTest::SetUp();
    start();
    // Counted after start, so views the session itself may add belong to the baseline.
    m_windowViews = m_window.subviews().size();
  }
  void TearDown() override {
    // Reached when a test ends with the composer still unanswered; closing comes before the
    // reference is dropped.
    if (m_smsDelegate.smsViewController) m_smsDelegate.smsViewController->close();
    m_smsDelegate.smsViewController = nullptr;
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    // Sender and screen are set through static calls and would carry over into the next test.
    MessageComposeViewController::setSender(MessageComposeViewController::Sender::NONE);
    host::Screen::main().configure(320, 480, 2);
    SessionTest::TearDown();
  }

  // The returned reference is good only while the delegate holds the controller; once a result has
  // been reported it must not be used.
  LMSMSViewController& open(bool canSendText,
                            std::vector<std::string> recipients = {"+15550100", "+15550199"}) {
    MessageComposeViewController::setSender(canSendText ? MessageComposeViewController::Sender::STAND_IN
                                                        : MessageComposeViewController::Sender::NONE);
    m_smsDelegate.smsViewController = host::ui::make<LMSMSViewController>(
        client().session(), &m_smsDelegate, "Beat my score!", std::move(recipients));
    return *m_smsDelegate.smsViewController;
  }
  // Work done in one turn may queue more, so clock and loop are moved on three times.
  void settle() {
    for (int turn = 0; turn < 3; ++turn) {
      m_clock.advance(500000);
      host::RunLoop::main().runPending();
    }
  }
  // Null when nothing is presented or when the modal controller is of another type.
  MessageComposeViewController* composerOf(LMSMSViewController& sms) {
    return dynamic_cast<MessageComposeViewController*>(sms.modalViewController());
  }
};

TEST_F(LMSMSViewControllerTest, VeilInTheRotationHostThenTheComposerOnALaterTurn) {
  LMSMSViewController& sms = open(true);
  ASSERT_NE(nullptr, sms.rotationHost());
  host::ui::View* rotationHostView = sms.rotationHost()->view();
  EXPECT_EQ(&m_window, rotationHostView->superview());
  EXPECT_EQ(rotationHostView, sms.view()->superview());
  EXPECT_EQ(0.5f, sms.view()->alpha());
  EXPECT_EQ(host::ui::Color::black(), sms.view()->backgroundColor());
  EXPECT_EQ(host::Screen::main().applicationFrame(), sms.view()->frame());
  EXPECT_EQ(nullptr, sms.modalViewController()) << "not before the view has loaded and a turn passed";

  // The one turn that presentation waits for.
  host::RunLoop::main().runPending();
  MessageComposeViewController* composer = composerOf(sms);
  ASSERT_NE(nullptr, composer);
  EXPECT_EQ("Beat my score!", composer->body());
  EXPECT_EQ((std::vector<std::string>{"+15550100", "+15550199"}), composer->recipients());
  EXPECT_EQ(host::ui::ViewController::MODAL_FULL_SCREEN, composer->modalPresentationStyle());
}

// The composer's answer reaches the delegate, which releases the host: veil and host leave the window.
TEST_F(LMSMSViewControllerTest, ComposerResultIsReportedAndTheHostTakenDown) {
  for (int result :
       {MessageComposeViewController::RESULT_CANCELLED, MessageComposeViewController::RESULT_SENT,
        MessageComposeViewController::RESULT_FAILED}) {
    SCOPED_TRACE(result);
    m_smsDelegate.results.clear();
    open(true);
    host::RunLoop::main().runPending();
    MessageComposeViewController* composer = composerOf(*m_smsDelegate.smsViewController);
    ASSERT_NE(nullptr, composer);
    // Calls through to the delegate, which clears smsViewController before this returns.
    composer->finish(MessageComposeViewController::Result(result));
    EXPECT_EQ(std::vector<int>{result}, m_smsDelegate.results);
    settle();
    EXPECT_EQ(m_windowViews, m_window.subviews().size());
  }
}

// An owner that lets go before the answer closes the host first: composer, veil and host leave the
// window, and the composer's late answer reaches no one.
TEST_F(LMSMSViewControllerTest, ClosedBeforeTheAnswerEverythingGoesAndNothingIsReported) {
  LMSMSViewController& sms = open(true);
  host::RunLoop::main().runPending();
  // A reference of the test's own, so the composer outlives the controller and can still answer
  // below.
  const host::ui::Ref<MessageComposeViewController> composer(composerOf(sms));
  ASSERT_TRUE(composer);
  sms.close();
  m_smsDelegate.smsViewController = nullptr;
  settle();
  EXPECT_EQ(m_windowViews, m_window.subviews().size());
  EXPECT_EQ(nullptr, composer->view()->window());
  composer->finish(MessageComposeViewController::RESULT_SENT);
  EXPECT_TRUE(m_smsDelegate.results.empty());
}

TEST_F(LMSMSViewControllerTest, WithoutTextMessagesFailureIsLoggedAndReported) {
  open(false);
  // The failure must wait for a later turn. Reported during construction, it would clear the
  // reference before open assigns it, and the controller would then stay held.
  EXPECT_TRUE(m_smsDelegate.results.empty());
  host::RunLoop::main().runPending();
  EXPECT_EQ(std::vector<int>{LMSMSDelegate::RESULT_FAILED}, m_smsDelegate.results);
  EXPECT_TRUE(logHas("Lumen Error: Failed to create SMS view controller"));
  settle();
  EXPECT_EQ(m_windowViews, m_window.subviews().size());
}

TEST_F(LMSMSViewControllerTest, TabletShowsAFormSheetAndNoRecipientsStayNone) {
  // Set before opening: at this size the composer is a form sheet, while the fixture's 320 by 480
  // gives full screen.
  host::Screen::main().configure(768, 1024, 1);
  LMSMSViewController& sms = open(true, {});
  host::RunLoop::main().runPending();
  MessageComposeViewController* composer = composerOf(sms);
  ASSERT_NE(nullptr, composer);
  EXPECT_EQ(host::ui::ViewController::MODAL_FORM_SHEET, composer->modalPresentationStyle());
  EXPECT_TRUE(composer->recipients().empty());
  EXPECT_EQ("Beat my score!", composer->body());
}

// The tablet controller moves the veil onto the window itself; it still goes with the host.
TEST_F(LMSMSViewControllerTest, VeilMovedOntoTheWindowGoesWithTheHost) {
  LMSMSViewController& sms = open(false);
  // Takes the veil out of the rotation host's view, so removing that view alone would leave the
  // veil behind and the final count one too high.
  m_window.addSubview(sms.view());
  host::RunLoop::main().runPending();
  EXPECT_EQ(std::vector<int>{LMSMSDelegate::RESULT_FAILED}, m_smsDelegate.results);
  settle();
  EXPECT_EQ(m_windowViews, m_window.subviews().size());
}

}  // namespace
