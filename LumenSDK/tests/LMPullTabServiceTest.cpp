// The pull-in overlay against the local test service: the tab's page fetched as the overlay's own
// kind of page, a link followed and gone back from, the tabs' badges from the navigation
// description.

#include "LMFetchManager.h"
#include "LMPullTabViewController.h"
#include "LMTheming.h"
#include "ServiceSessionSupport.h"

#include <host/Screen.h>
#include <host/View.h>
#include <host/ui/TableView.h>
#include <host/ui/Window.h>

#include <filesystem>

namespace {

class LMPullTabServiceTest : public lumentest::ServiceSessionTest, public LMPullTabViewControllerDelegate {
 protected:
  host::View m_glView{host::Rect{0, 0, 320, 480}};
  std::unique_ptr<host::ui::Window> m_window;
  host::ui::Ref<LMPullTabViewController> m_controller;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServiceSessionTest::SetUp());
    client().fetchManager().installInSession();
    host::Screen::main().configure(320, 480, 1);
    host::Paths::setBundleDirectory(std::filesystem::path(LUMEN_THEME_ARCHIVE).parent_path().string());
    ASSERT_EQ(client().theming().setCurrentTheme(std::string("lumen")), "lumen");
    m_window = std::make_unique<host::ui::Window>(host::Rect{0, 0, 320, 480});
    m_window->setGameView(&m_glView);
    LMPrivateSession& session = startSession();
    session.lockToOrientationList({1, 2, 3, 4});
    session.setCurrentDeviceOrientation(1);
  }
  void TearDown() override {
    if (m_controller) m_controller->deactivateWithAnimation(false);
    m_controller = nullptr;
    host::RunLoop::main().runPending();
    m_window.reset();
    ServiceSessionTest::TearDown();
  }
  void onPullTabViewControllerDeactivated() override {}

  // The expanded overlay of the theme's "lumen" strip on the bottom edge, opening on its first tab.
  LMPullTabViewController& open() {
    m_controller = host::ui::make<LMPullTabViewController>(
        client(), this, "pulltab/bottom/lumen_landscape", "pulltab/bottom/lumen_portrait", m_window.get(), 0,
        3, std::nullopt,
        LMTheming::sharedInstance().getSkinDescription("pulltab/bottom/overlay_position", false));
    m_controller->setTwoStageMode(true);
    return *m_controller;
  }

  // Whether the page shown is url's with its rows.
  bool showsPageWithRows(const std::string& url) const {
    LMGenericTableViewController* page = m_controller->_primaryViewController();
    return page && !m_controller->_incomingViewController() && page->_currentUIDescription()->_url() == url &&
           page->tableView()->numberOfSections() > 0 && page->tableView()->numberOfRows(0) > 0;
  }

  // The last request the service received for path.
  nlohmann::json lastRequestFor(const std::string& path) const {
    nlohmann::json found;
    for (const nlohmann::json& request : m_service.requests()) {
      if (request["path"] == path) found = request;
    }
    return found;
  }
};

TEST_F(LMPullTabServiceTest, TheTabsPageArrivesAndItsLinksStackWithFreshBadges) {
  LMPullTabViewController& overlay = open();
  const std::string base = LMPrivateSession::sharedInstance().serviceBaseUrl();
  const std::string first = base + "profile.cuid?inTabbedView=1";
  ASSERT_TRUE(runMainUntil([&] { return showsPageWithRows(first) && overlay._state() == 3; }));
  // Asked for as the overlay's page.
  const nlohmann::json request = lastRequestFor("/lumen/profile.cuid");
  EXPECT_EQ(request["query"], "inTabbedView=1");
  EXPECT_EQ(request["headers"]["x-lumen-uiview"], "lumen-tab");
  EXPECT_EQ(request["check"], "ok");

  // The navigation description's badges reach both strips.
  ASSERT_TRUE(
      runMainUntil([&] { return overlay._portraitPullTabView()->uiElement().count("challengestab") > 0; }));
  EXPECT_EQ(overlay._landscapePullTabView()->uiElement(), (host::Dictionary{{"challengestab", 1}}));
  EXPECT_EQ(lastRequestFor("/lumen/globalnav.cuid")["query"], "inTabbedView=1");

  // The page's row links to the second page, asked for as the overlay's.
  LMGenericTableViewController& page = *overlay._primaryViewController();
  page.didSelectRow(*page.tableView(), {0, 0});
  const std::string second = base + "pulltab_second.cuid?inTabbedView";
  ASSERT_TRUE(runMainUntil([&] { return showsPageWithRows(second); }));
  EXPECT_EQ(overlay.urlHistoryCount(), 2u);
  EXPECT_EQ(lastRequestFor("/lumen/pulltab_second.cuid")["query"], "inTabbedView");

  overlay.skinnedViewButtonPressedWithId(*overlay._portraitPullTabView(), "backbutton", "button",
                                         std::nullopt);
  EXPECT_TRUE(runMainUntil([&] { return showsPageWithRows(first); }));
  EXPECT_EQ(overlay.urlHistoryCount(), 1u);
  EXPECT_FALSE(overlay.isBackButtonDisabled());  // it stays in the row of tabs
}

}  // namespace
