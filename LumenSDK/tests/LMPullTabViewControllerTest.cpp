#include "LMImagePickerUnderlay.h"
#include "LMPullTabViewController.h"
#include "LMSMSViewController.h"
#include "LMSessionFacebook.h"
#include "LMSessionTwitter.h"
#include "LumenTestService.h"
#include "SkinTestSupport.h"

#include <host/Json.h>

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
        client(), this, prefix + skin + "_landscape", prefix + skin + "_portrait", m_window.get(), edge,
        state, std::nullopt, client().theming().getSkinDescription(prefix + "overlay_position", false));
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
  // A tab press, with the page it opens (on a later turn) pushed.
  void press(const std::string& tabId, const std::string& href = "p.cuid") {
    m_controller->skinnedViewButtonPressedWithId(shownStrip(), tabId, "tab", href);
    waitForTabPage();
  }
  // --- Pages ---
  static std::string url(const std::string& path) { return session().serviceBaseUrl() + path; }
  // The overlay's page for path.
  static std::string tabUrl(const std::string& path) { return url(path) + "?inTabbedView=1"; }
  // A page of rows the fetch manager holds.
  std::shared_ptr<LMUIDescription> cache(const std::string& pageUrl, int rows = 3) {
    std::string items;
    for (int row = 1; row <= rows; ++row)
      items +=
          std::string(row > 1 ? "," : "") + R"({"type": "row", "text": "Row )" + std::to_string(row) + "\"}";
    const std::string json = R"({"uitype": "plaintable", "groups": [{"items": [)" + items + "]}]}";
    return cache(pageUrl, *host::parseJson(json)->dictionary());
  }
  std::shared_ptr<LMUIDescription> cache(const std::string& pageUrl, host::Dictionary data) {
    auto page = std::make_shared<LMUIDescription>(pageUrl, 10, 0);
    page->set_mainDataDictionary(std::move(data));
    m_fetchManager.cache[pageUrl] = page;
    return page;
  }
  static LMUIDescriptionPtr page(const std::string& pageUrl) {
    return std::make_shared<LMUIDescription>(pageUrl, 10, 0);
  }
  // Turns the main loop until the tab's page, handed over by another thread, is pushed.
  void waitForTabPage() {
    ASSERT_TRUE(turnUntil([this] { return !m_controller->_backgroundThreadRunning(); }));
  }
  // The expanded overlay of the "lumen" strip on edge with its first tab's page shown.
  Controller& openOnPage(int edge = 0) {
    cache(tabUrl("profile.cuid"), 30);
    Controller& overlay = open(edge, 1);
    press("profiletab", "profile.cuid");
    animate(500000);
    return overlay;
  }
  std::string shownUrl() const {
    const LMUIDescriptionPtr shown = m_controller->currentDisplayedUiDescription();
    return shown ? shown->_url() : "none";
  }
  std::vector<std::string> queuedUrls(int priority) const {
    std::vector<std::string> urls;
    for (const auto& queued : m_fetchManager.queued) {
      if (queued.priority == priority) urls.push_back(queued.data->_url());
    }
    return urls;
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

// The overlay leaves mid-move and the next one comes up before that move ends: the move's end, a
// deactivation, is not the new overlay's.
TEST_F(LMPullTabViewControllerTest, AMoveOfAGoneOverlayIsNotHeardByTheNextOne) {
  startSession(1);
  open(0, 1).deactivateWithAnimation(true);
  m_controller = nullptr;
  Controller& next = open(0, 1);
  animate(150000);
  EXPECT_EQ(m_deactivations, 0);
  ASSERT_EQ(m_controller.get(), &next);
  EXPECT_EQ(next._state(), 1);
  EXPECT_TRUE(next.isViewLoaded());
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
    m_controller = host::ui::make<Controller>(client(), this, c.landscape, c.portrait, m_window.get(), 0, 1,
                                              std::nullopt, std::nullopt);
    EXPECT_TRUE(logHas(c.message));
    EXPECT_EQ(m_controller->view()->superview(), m_window.get());
    EXPECT_FALSE(m_controller->_portraitPullTabView() && m_controller->_landscapePullTabView() &&
                 m_controller->_selectedTabId());
    m_controller->deactivateWithAnimation(false);
  }
  // Without frame data the strips are empty rectangles at the origin.
  m_controller = host::ui::make<Controller>(client(), this, "pulltab/bottom/news_landscape",
                                            "pulltab/bottom/news_portrait", m_window.get(), 0, 1,
                                            std::nullopt, std::nullopt);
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
    bool page;
  };
  const Shot shots[] = {{"bottom_contracted_portrait", 0, 1, false, false},
                        {"right_expanded_landscape", 1, 3, true, false},
                        {"bottom_page_portrait", 0, 1, true, true}};
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/pull-tab";
  std::filesystem::create_directories(folder);
  startSession(1);
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    session().setCurrentDeviceOrientation(shot.orientation);
    Controller& overlay = shot.page ? openOnPage(shot.edge) : open(shot.edge, 1);
    if (shot.expand && !shot.page) press("profiletab");
    endAnimations();
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folder + "/" + shot.name + ".png";
    ASSERT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    // The tab is drawn where the touches find it; the middle of the screen stays the game's.
    const Point tab = firstTabInWindow();
    EXPECT_EQ(picture.pixel(int(tab.x), int(tab.y)) >> 24, 0xffu);
    const Point uncovered = overlay.view()->convertPoint({60, 160}, nullptr);
    EXPECT_EQ(picture.pixel(int(uncovered.x), int(uncovered.y)) >> 24, shot.page ? 0xffu : 0u);
    if (shot.page) {
      // The page's first row, drawn inside the strip.
      LMGenericTableViewController& page = *overlay._primaryViewController();
      const host::Rect row = page.tableView()->rectForRow({0, 0});
      const Point inRow = page.tableView()->convertPoint({row.x + 10, row.y + row.height / 2}, nullptr);
      EXPECT_EQ(picture.pixel(int(inRow.x), int(inRow.y)) >> 24, 0xffu);
    }
    overlay.deactivateWithAnimation(false);
  }
}

// --- Page navigation ------------------------------------------------------------------------------

// A tab press opens its page in the strip at once; a link slides the next page in over it; the
// strip's back button goes back to the first page at its scroll offset.
TEST_F(LMPullTabViewControllerTest, PagesOpenAndStackInsideTheStrip) {
  startSession(1);
  cache(tabUrl("second.cuid"));
  Controller& overlay = openOnPage();
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  LMGenericTableViewController* first = overlay._primaryViewController();
  EXPECT_EQ(first->view()->superview(), overlay._portraitPullTabView());
  EXPECT_EQ(first->view()->transform(), overlay.transformForAnimation(true));
  uitest::expectRect(first->view()->bounds(), {0, 0, 320, 320});
  // The grip stays in front of the page.
  EXPECT_EQ(overlay._portraitPullTabView()->subviews().back().get(), overlay._portraitOverlay());
  // The overlay's navigation description is fetched with it.
  EXPECT_EQ(overlay._currentUIDescription()->_url(), tabUrl("globalnav.cuid"));
  EXPECT_EQ(queuedUrls(1), std::vector<std::string>{tabUrl("globalnav.cuid")});

  first->tableView()->setContentOffset({0, 100});
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 1);
  ASSERT_TRUE(overlay._incomingViewController());
  host::ui::View& incoming = *overlay._incomingViewController()->view();
  EXPECT_EQ(incoming.transform(), overlay.transformForAnimation(true));
  EXPECT_EQ(incoming.presentation().transform, overlay.transformForAnimation(false));
  animate(300000);
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  animate(100000);
  EXPECT_FALSE(overlay._incomingViewController());
  EXPECT_EQ(shownUrl(), tabUrl("second.cuid"));
  EXPECT_EQ(overlay.urlHistoryCount(), 2u);
  EXPECT_FALSE(overlay.isBackButtonDisabled());

  overlay.skinnedViewButtonPressedWithId(shownStrip(), "backbutton", "button", std::nullopt);
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  uitest::expectPoint(overlay._primaryViewController()->tableView()->contentOffset(), {0, 100});
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  // It stays in the row, where it does nothing with one page.
  EXPECT_FALSE(overlay.isBackButtonDisabled());
  EXPECT_NE(overlay._landscapePullTabView()->disabledItem(), "backbutton");
  LMGenericTableViewController* shown = overlay._primaryViewController();
  overlay.skinnedViewButtonPressedWithId(shownStrip(), "backbutton", "button", std::nullopt);
  EXPECT_EQ(overlay._primaryViewController(), shown);

  // Back from a page's back bar: the page slides out over the one before, which lies below it.
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 0);
  const host::ui::Ref<host::ui::View> leaving(overlay._primaryViewController()->view());
  overlay.genericTableViewControllerGotBackNav();
  ASSERT_TRUE(overlay._incomingViewController());
  const auto& strip = overlay._portraitPullTabView()->subviews();
  EXPECT_LT(std::find(strip.begin(), strip.end(), overlay._incomingViewController()->view()),
            std::find(strip.begin(), strip.end(), leaving.get()));
  EXPECT_EQ(leaving->transform(), overlay.transformForAnimation(false));
  animate(400000);
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  EXPECT_FALSE(leaving->superview());

  // A dialog goes over the page shown.
  overlay.displayDialogWithUiDescription(
      LMTheming::uiDescriptionForTwoButtonDialog("Start over", "Sure?", "Yes", "No"), nullptr);
  EXPECT_TRUE(overlay._primaryViewController()->_modalViewController());
}

// A push while a page still slides in replaces that page at once; the strip's own move runs on, and
// only the new slide's end shows the new page.
TEST_F(LMPullTabViewControllerTest, APushDuringASlideReplacesTheSlidingPage) {
  startSession(1);
  Controller& overlay = openOnPage();
  LMSkinnedView& strip = *overlay._portraitPullTabView();
  overlay.resetLumenPullTabState();
  overlay.pushView(page(tabUrl("a.cuid")), std::nullopt, 1);
  turn();
  EXPECT_NE(strip.presentation().transform, strip.transform());
  const host::ui::Ref<LMGenericTableViewController> sliding(overlay._incomingViewController());
  animate(200000);
  overlay.pushView(page(tabUrl("b.cuid")), std::nullopt, 1);
  EXPECT_FALSE(sliding->view()->superview());
  animate(250000);  // the first slide's time is over
  ASSERT_TRUE(overlay._incomingViewController());
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  animate(200000);
  EXPECT_FALSE(overlay._incomingViewController());
  EXPECT_EQ(shownUrl(), tabUrl("b.cuid"));
}

// Pressing another tab of the open strip shows its page, without a slide, as the only page.
TEST_F(LMPullTabViewControllerTest, AnotherTabReplacesThePages) {
  startSession(1);
  Controller& overlay = openOnPage();
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 0);
  (*overlay.addFormModelForUrlString(tabUrl("second.cuid")))["name"] = "Ann";
  overlay.skinnedViewButtonPressedWithId(shownStrip(), "newstab", "tab", std::string("inbox.cuid"));
  EXPECT_TRUE(overlay._backgroundThreadRunning());
  EXPECT_EQ(shownUrl(), tabUrl("second.cuid"));  // the page comes on a later turn
  waitForTabPage();
  EXPECT_FALSE(overlay._incomingViewController());
  EXPECT_EQ(shownUrl(), tabUrl("inbox.cuid"));
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  EXPECT_EQ(overlay._formModelHeap().count(tabUrl("second.cuid")), 0u);
  EXPECT_EQ(overlay._currentUIDescription()->_url(), tabUrl("globalnav.cuid"));
}

TEST_F(LMPullTabViewControllerTest, LeaderboardOverlayShowsItsLeaderboardsGlobalPage) {
  startSession(1);
  Controller& overlay = open(0, 1, "leaderboard");
  overlay.setLeaderboardId(std::string("board-7"));
  press("leaderboards", "leaderboard.cuid");
  const std::string global = url("leaderboard_global.cuid?gameConfigID=board-7&inTabbedView=1");
  EXPECT_EQ(shownUrl(), global);
  EXPECT_EQ(overlay.currentDisplayedUiDescription()->_uiViewType(), LMAbstractServerData::OVERLAY_PAGE);
  EXPECT_EQ(overlay._viewUrlStack().back()._url(), global);
  // Other pages are not touched.
  overlay.pushView(page(tabUrl("inbox.cuid")), std::nullopt, 0);
  EXPECT_EQ(shownUrl(), tabUrl("inbox.cuid"));
}

// A link to one service page asks for it as the overlay's page; a contracted strip opens first.
TEST_F(LMPullTabViewControllerTest, SelectedLinksExpandTheStripAndAskForTheOverlaysPage) {
  startSession(1);
  Controller& overlay = open(0, 1);
  animate(100000);
  struct Case {
    const char* link;
    const char* followed;
  };
  const Case cases[] = {
      {"https://lumen.test/lumen/a.cuid", "https://lumen.test/lumen/a.cuid?inTabbedView"},
      {"https://lumen.test/lumen/a.cuid?x=1", "https://lumen.test/lumen/a.cuid?x=1&inTabbedView"},
      {"https://lumen.test/lumen/a.cuid?x=1?y=2", "https://lumen.test/lumen/a.cuid?x=1?y=2?inTabbedView"},
      {"https://lumen.test/lumen/go?to=https://else.test/",
       "https://lumen.test/lumen/go?to=https://else.test/"},
      {"b.cuid", "b.cuid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const int stateBefore = overlay._state();
    host::NotificationCenter::defaultCenter().post(LMTableLink::NOTIFICATION, nullptr,
                                                   {{LMTableLink::URL, std::string(c.link)}});
    EXPECT_EQ(overlay._state(), 3);
    if (stateBefore == 1) uitest::expectPoint(overlay._offset(), {0, 354});
    ASSERT_TRUE(overlay._incomingViewController());
    EXPECT_EQ(overlay._incomingViewController()->_currentUIDescription()->_url(), c.followed);
    animate(400000);
  }
}

// The navigation description: fresh data feeds the tabs' badges; a failed or missing one opens the
// strip; a notice without a URL is about it.
TEST_F(LMPullTabViewControllerTest, NavigationDescriptionFetchesRefreshTheTabs) {
  startSession(1);
  Controller& overlay = openOnPage();
  const std::string navigation = tabUrl("globalnav.cuid");
  cache(navigation, host::Dictionary{{"uidata", host::Dictionary{{"profiletab", 3}}}});
  m_fetchManager.notify(navigation, 2);
  EXPECT_TRUE(overlay._portraitPullTabView()->uiElement().empty());
  m_fetchManager.notify(navigation, 1);
  EXPECT_TRUE(overlay._currentUIDescription()->dataAvailable());
  EXPECT_EQ(overlay._portraitPullTabView()->uiElement(), (host::Dictionary{{"profiletab", 3}}));
  EXPECT_EQ(overlay._landscapePullTabView()->uiElement(), (host::Dictionary{{"profiletab", 3}}));
  overlay.loadUiDescription();
  EXPECT_EQ(queuedUrls(400), std::vector<std::string>{navigation});

  for (const int status : {0, 3}) {
    SCOPED_TRACE(status);
    overlay.resetLumenPullTabState();
    animate(150000);
    m_fetchManager.notify(navigation, status);
    EXPECT_EQ(overlay._state(), 3);
    animate(400000);
  }
  overlay.resetLumenPullTabState();
  animate(150000);
  host::NotificationCenter::defaultCenter().post("any", &m_fetchManager, {{"status", 3}});
  EXPECT_EQ(overlay._state(), 3);
  // Another page's notice leaves the strip alone.
  overlay.resetLumenPullTabState();
  m_fetchManager.notify(tabUrl("profile.cuid"), 3);
  EXPECT_EQ(overlay._state(), 1);
}

// The page transition's end drops the old page only: a navigation description arriving after it
// still refreshes the tabs.
TEST_F(LMPullTabViewControllerTest, TheNavigationDescriptionOutlivesAPageTransition) {
  startSession(1);
  Controller& overlay = openOnPage();
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 1);
  animate(400000);
  ASSERT_FALSE(overlay._incomingViewController());
  const std::string navigation = tabUrl("globalnav.cuid");
  cache(navigation, host::Dictionary{{"uidata", host::Dictionary{{"newstab", "2"}}}});
  m_fetchManager.notify(navigation, 1);
  EXPECT_EQ(overlay._portraitPullTabView()->uiElement(), (host::Dictionary{{"newstab", "2"}}));
}

// The remembered URLs in the overlay's order: earn-VC page, create-SMS page, start challenge.
TEST_F(LMPullTabViewControllerTest, RememberedUrlsAreTakenInTheOverlaysOrder) {
  startSession(1);
  Controller& overlay = openOnPage();
  const std::string earn = url("earn.cuid");
  const std::string target =
      "https://127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()) + "/go";
  cache(earn, host::Dictionary{{"lumen-affiliate", target}});
  overlay.set_earnVCRedirectUrl(earn);
  overlay.set_startChallengeUrl(earn);
  m_fetchManager.notify(earn, 1);
  EXPECT_TRUE(overlay._redirectViewController());
  EXPECT_FALSE(overlay._earnVCRedirectUrl());
  EXPECT_EQ(overlay._startChallengeUrl(), earn);
  overlay.affiliateRedirectComplete();
  EXPECT_FALSE(overlay._redirectViewController());

  const std::string sms = url("sms.cuid");
  cache(sms,
        *host::parseJson(R"({"createsms": {"recipients": ["5550100"], "sms-text": "Play"}})")->dictionary());
  overlay.set_createSmsUrl(sms);
  overlay.set_startChallengeUrl(sms);
  m_fetchManager.notify(sms, 1);
  ASSERT_TRUE(overlay._smsViewController());
  EXPECT_EQ(overlay._smsViewController()->recipients(), std::vector<std::string>{"5550100"});
  EXPECT_FALSE(overlay._createSmsUrl());
  EXPECT_EQ(overlay._startChallengeUrl(), sms);
  // The challenge's page without data confirms the start.
  const std::string challenge = url("challenge_start?challengeID=7");
  m_fetchManager.cache[challenge] = page(challenge);
  overlay.set_startChallengeUrl(challenge);
  m_fetchManager.notify(challenge, 3);
  EXPECT_FALSE(overlay._startChallengeUrl());
  turn();
}

TEST_F(LMPullTabViewControllerTest, FailedPagesGoBackOrContractTheStrip) {
  startSession(1);
  Controller& overlay = openOnPage();
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 0);
  overlay.genericTableViewControllerFailedToLoadPage(*overlay._primaryViewController());
  ASSERT_TRUE(overlay._incomingViewController());  // back, sliding
  animate(400000);
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  EXPECT_EQ(overlay._state(), 3);
  // The first page: the strip contracts in 0.1 s.
  overlay.genericTableViewControllerFailedToLoadPage(*overlay._primaryViewController());
  EXPECT_EQ(overlay._state(), 1);
  uitest::expectPoint(overlay._offset(), {0, 25});
}

// On a tablet a failed page goes back without a slide, and the first page stays.
TEST_F(LMPullTabViewControllerTest, FailedPagesOnATabletGoBackAtOnce) {
  host::Screen::main().configure(768, 1024, 1);
  startSession(1);
  ASSERT_TRUE(session().isRunningOniPad());
  Controller& overlay = openOnPage();
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 0);
  overlay.genericTableViewControllerFailedToLoadPage(*overlay._primaryViewController());
  EXPECT_FALSE(overlay._incomingViewController());
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  overlay.genericTableViewControllerFailedToLoadPage(*overlay._primaryViewController());
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  EXPECT_EQ(overlay._state(), 3);
}

// A change of player, the basic navigation and the activation links start again on the first tab.
TEST_F(LMPullTabViewControllerTest, NavigationSwitchesStartAgainOnTheFirstTab) {
  startSession(1);
  Controller& overlay = openOnPage();
  overlay.pushView(page(tabUrl("second.cuid")), std::nullopt, 0);
  press("newstab", "inbox.cuid");
  cache(url("profile.cuid"));
  overlay.userSignedInChange();
  EXPECT_EQ(m_fetchManager.cache.count(url("profile.cuid")), 0u);
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  EXPECT_EQ(overlay._portraitPullTabView()->depressedButton(), "profiletab");

  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(false);
  overlay.activateBasicNavUiWithTab(true);
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isFirstUiActivationToday());
  EXPECT_EQ(shownUrl(), tabUrl("logout"));
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);

  overlay.activateGlobalNavUiAsGuestWithTabId(true, "newstab");
  EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
  overlay.activateGlobalNavUiAsGuestWithTabIdAndUrlString(false, "newstab", url("news.cuid?day=2"));
  EXPECT_EQ(shownUrl(), url("news.cuid?day=2&inTabbedView=1"));
  EXPECT_EQ(overlay._portraitPullTabView()->depressedButton(), "newstab");
  EXPECT_EQ(overlay.urlHistoryCount(), 2u);
  endAnimations();
  overlay.deactivateWithAnimation(false);

  // Without a tab in the strip nothing happens.
  Controller& bare = open(0, 1, "missing");
  bare.userSignedInChange();
  bare.activateBasicNavUiWithTab(true);
  EXPECT_EQ(bare.urlHistoryCount(), 0u);
}

// Log-ins make the overlay the session's delegate; Twitter's refreshes ask for the overlay's kind
// of page, Facebook's for the full screens' kind.
TEST_F(LMPullTabViewControllerTest, SocialRefreshesShowThePageInPlace) {
  struct Channel {
    const char* page;
    int32_t viewType;
    std::function<void(Controller&)> logIn;
    // Whether the session's delegate of the channel is c (none: null).
    std::function<bool(Controller*)> isDelegate;
    std::function<void(Controller&, const std::string&)> refreshWithUrl;
    std::function<void(Controller&, const std::string&)> userLogin;
  };
  const Channel channels[] = {
      {"twitter_settings.cuid", LMAbstractServerData::OVERLAY_PAGE,
       [](Controller& c) { c.initiateTwitterLogout(""); },
       [this](Controller* c) { return client().sessionTwitter().twitterDelegate() == c; },
       [](Controller& c, const std::string& u) { c.twitterSessionRequiredPageRefreshWithUrl(u); },
       [](Controller& c, const std::string& u) { c.twitterUserLogin(u); }},
      {"facebook_settings.cuid", LMAbstractServerData::MAIN_SCREENS_PAGE,
       [](Controller& c) { c.initiateFacebookLogout(); },
       [this](Controller* c) { return client().sessionFacebook().facebookDelegate() == c; },
       [](Controller& c, const std::string& u) { c.facebookSessionRequiredPageRefreshWithUrl(u); },
       [](Controller& c, const std::string& u) { c.facebookUserLogin(u); }},
  };
  startSession(1);
  for (const Channel& channel : channels) {
    SCOPED_TRACE(channel.page);
    Controller& overlay = openOnPage();
    channel.logIn(overlay);
    EXPECT_TRUE(channel.isDelegate(&overlay));
    cache(url(channel.page));
    channel.refreshWithUrl(overlay, url(channel.page));
    EXPECT_EQ(m_fetchManager.cache.count(url(channel.page)), 0u);
    EXPECT_EQ(shownUrl(), url(channel.page));
    EXPECT_EQ(overlay.currentDisplayedUiDescription()->_uiViewType(), channel.viewType);
    EXPECT_EQ(overlay.urlHistoryCount(), 1u);

    const std::string identity = url(std::string(channel.page) + "?token=t");
    channel.userLogin(overlay, identity);
    EXPECT_EQ(queuedUrls(10).back(), identity);
    EXPECT_EQ(shownUrl(), identity);
    EXPECT_EQ(overlay.currentDisplayedUiDescription()->_uiViewType(), channel.viewType);
    endAnimations();
    m_controller = nullptr;
    turn();
    EXPECT_TRUE(channel.isDelegate(nullptr));
  }
}

// The composer's result is posted to the page shown and its answer shown in place; without a page
// nothing is posted.
TEST_F(LMPullTabViewControllerTest, TextMessagesReportToThePageShown) {
  startSession(1);
  Controller& overlay = openOnPage();
  overlay.initiateSendSMSMessage(std::string("Play with me"), {"5550100"});
  LMSMSViewController* composerHost = overlay._smsViewController();
  ASSERT_TRUE(composerHost);
  overlay.initiateSendSMSMessage(std::string("Again"), {"5550199"});
  EXPECT_EQ(overlay._smsViewController(), composerHost);
  overlay.SMSCompletedWithResult(LMSMSDelegate::RESULT_SENT);
  EXPECT_FALSE(overlay._smsViewController());
  const LMUIDescriptionPtr report = overlay.currentDisplayedUiDescription();
  EXPECT_EQ(report->_url(), tabUrl("profile.cuid"));
  ASSERT_TRUE(report->_postData());
  const host::Value form =
      *host::parseJson(std::string(report->_postData()->begin(), report->_postData()->end()));
  EXPECT_EQ(form["smsSent"]["result"].integerValue(), 1);
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  endAnimations();
  overlay.deactivateWithAnimation(false);

  Controller& noPage = open(0, 1);
  noPage.initiateSendSMSMessage(std::string("Play"), {"5550100"});
  noPage.SMSCompletedWithResult(LMSMSDelegate::RESULT_SENT);
  EXPECT_FALSE(noPage._smsViewController());
  EXPECT_FALSE(noPage.currentDisplayedUiDescription());
  turn();
}

// On a phone the picker comes over an underlay that goes 2 seconds after it; the picture's post
// is shown in place of the page.
TEST_F(LMPullTabViewControllerTest, PicturesFromThePhonesPickerArePostedAndShown) {
  startSession(1);
  for (const bool picks : {true, false}) {
    SCOPED_TRACE(picks ? "picked" : "cancelled");
    Controller& overlay = openOnPage();
    overlay.initiateImagePickerWithType(2, url("upload_picture.cuid"), Rect{}, nullptr);
    EXPECT_EQ(overlay._pendingImagePickerType(), 2u);
    LMImagePickerUnderlay* underlay = overlay._imagePickerUnderlay();
    ASSERT_TRUE(underlay);
    const host::ui::Ref<host::ui::View> underlayView = underlay->view();
    EXPECT_EQ(underlayView->superview(), m_window.get());
    uitest::expectRect(underlayView->frame(), {0, 0, 320, 480});
    turnUntil([underlay] { return underlay->modalViewController() != nullptr; });
    auto* picker = dynamic_cast<host::ui::ImagePickerController*>(underlay->modalViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->delegate(), &overlay);
    if (picks)
      picker->pick(skintest::picture({200, 100}, [](host::ui::GraphicsContext&) {}));
    else
      picker->cancel();
    if (picks) {
      EXPECT_EQ(shownUrl(), url("upload_picture.cuid"));
      const LMUIDescriptionPtr post = overlay.currentDisplayedUiDescription();
      ASSERT_TRUE(post->_postData());
      const auto uploaded = host::ui::Image::fromData(*post->_postData());
      ASSERT_TRUE(uploaded);
      EXPECT_EQ(uploaded->pixelWidth(), 114);
    } else {
      EXPECT_EQ(shownUrl(), tabUrl("profile.cuid"));
    }
    advance(1900000);
    EXPECT_TRUE(overlay._imagePickerUnderlay());
    advance(200000);
    EXPECT_FALSE(overlay._imagePickerUnderlay());
    turn();
    EXPECT_FALSE(underlayView->superview());
    endAnimations();
    overlay.deactivateWithAnimation(false);
  }
}

// On a tablet the picker is a popover beside the pressed item, narrowed by 270 points.
TEST_F(LMPullTabViewControllerTest, PicturesFromTheTabletsPopover) {
  host::Screen::main().configure(768, 1024, 1);
  m_window = std::make_unique<host::ui::Window>(Rect{0, 0, 768, 1024});
  m_window->setGameView(&m_glView);
  startSession(1);
  ASSERT_TRUE(session().isRunningOniPad());
  Controller& overlay = openOnPage();
  overlay.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{10, 100, 300, 40}, m_window.get());
  host::ui::PopoverController* popover = overlay._imagePickerPopover();
  ASSERT_TRUE(popover);
  EXPECT_EQ(popover->delegate(), &overlay);
  EXPECT_EQ(popover->popoverArrowDirection(), unsigned(host::ui::POPOVER_ARROW_LEFT));
  EXPECT_FLOAT_EQ(popover->popoverView()->frame().x, 10 + 300 - 270);
  auto* picker = dynamic_cast<host::ui::ImagePickerController*>(popover->contentViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
  picker->pick(skintest::picture({100, 200}, [](host::ui::GraphicsContext&) {}));
  EXPECT_FALSE(overlay._imagePickerPopover());
  EXPECT_FALSE(overlay._imagePickerUnderlay());
  EXPECT_EQ(shownUrl(), url("upload_picture.cuid"));
  // A rotation closes an open picker.
  overlay.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{10, 100, 300, 40}, m_window.get());
  ASSERT_TRUE(overlay._imagePickerPopover());
  session().willRotateToInterfaceOrientation(3, 0);
  EXPECT_FALSE(overlay._imagePickerPopover());
  session().didRotateFromInterfaceOrientation(3);
  endAnimations();
  // Cancelled, the picker lets go of the row that asked for it.
  LMGenericTableViewController* page = overlay._primaryViewController();
  ASSERT_TRUE(page);
  page->tableView()->selectRow({0, 0}, false);
  overlay.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{10, 100, 300, 40}, m_window.get());
  ASSERT_TRUE(overlay._imagePickerPopover());
  picker =
      dynamic_cast<host::ui::ImagePickerController*>(overlay._imagePickerPopover()->contentViewController());
  ASSERT_TRUE(picker);
  picker->cancel();
  EXPECT_FALSE(overlay._imagePickerPopover());
  EXPECT_EQ(page->tableView()->indexPathForSelectedRow(), std::nullopt) << "the row stays pressed";
  endAnimations();
}

// --- The overlay with a page: banner, keyboard, rotation -------------------------------------------

// A single-stage overlay opening on its page waits for the page, then shows its first row as the
// banner and steps through the rows every 5 seconds, wrapping at the end.
TEST_F(LMPullTabViewControllerTest, TheBannerShowsThePagesRowsOneByOne) {
  startSession(1);
  cache(tabUrl("inbox.cuid"), 3);
  Controller& overlay = open(0, 2, "news", false);
  EXPECT_EQ(overlay._state(), 0);
  waitForTabPage();
  ASSERT_TRUE(overlay._primaryViewController());
  // The page finds no pictures to wait for, and the strip comes in on the next turn.
  turn();
  EXPECT_EQ(overlay._state(), 0);
  turn();
  EXPECT_EQ(overlay._state(), 2);
  animate(100000);
  LMGenericTableViewController& page = *overlay._primaryViewController();
  // Waiting: the row's height, no move of the strip.
  uitest::expectPoint(overlay._offset(), {0, 84});
  // A row's picture drawn makes the rows ready.
  page.dataForRowReady(*overlay._portraitPullTabView());
  const float rowHeight = page.tableView()->rectForRow({0, 0}).height;
  uitest::expectRect(page.view()->bounds(), {0, 0, 320, rowHeight});
  EXPECT_EQ(page.view()->transform(),
            host::AffineTransform::makeScale(0.98f, 1).concat(host::AffineTransform::makeTranslation(0, 34)));
  for (const int row : {1, 2, 0}) {
    advance(5000000);
    EXPECT_EQ(overlay._currentBannerRow(), row);
    uitest::expectPoint(overlay._offset(), {0, page.tableView()->rectForRow({0, row}).height + 34});
  }
}

// The keyboard takes from the page's height what the window cannot show below it.
TEST_F(LMPullTabViewControllerTest, TheKeyboardSquishesThePage) {
  startSession(1);
  Controller& overlay = openOnPage();
  host::ui::View& shown = *overlay._primaryViewController()->view();
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  center.post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, overlay._portraitPullTabView());
  // The page's foot at 480 - 354 - 130 + 34 + 320 = 350: probes at 355, 365, ..., 455 lie in the
  // window, 490 not: 32 - 30.
  EXPECT_FLOAT_EQ(overlay._keyboardSquishAmount(), 2);
  EXPECT_FLOAT_EQ(shown.bounds().height, 318);
  center.post(LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, overlay._portraitPullTabView());
  EXPECT_FLOAT_EQ(shown.bounds().height, 320);
  EXPECT_EQ(shown.transform(), overlay.transformForAnimation(true));
}

// After a rotation the page lies behind the strip of the new orientation, in place for it.
TEST_F(LMPullTabViewControllerTest, RotationMovesThePageIntoTheOtherStrip) {
  startSession(1);
  Controller& overlay = openOnPage(1);
  host::ui::View& shown = *overlay._primaryViewController()->view();
  EXPECT_EQ(shown.superview(), overlay._portraitPullTabView());
  session().willRotateToInterfaceOrientation(4, 0);
  session().didRotateFromInterfaceOrientation(4);
  EXPECT_EQ(shown.superview(), overlay._landscapePullTabView());
  EXPECT_EQ(overlay._landscapePullTabView()->subviews().front().get(), &shown);
  EXPECT_EQ(shown.transform(), host::AffineTransform::makeTranslation(34, 0));
  uitest::expectPoint(overlay._offset(), {354, 0});
}

}  // namespace
