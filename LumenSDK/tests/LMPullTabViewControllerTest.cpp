#include "LMPullTabViewController.h"
#include "SkinTestSupport.h"

#include <host/Screen.h>
#include <host/ui/Animation.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using host::Point;
using host::Rect;
using Controller = LMPullTabViewController;

const char* const EDGE_NAMES[] = {"bottom", "right", "top", "left"};

// The game's view, counting the touches that reach it.
struct GameTouches : host::TouchHandler {
  int began = 0;
  void touchesBegan(const std::vector<host::Touch>&) override { ++began; }
  void touchesMoved(const std::vector<host::Touch>&) override {}
  void touchesEnded(const std::vector<host::Touch>&) override {}
  void touchesCancelled(const std::vector<host::Touch>&) override {}
};

class LMPullTabViewControllerTest : public skintest::SkinTest, public LMPullTabViewControllerDelegate {
 protected:
  host::ui::Ref<Controller> m_controller;
  int m_deactivations = 0;
  GameTouches m_game;

  void SetUp() override {
    SkinTest::SetUp();
    m_glView.setTouchHandler(&m_game);
  }
  void startSession(int orientation) {
    start();
    session().lockToOrientationList({1, 2, 3, 4});
    session().setCurrentDeviceOrientation(orientation);
  }
  void TearDown() override {
    endAnimations();
    m_controller = nullptr;
    m_glView.setTouchHandler(nullptr);
    SkinTest::TearDown();
  }

  // The session lets the controller go once it has left, as the session does.
  void onPullTabViewControllerDeactivated() override {
    ++m_deactivations;
    EXPECT_FALSE(m_controller->isViewLoaded());
    m_controller->autorelease();
    m_controller = nullptr;
  }

  static LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // The overlay on edge with the theme's strips of skin, as the session makes it.
  Controller& open(int edge, int state, const std::string& skin = "lumen", bool twoStage = true) {
    const std::string prefix = std::string("pulltab/") + EDGE_NAMES[edge] + "/";
    m_controller = host::ui::make<Controller>(
        this, prefix + skin + "_landscape", prefix + skin + "_portrait", m_window.get(), edge, state,
        std::nullopt, LMTheming::sharedInstance().getSkinDescription(prefix + "overlay_position", false));
    m_controller->setTwoStageMode(twoStage);
    return *m_controller;
  }

  // Runs a move of micros to its end and lets its end be heard.
  void animate(int64_t micros) {
    turn();
    advance(micros);
    turn();
    turn();
  }

  LMSkinnedView& shownStrip() const {
    LMSkinnedView* strip = m_controller->_portraitPullTabView()->isHidden()
                               ? m_controller->_landscapePullTabView()
                               : m_controller->_portraitPullTabView();
    return *strip;
  }
  void press(const std::string& tabId) {
    m_controller->skinnedViewButtonPressedWithId(shownStrip(), tabId, "tab", "p.cuid");
  }
  // The middle of the strip's first tab, in window points.
  Point firstTabInWindow() const {
    const host::Dictionary* tab = LMTheming::itemForId("profiletab", &*m_controller->_portraitSkin());
    LMSkinnedView& strip = shownStrip();
    if (strip.isHidden() || &strip == m_controller->_landscapePullTabView())
      tab = LMTheming::itemForId("profiletab", &*m_controller->_landscapeSkin());
    const Rect frame = LMTheming::dimensionsFromItem(*tab);
    return strip.convertPoint({frame.x + frame.width / 2, frame.y + frame.height / 2}, nullptr);
  }
};

// Strip frames from the theme's positions and how far each state pulls them in, per edge and
// orientation: 354 along the screen's long side, 320 along the short one.
TEST_F(LMPullTabViewControllerTest, PullsTheStripInFromEachEdge) {
  struct Case {
    int edge;
    int orientation;
    Rect home;  // the strip's frame when hidden
    Point contracted;
    Point expanded;
  };
  const Case cases[] = {
      {0, 1, {0, 480, 320, 354}, {0, 25}, {0, 354}},     {0, 3, {80, 320, 320, 320}, {0, 25}, {0, 320}},
      {1, 1, {320, 80, 320, 320}, {25, 0}, {320, 0}},    {1, 4, {480, 0, 354, 320}, {25, 0}, {354, 0}},
      {2, 2, {0, -354, 320, 354}, {0, -25}, {0, -354}},  {2, 3, {80, -320, 320, 320}, {0, -25}, {0, -320}},
      {3, 1, {-320, 80, 320, 320}, {-25, 0}, {-320, 0}}, {3, 3, {-354, 0, 354, 320}, {-25, 0}, {-354, 0}},
  };
  startSession(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " orientation " << c.orientation);
    session().setCurrentDeviceOrientation(c.orientation);
    Controller& overlay = open(c.edge, 1);
    EXPECT_EQ(overlay._state(), 1);
    uitest::expectPoint(overlay._offset(), c.contracted);
    LMSkinnedView& strip = shownStrip();
    EXPECT_EQ(&strip, c.orientation >= 3 ? overlay._landscapePullTabView() : overlay._portraitPullTabView());
    uitest::expectRect(strip.frame(),
                       {c.home.x - c.contracted.x, c.home.y - c.contracted.y, c.home.width, c.home.height});
    press("profiletab");
    EXPECT_EQ(overlay._state(), 3);
    uitest::expectPoint(overlay._offset(), c.expanded);
    uitest::expectRect(strip.frame(),
                       {c.home.x - c.expanded.x, c.home.y - c.expanded.y, c.home.width, c.home.height});
    uitest::expectPoint(overlay.offsetForState(0), {0, 0});
    // No page ready: the banner waits at 84.
    const Point banner = overlay.offsetForState(2);
    EXPECT_FLOAT_EQ(std::abs(banner.x) + std::abs(banner.y), 84);
    endAnimations();
    overlay.doDeactivation();
  }
  EXPECT_EQ(m_deactivations, 8);
}

TEST_F(LMPullTabViewControllerTest, BuildsATransparentOverlayOverTheWindow) {
  struct Case {
    int orientation;
    Rect bounds;
  };
  const Case cases[] = {{1, {0, 0, 320, 480}}, {3, {0, 0, 480, 320}}};
  startSession(1);
  for (const Case& c : cases) {
    session().setCurrentDeviceOrientation(c.orientation);
    Controller& overlay = open(0, 1);
    host::ui::View& view = *overlay.view();
    EXPECT_EQ(view.superview(), m_window.get());
    EXPECT_TRUE(dynamic_cast<LMPullTabView*>(&view));
    uitest::expectRect(view.bounds(), c.bounds);
    uitest::expectRect(view.frame(), {0, 0, 320, 480});
    EXPECT_EQ(view.backgroundColor().alpha, 0);
    EXPECT_EQ(overlay._portraitPullTabView()->isHidden(), c.orientation == 3);
    EXPECT_EQ(overlay._landscapePullTabView()->isHidden(), c.orientation == 1);
    EXPECT_EQ(overlay._selectedTabId(), "profiletab");
    // The foreground grip of each strip, from the skins' "_overlay" twins.
    ASSERT_TRUE(overlay._portraitOverlay());
    EXPECT_EQ(overlay._portraitOverlay()->superview(), overlay._portraitPullTabView());
    uitest::expectRect(overlay._portraitOverlay()->frame(), {0, 28, 320, 3});
    ASSERT_TRUE(overlay._landscapeOverlay());
    EXPECT_EQ(overlay._landscapeOverlay()->superview(), overlay._landscapePullTabView());
    overlay.deactivateWithAnimation(false);
  }
}

TEST_F(LMPullTabViewControllerTest, TouchesOutsideTheVisibleStripReachTheGame) {
  startSession(1);
  for (int orientation : {1, 3}) {
    SCOPED_TRACE(orientation);
    session().setCurrentDeviceOrientation(orientation);
    Controller& overlay = open(0, 1);
    m_game.began = 0;
    tap({160, 240});
    tap({5, 5});
    // In portrait, where the hidden landscape strip would lie.
    const Point underHiddenStrip = overlay.view()->convertPoint({200, 300}, nullptr);
    if (orientation == 1) tap(underHiddenStrip);
    const int reached = orientation == 1 ? 3 : 2;
    EXPECT_EQ(m_game.began, reached);
    // The tab of the strip: the overlay takes it and expands.
    tap(firstTabInWindow());
    EXPECT_EQ(m_game.began, reached);
    EXPECT_EQ(overlay._state(), 3);
    endAnimations();
    overlay.deactivateWithAnimation(false);
  }
  // Without a strip (no skins) every touch goes through.
  Controller& bare = open(0, 1, "missing");
  EXPECT_FALSE(bare._portraitPullTabView());
  m_game.began = 0;
  tap({160, 470});
  EXPECT_EQ(m_game.began, 1);
}

TEST_F(LMPullTabViewControllerTest, TabPressesMoveTheStrip) {
  startSession(1);
  Controller& overlay = open(0, 1);
  // Contracted: the selected tab draws its expand image, the others their plain one.
  const host::Dictionary item{{"image", "plain"}, {"expandimage", "expand"}, {"contractimage", "contract"}};
  EXPECT_EQ(overlay.normalImageForTabOrButton(item, "profiletab"), "expand");
  EXPECT_EQ(overlay.normalImageForTabOrButton(item, "newstab"), "plain");
  EXPECT_EQ(overlay.depressedImageForTabOrButton(item, "profiletab"), std::nullopt);

  press("profiletab");
  EXPECT_EQ(overlay._state(), 3);
  EXPECT_EQ(overlay.normalImageForTabOrButton(item, "profiletab"), "contract");
  animate(500000);
  // Another tab of the open strip changes the page only.
  press("newstab");
  EXPECT_EQ(overlay._state(), 3);
  EXPECT_EQ(overlay._selectedTabId(), "newstab");
  // The selected tab contracts it in 0.5 s; no tab is selected once it is in.
  press("newstab");
  EXPECT_EQ(overlay._state(), 1);
  animate(400000);
  EXPECT_EQ(overlay._selectedTabId(), "newstab");
  animate(100000);
  EXPECT_EQ(overlay._selectedTabId(), std::nullopt);
  // The next press expands and selects again.
  press("newstab");
  EXPECT_EQ(overlay._state(), 3);
  EXPECT_EQ(overlay._selectedTabId(), "newstab");
}

TEST_F(LMPullTabViewControllerTest, MovesTakeTheirDurations) {
  startSession(1);
  Controller& overlay = open(0, 1);
  LMSkinnedView& strip = *overlay._portraitPullTabView();
  // Hidden to contracted took 0.1 s.
  turn();
  EXPECT_NE(strip.presentation().transform, strip.transform());
  animate(100000);
  EXPECT_EQ(strip.presentation().transform, strip.transform());
  press("profiletab");
  animate(400000);
  EXPECT_NE(strip.presentation().transform, strip.transform());
  animate(100000);
  EXPECT_EQ(strip.presentation().transform, strip.transform());
}

TEST_F(LMPullTabViewControllerTest, SingleStageOverlayOpensTheBanner) {
  startSession(1);
  Controller& overlay = open(0, 1, "news", false);
  press("news");
  EXPECT_EQ(overlay._state(), 2);
  uitest::expectPoint(overlay._offset(), {0, 84});
  EXPECT_FALSE(overlay.isBannerStepPending());
  animate(100000);
  EXPECT_TRUE(overlay.isBannerStepPending());
  // Without a page ready the banner keeps stepping, every 5 seconds, without moving the strip.
  advance(5000000);
  EXPECT_TRUE(overlay.isBannerStepPending());
  uitest::expectPoint(overlay._offset(), {0, 84});
  EXPECT_EQ(overlay._currentBannerRow(), 0);
  // Pressing again ends the banner and contracts the strip.
  press("news");
  EXPECT_EQ(overlay._state(), 1);
  EXPECT_FALSE(overlay.isBannerStepPending());
  advance(5000000);
  EXPECT_FALSE(overlay.isBannerStepPending());
}

TEST_F(LMPullTabViewControllerTest, ResetAndDeactivation) {
  startSession(1);
  // An overlay that opens on its page waits hidden for it; a reset brings the tabs in.
  Controller& overlay = open(0, 3);
  EXPECT_EQ(overlay._state(), 0);
  overlay.resetLumenPullTabState();
  EXPECT_EQ(overlay._state(), 1);
  animate(150000);
  EXPECT_EQ(overlay._selectedTabId(), std::nullopt);

  overlay.deactivateWithAnimation(true);
  EXPECT_EQ(overlay._state(), 0);
  EXPECT_TRUE(overlay.view()->superview());
  animate(100000);
  EXPECT_EQ(m_deactivations, 0);
  animate(50000);
  EXPECT_EQ(m_deactivations, 1);
  EXPECT_FALSE(m_controller);
  EXPECT_EQ(m_window->subviews().size(), 1u);  // the game's view only
  turn();
}

TEST_F(LMPullTabViewControllerTest, AMoveEndingAfterTheOverlayWentIsIgnored) {
  startSession(1);
  open(0, 1);
  m_controller = nullptr;
  animate(100000);
  SUCCEED();
}

TEST_F(LMPullTabViewControllerTest, RotationPutsTheStripAtItsStateForTheNewOrientation) {
  startSession(1);
  Controller& overlay = open(0, 1);
  press("profiletab");
  animate(500000);
  host::NotificationCenter::defaultCenter().post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION,
                                                 overlay._portraitPullTabView());
  uitest::expectPoint(overlay._offset(), {0, 354 + 130});

  session().willRotateToInterfaceOrientation(3, 0);
  EXPECT_TRUE(overlay.view()->isHidden());
  uitest::expectPoint(overlay._keyboardViewOffset(), {0, 0});
  session().didRotateFromInterfaceOrientation(3);
  EXPECT_FALSE(overlay.view()->isHidden());
  uitest::expectRect(overlay.view()->bounds(), {0, 0, 480, 320});
  uitest::expectRect(overlay.view()->frame(), {0, 0, 320, 480});
  EXPECT_TRUE(overlay._portraitPullTabView()->isHidden());
  EXPECT_FALSE(overlay._landscapePullTabView()->isHidden());
  uitest::expectPoint(overlay._offset(), {0, 320});
  uitest::expectRect(overlay._landscapePullTabView()->frame(), {80, 0, 320, 320});
  // Back to portrait: 354 again, not animated.
  session().willRotateToInterfaceOrientation(1, 0);
  session().didRotateFromInterfaceOrientation(1);
  uitest::expectPoint(overlay._offset(), {0, 354});
  uitest::expectRect(overlay._portraitPullTabView()->frame(), {0, 126, 320, 354});
  EXPECT_EQ(overlay._portraitPullTabView()->presentation().transform,
            overlay._portraitPullTabView()->transform());
  EXPECT_TRUE(overlay.shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation(2)));
  session().lockToOrientationList({3});
  EXPECT_FALSE(overlay.shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation(2)));
  session().lockToOrientationList({});
  EXPECT_TRUE(overlay.shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation(2)));
}

TEST_F(LMPullTabViewControllerTest, KeyboardShiftsTheExpandedStrip) {
  startSession(1);
  Controller& overlay = open(0, 1);
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  // Only while expanded.
  center.post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, overlay._portraitPullTabView());
  uitest::expectPoint(overlay._offset(), {0, 25});
  press("profiletab");
  animate(500000);
  center.post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, overlay._portraitPullTabView());
  EXPECT_EQ(overlay._currentEditingItem(), overlay._portraitPullTabView());
  uitest::expectPoint(overlay._keyboardViewOffset(), {0, 130});
  uitest::expectRect(overlay._portraitPullTabView()->frame(), {0, 480 - 354 - 130, 320, 354});
  EXPECT_FLOAT_EQ(overlay._keyboardSquishAmount(), 0);  // no page
  center.post(LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, overlay._portraitPullTabView());
  EXPECT_EQ(overlay._currentEditingItem(), nullptr);
  uitest::expectPoint(overlay._offset(), {0, 354});
  uitest::expectRect(overlay._portraitPullTabView()->frame(), {0, 126, 320, 354});

  // Contracting with the keyboard up takes the strip back with the keyboard's part.
  center.post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, overlay._portraitPullTabView());
  press("profiletab");
  uitest::expectPoint(overlay._keyboardViewOffset(), {0, 0});
  uitest::expectPoint(overlay._offset(), {0, 25});
  uitest::expectRect(overlay._portraitPullTabView()->frame(), {0, 455, 320, 354});
}

TEST_F(LMPullTabViewControllerTest, KeyboardShiftDependsOnDeviceAndEdge) {
  host::Screen::main().configure(768, 1024, 1);
  struct Case {
    int edge;
    int orientation;
    float shift;
  };
  const Case cases[] = {{0, 1, 262}, {0, 3, 350}, {1, 1, 0}, {3, 4, 125}, {2, 1, 0}, {2, 3, 0}};
  startSession(1);
  ASSERT_TRUE(session().isRunningOniPad());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " orientation " << c.orientation);
    session().setCurrentDeviceOrientation(c.orientation);
    Controller& overlay = open(c.edge, 1);
    uitest::expectRect(overlay.view()->bounds(),
                       c.orientation == 1 ? Rect{0, 0, 768, 1024} : Rect{0, 0, 1024, 768});
    press("profiletab");
    host::NotificationCenter::defaultCenter().post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION,
                                                   &shownStrip());
    uitest::expectPoint(overlay._keyboardViewOffset(), {0, c.shift});
    endAnimations();
    overlay.deactivateWithAnimation(false);
  }
}

TEST_F(LMPullTabViewControllerTest, PageTransformsPerEdgeAndOrientation) {
  struct Case {
    int edge;
    int orientation;
    float scaleX, scaleY, inX, inY, outX, outY;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 0, 34, 0, 354}, {0, 3, 1, 0.9f, 0, 16.000004f, 0, 320},
      {1, 4, 1, 1, 34, 0, 354, 0}, {1, 2, 0.92f, 1, 15.599995f, 0, 320, 0},
      {2, 2, 1, 1, 0, 0, 0, -354}, {2, 4, 1, 0.9f, 0, -16.000004f, 0, -320},
      {3, 3, 1, 1, 0, 0, -354, 0}, {3, 1, 0.92f, 1, -20.599995f, 0, -320, 0},
      {7, 1, 1, 1, 0, 0, 0, 0},
  };
  startSession(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " orientation " << c.orientation);
    session().setCurrentDeviceOrientation(c.orientation);
    Controller& overlay = open(c.edge < 4 ? c.edge : 0, 1);
    overlay.setFromEdge(c.edge);
    for (const bool inPlace : {true, false}) {
      const host::AffineTransform t = overlay.transformForAnimation(inPlace);
      EXPECT_FLOAT_EQ(t.a, c.scaleX);
      EXPECT_FLOAT_EQ(t.d, c.scaleY);
      EXPECT_FLOAT_EQ(t.tx, inPlace ? c.inX : c.outX);
      EXPECT_FLOAT_EQ(t.ty, inPlace ? c.inY : c.outY);
    }
    uitest::expectRect(overlay.primaryViewRectForOrientation(c.orientation), {0, 0, 320, 320});
    overlay.deactivateWithAnimation(false);
  }
}

TEST_F(LMPullTabViewControllerTest, ThemeDataProblemsLeaveTheOverlayHidden) {
  startSession(1);
  struct Case {
    std::string portrait;
    std::string landscape;
    const char* message;
  };
  const Case cases[] = {
      {"pulltab/bottom/missing_portrait", "pulltab/bottom/news_landscape",
       "Unable to find Lumen tab overlay portrait skin in theme"},
      {"pulltab/bottom/news_portrait", "pulltab/bottom/missing_landscape",
       "Unable to find Lumen tab overlay landscape skin in theme"},
      // A skin without tabs.
      {"pulltab/bottom/overlay_position", "pulltab/bottom/overlay_position",
       "Failed to find Lumen tab overlay data in theme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    m_log.clear();
    m_controller = host::ui::make<Controller>(this, c.landscape, c.portrait, m_window.get(), 0, 1,
                                              std::nullopt, std::nullopt);
    EXPECT_TRUE(logHas(c.message));
    EXPECT_EQ(m_controller->view()->superview(), m_window.get());
    EXPECT_FALSE(m_controller->_portraitPullTabView() && m_controller->_landscapePullTabView() &&
                 m_controller->_selectedTabId());
    m_controller->deactivateWithAnimation(false);
  }
  // Without frame data the strips are empty rectangles at the origin.
  m_controller =
      host::ui::make<Controller>(this, "pulltab/bottom/news_landscape", "pulltab/bottom/news_portrait",
                                 m_window.get(), 0, 1, std::nullopt, std::nullopt);
  uitest::expectRect(m_controller->rectForOrientation(1), {0, 0, 0, 0});
  EXPECT_EQ(m_controller->findFirstTabUrlAndId(), (host::Dictionary{{"href", "inbox.cuid"}, {"id", "news"}}));
}

TEST_F(LMPullTabViewControllerTest, TheFirstTabIsThePortraitSkinsEvenInLandscape) {
  startSession(3);
  Controller& overlay = open(1, 1);
  EXPECT_EQ(overlay._selectedTabId(), "profiletab");
  const std::optional<host::Dictionary> first = overlay.findFirstTabUrlAndId();
  ASSERT_TRUE(first);
  EXPECT_EQ(host::Value::lookup(*first, "href").stringValue(), "profile.cuid");
  EXPECT_EQ(overlay.skinItemForId("foreground", false, std::string("_overlay")).has_value(), true);
  EXPECT_EQ(overlay.skinItemForId("nothing", true, std::nullopt), std::nullopt);
}

// The overlay on two edges, drawn from the client's own theme, saved under the build folder's
// "LumenSDK/test-work/pull-tab" for people to look at.
TEST_F(LMPullTabViewControllerTest, SavesPicturesOfTheOverlay) {
  struct Shot {
    const char* name;
    int edge;
    int orientation;
    bool expand;
  };
  const Shot shots[] = {{"bottom_contracted_portrait", 0, 1, false},
                        {"right_expanded_landscape", 1, 3, true}};
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/pull-tab";
  std::filesystem::create_directories(folder);
  startSession(1);
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    session().setCurrentDeviceOrientation(shot.orientation);
    Controller& overlay = open(shot.edge, 1);
    if (shot.expand) press("profiletab");
    endAnimations();
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folder + "/" + shot.name + ".png";
    ASSERT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    // The tab is drawn where the touches find it; the middle of the screen stays the game's.
    const Point tab = firstTabInWindow();
    EXPECT_EQ(picture.pixel(int(tab.x), int(tab.y)) >> 24, 0xffu);
    const Point uncovered = overlay.view()->convertPoint({60, 160}, nullptr);
    EXPECT_EQ(picture.pixel(int(uncovered.x), int(uncovered.y)) >> 24, 0u);
    overlay.deactivateWithAnimation(false);
  }
}

}  // namespace
