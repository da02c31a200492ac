/*
 * Opens dialogs through LMModalViewController::create on a window or page, moves the test clock in
 * small steps, and compares frames, transforms and alphas with worked-out values. Button presses
 * go in as taps or Back key presses and come out as ids that a recording delegate collects. Device
 * orientation, system version and screen size are shared by the whole process, so a test that
 * changes them depends on their being put back. The model values of a view show where an animation
 * is going, while its presentation shows where it stands now.
 */
#include "LMModalViewController.h"
#include "SkinTestSupport.h"

#include <host/Device.h>
#include <host/ui/BackKey.h>
#include <host/ui/Renderer.h>
#include <host/ui/ScrollView.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host::Rect;
using host::ui::Ref;
using uitest::expectPoint;
using uitest::expectRect;

// Single precision, because the turned transforms are compared for equality with makeRotation of
// these angles.
const float PI = float(M_PI);

// Keeps the ids in the order they arrive, so one comparison shows which button was reported, how
// often and in what order.
struct RecordingDialogDelegate : LMModalViewDelegate {
  std::vector<std::string> answers;
  void modalViewControllerButtonPressedWithId(LMModalViewController&, const std::string& buttonId) override {
    answers.push_back(buttonId);
  }
};

class LMModalViewControllerTest : public skintest::SkinTest {
 protected:
  // Belongs to the fixture and not to a test body, so it outlives the dialogs that are given its
  // address.
  RecordingDialogDelegate m_answers;

  void SetUp() override {
    SkinTest::SetUp();
    start();
  }
  void TearDown() override {
    // The popover test changes this process-wide version; it is put back here so that the next
    // test starts from 4.1 even if that one stops early.
    host::Device::setSystemVersion("4.1");
    // Comes before the base class's teardown, so no animation is still running when that starts.
    endAnimations();
    SkinTest::TearDown();
  }

  LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // Answers null when create makes no dialog, which is why the delegate is set only after a check.
  // The parent may be the window or a page inside it.
  Ref<LMModalViewController> twoButtonDialog(host::ui::View* parent, bool workarounds = true,
                                             bool inPopover = false) {
    auto dialog = LMModalViewController::create(
        client(), LMTheming::uiDescriptionForTwoButtonDialog("Challenge Results", "View them?", "Yes", "No"),
        parent, workarounds, false, inPopover);
    if (dialog) dialog->setDelegate(&m_answers);
    return dialog;
  }

  // Runs the turns of the next seconds in steps of 10 ms.
  void runFor(double seconds) {
    // Adding 0.5 before the cut to int keeps a product just below a whole number from losing a
    // step: 0.6 seconds gives 60 steps of 10000 microseconds.
    for (int step = 0; step < int(seconds * 100 + 0.5); ++step) advance(10000);
  }

  // The middle of the skin's item, in the window.
  host::Point itemInWindow(const LMModalViewController& dialog, const std::string& itemId) {
    // The id must name an item of the dialog's skin, since the item found is dereferenced. Its
    // frame is in the panel's own coordinates, so its middle is converted to window coordinates,
    // the ones that tap takes.
    LMSkinnedView& view = *dialog.skinnedView();
    const host::Dictionary* item = LMSkinnedView::skinItemForId(itemId, &*view.skinDescription());
    const Rect frame = LMTheming::dimensionsFromItem(*item);
    return view.convertPoint({frame.x + frame.width / 2, frame.y + frame.height / 2}, nullptr);
  }
};

// Each button closes the dialog; the delegate hears its id when the closing animation has ended.
TEST_F(LMModalViewControllerTest, ReportsThePressedButtonWhenTheClosingAnimationEnds) {
  struct Case {
    bool twoButtons;
    const char* button;
  };
  // All three cases share one delegate, so its answers are emptied at the start of each.
  for (const Case& c : {Case{true, "button1"}, Case{true, "button2"}, Case{false, "button1"}}) {
    SCOPED_TRACE(c.button);
    m_answers.answers.clear();
    auto description = c.twoButtons ? LMTheming::uiDescriptionForTwoButtonDialog("T", "B", "Yes", "No")
                                    : LMTheming::uiDescriptionForOneButtonDialog("T", "B", "OK");
    auto dialog = LMModalViewController::create(client(), description, m_window.get(), true, false, false);
    ASSERT_TRUE(dialog);
    dialog->setDelegate(&m_answers);
    runFor(0.5);
    EXPECT_EQ(1.0f, dialog->skinnedView()->alpha());

    tap(itemInWindow(*dialog, c.button));
    // The pressed id waits in the dialog until the closing animation ends. An empty optional turns
    // into "none", which matches no button and so shows up as an ordinary mismatch.
    EXPECT_EQ(c.button, dialog->pendingButtonId().value_or("none"));
    EXPECT_TRUE(m_answers.answers.empty());
    // This is the model alpha, already at its final value right after the tap although the fade
    // has yet to run; the checks at 0.1 and 0.3 seconds show when the report really comes.
    EXPECT_EQ(0.0f, dialog->view()->alpha());
    runFor(0.1);
    EXPECT_TRUE(m_answers.answers.empty());
    runFor(0.2);
    EXPECT_EQ(std::vector<std::string>{c.button}, m_answers.answers);
    // The dialog leaves it to the delegate to take it away.
    EXPECT_EQ(m_window.get(), dialog->view()->superview());
    dialog->view()->removeFromSuperview();
  }
}

// The Back key presses a two-button dialog's second button (its No), a one-button dialog's only one,
// and passes over a dialog without buttons; the dialog in front is asked first.
TEST_F(LMModalViewControllerTest, TheBackKeyPressesTheDialogsCancel) {
  // The order of creation sets the order on the window: splash at the back, then the notice, then
  // the question in front.
  auto splash = LMModalViewController::create(client(), LMTheming::uiDescriptionForSplashDialog(),
                                              m_window.get(), true, false, false);
  auto notice =
      LMModalViewController::create(client(), LMTheming::uiDescriptionForOneButtonDialog("T", "B", "OK"),
                                    m_window.get(), true, false, false);
  notice->setDelegate(&m_answers);
  auto question = twoButtonDialog(m_window.get());
  runFor(0.5);
  EXPECT_TRUE(host::ui::BackKey::press());
  // No time passes between the two presses, so the question is still fading out. It must already
  // be passed over, or it would take this press too and the notice would stay unanswered.
  EXPECT_TRUE(host::ui::BackKey::press()) << "the answered question closes: the notice is in front";
  runFor(0.3);
  EXPECT_EQ((std::vector<std::string>{"button2", "button1"}), m_answers.answers);
  EXPECT_FALSE(host::ui::BackKey::press()) << "a splash has no button to press";
}

// The tap comes 50 ms into the growing animation. Both alphas must still be 0 after 0.6 seconds,
// so the remaining opening steps may not bring the dialog back, and the answer is reported once.
TEST_F(LMModalViewControllerTest, APressDuringTheOpeningClosesTheDialogAllTheSame) {
  auto dialog = twoButtonDialog(m_window.get());
  advance(50000);
  tap(itemInWindow(*dialog, "button2"));
  runFor(0.6);
  EXPECT_EQ(std::vector<std::string>{"button2"}, m_answers.answers);
  EXPECT_EQ(0.0f, dialog->skinnedView()->alpha());
  EXPECT_EQ(0.0f, dialog->view()->alpha());
}

// Straight on the top window in each orientation: turned with the session's transform about the
// middle of the window, the 280-point panel centred, grown from 0.2 over a dimming background.
TEST_F(LMModalViewControllerTest, OnTheTopWindowTurnsWithTheDeviceAndGrowsIn) {
  // The bounds are in the root view's own, unturned coordinates and the panel is in those of the
  // root. In orientations 3 and 4 the sides change places, and the 280-point panel sits at (480 -
  // 280) / 2 = 100 and (320 - 280) / 2 = 20.
  struct Case {
    int orientation;
    float angle;
    Rect bounds;
    Rect panel;
  };
  const Case cases[] = {
      {1, 0, {0, 0, 320, 480}, {20, 100, 280, 280}},
      {2, PI, {0, 0, 320, 480}, {20, 100, 280, 280}},
      {3, PI / 2, {0, 0, 480, 320}, {100, 20, 280, 280}},
      {4, -PI / 2, {0, 0, 480, 320}, {100, 20, 280, 280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    session().setCurrentDeviceOrientation(c.orientation);
    auto dialog = twoButtonDialog(m_window.get());
    host::ui::View& root = *dialog->view();
    EXPECT_TRUE(dialog->isAttachedToMainWindow());
    EXPECT_EQ(host::AffineTransform::makeRotation(c.angle), root.transform());
    expectRect(root.bounds(), c.bounds);
    expectPoint(root.center(), {160, 240});
    // The frame is the box around the turned view: bounds of 480 by 320, turned a quarter about
    // (160, 240), cover the 320 by 480 window exactly.
    expectRect(root.frame(), {0, 0, 320, 480});
    LMSkinnedView& panel = *dialog->skinnedView();
    EXPECT_EQ(host::AffineTransform::makeScale(0.2f, 0.2f), panel.presentation().transform);
    // While the panel is scaled to 0.2 its frame is small, so the centre is compared instead: the
    // expected origin plus half of 280.
    expectPoint(panel.center(), {c.panel.x + 140, c.panel.y + 140});
    EXPECT_EQ(0.2f, panel.presentation().alpha);
    EXPECT_EQ(0.2f, root.presentation().backgroundColor.alpha);

    advance(10000);
    runFor(0.2);  // "step_1" has ended
    EXPECT_EQ(host::AffineTransform::makeScale(1.0f, 1.0f), panel.transform());
    // The background starts at 0.2 alpha and is set to 0.4 by the end of the first step, so the
    // page below is dimmed but not hidden.
    EXPECT_EQ(0.4f, root.backgroundColor().alpha);
    runFor(0.3);
    expectRect(panel.frame(), c.panel);
    // Takes the dialog away before the next orientation, so that each case opens on a window
    // without the earlier one.
    root.removeFromSuperview();
  }
}

// Without the workarounds only the turn is dropped: the box still follows orientation 3 and is 480
// by 320.
TEST_F(LMModalViewControllerTest, WithoutWorkaroundsOnTheWindowStaysUnturned) {
  session().setCurrentDeviceOrientation(3);
  auto dialog = twoButtonDialog(m_window.get(), false);
  EXPECT_TRUE(dialog->view()->transform().isIdentity());
  expectRect(dialog->view()->bounds(), {0, 0, 480, 320});
}

// Over a page: the parent's bounds, centred, never less than 20 points from a popover's top.
TEST_F(LMModalViewControllerTest, OverAPageFillsItAndKeepsClearOfThePopoversTop) {
  struct Case {
    Rect parent;
    bool inPopover;
    Rect panel;
  };
  // The top is (height - 280) / 2. A height of 400 gives 60, and 200 gives -40, which stays as it
  // is on a plain page but is raised to 20 in a popover; 600 gives 160, already clear of the
  // limit.
  const Case cases[] = {
      {{0, 0, 320, 400}, false, {20, 60, 280, 280}},
      {{0, 0, 320, 200}, false, {20, -40, 280, 280}},
      {{0, 0, 320, 200}, true, {20, 20, 280, 280}},
      {{0, 0, 320, 600}, true, {20, 160, 280, 280}},
  };
  for (const Case& c : cases) {
    auto page = host::ui::make<host::ui::View>(c.parent);
    m_window->addSubview(page);
    session().setCurrentDeviceOrientation(3);  // the page's own box counts, not the orientation's
    auto dialog = twoButtonDialog(page.get(), false, c.inPopover);
    EXPECT_FALSE(dialog->isAttachedToMainWindow());
    expectRect(dialog->view()->frame(), c.parent);
    runFor(0.5);
    expectRect(dialog->skinnedView()->frame(), c.panel);
    page->removeFromSuperview();
  }
}

TEST_F(LMModalViewControllerTest, StopsTheScrollingOfThePageBelowUntilAButtonIsPressed) {
  auto page = host::ui::make<host::ui::ScrollView>(Rect{0, 0, 320, 480});
  m_window->addSubview(page);
  auto dialog = twoButtonDialog(page.get(), false);
  EXPECT_FALSE(page->isScrollEnabled());
  runFor(0.5);
  tap(itemInWindow(*dialog, "button1"));
  // Scrolling is back straight after the tap, with no time run, so it does not wait for the
  // closing animation.
  EXPECT_TRUE(page->isScrollEnabled());
}

TEST_F(LMModalViewControllerTest, ADescriptionWithoutDataGivesNoDialog) {
  const size_t shown = m_window->subviews().size();
  EXPECT_FALSE(LMModalViewController::create(client(),
                                             std::make_shared<LMUIDescription>("https://x/a.cuid", 10, 0),
                                             m_window.get(), true, false, false));
  // An unchanged count shows that the failed creation left no half-built view in the window.
  EXPECT_EQ(shown, m_window->subviews().size());
}

// Full screen: the screen's box for the orientation, on phones and tablets.
TEST_F(LMModalViewControllerTest, FullScreenRectanglesFollowTheDeviceAndOrientation) {
  // The second argument asks for full screen. Without it the result is the 280-point panel box,
  // whatever the orientation.
  expectRect(LMModalViewController::rectForDeviceOrientation(1, true, session().isRunningOniPad()),
             {0, 0, 320, 480});
  expectRect(LMModalViewController::rectForDeviceOrientation(4, true, session().isRunningOniPad()),
             {0, 0, 480, 320});
  expectRect(LMModalViewController::rectForDeviceOrientation(3, false, session().isRunningOniPad()),
             {0, 0, 280, 280});
  host::Screen::main().configure(768, 1024, 1);
  // The session is released and started again after the screen has changed, so that
  // isRunningOniPad is answered by a session made for the tablet-sized screen.
  LMPrivateSession::releaseSharedInstance();
  start();
  expectRect(LMModalViewController::rectForDeviceOrientation(2, true, session().isRunningOniPad()),
             {0, 0, 768, 1024});
  expectRect(LMModalViewController::rectForDeviceOrientation(3, true, session().isRunningOniPad()),
             {0, 0, 1024, 768});
  // The main screen is shared by the whole process, so the phone size is put back for the tests
  // that follow.
  host::Screen::main().configure(320, 480, 1);
}

// Only in a popover before system 5: half a second after the turn it fits the popover again.
TEST_F(LMModalViewControllerTest, InAPopoverRefitsHalfASecondAfterATurn) {
  struct Case {
    const char* systemVersion;
    bool inPopover;
    bool refits;
  };
  for (const Case& c : {Case{"4.1", true, true}, Case{"5.0", true, false}, Case{"4.1", false, false}}) {
    SCOPED_TRACE(std::string(c.systemVersion) + (c.inPopover ? " in popover" : ""));
    host::Device::setSystemVersion(c.systemVersion);
    auto page = host::ui::make<host::ui::View>(Rect{0, 0, 320, 400});
    m_window->addSubview(page);
    auto dialog = twoButtonDialog(page.get(), false, c.inPopover);
    runFor(0.5);
    // The page takes a new size while the dialog is held at the old one, so a later change of the
    // dialog's frame can only come from the refit.
    page->setBounds({0, 0, 400, 300});
    dialog->view()->setFrame({0, 0, 320, 400});
    session().willRotateToInterfaceOrientation(3, 0.3);
    session().didRotateFromInterfaceOrientation(1);
    // The checks at 0.4 and 0.6 seconds lie on either side of the half-second delay: nothing may
    // move at the first, and only the refitting case has moved at the second.
    runFor(0.4);
    expectRect(dialog->view()->frame(), {0, 0, 320, 400});
    runFor(0.2);
    expectRect(dialog->view()->frame(), c.refits ? Rect{0, 0, 400, 300} : Rect{0, 0, 320, 400});
    // Turns back to orientation 1, so the next case starts from the same state.
    session().willRotateToInterfaceOrientation(1, 0.3);
    session().didRotateFromInterfaceOrientation(3);
    page->removeFromSuperview();
    dialog = nullptr;
    // The turn back may have started another half-second wait; running 0.6 seconds lets it pass
    // before the next case begins.
    runFor(0.6);
  }
}

}  // namespace
