// The game with the whole social-network client against the client's local test service: its
// theme unpacked from the bundle, its fetch and post queues, the UI toolkit's top window for its
// screens. The scripts open the client's screens, the game stops its frames and sound, a turn of
// the game reaches the client at once, and closing always ends with the scripts'
// lumenUiDeactivated.

#include "GameTestSupport.h"
#include "LumenTestService.h"

#include <LMFetchManager.h>
#include <LMTheming.h>

#include <host/NotificationCenter.h>
#include <host/Reachability.h>
#include <host/Screen.h>
#include <host/ui/Window.h>

#include <pf/iphone/AccelerometerImpl.h>

#include <filesystem>

namespace {

using gametest::GameFixture;

class GameLumenEndToEndTest : public GameFixture {
 protected:
  void SetUp() override {
    host::Paths::makeDirectories(bundle);
    std::filesystem::copy_file(LUMEN_THEME_ARCHIVE, bundle + "/plumbrook_003.lumentheme");
    host::Paths::setBundleDirectory(bundle);
    ASSERT_NO_FATAL_FAILURE(m_service.start(folder, m_credentials));
    host::Reachability::reset();
    LMClientSettings settings;
    settings.setServiceHost("127.0.0.1:" + std::to_string(m_service.port()));
    settings.setAppId(m_credentials.appId);
    settings.setSecretKey(m_credentials.secretKey);
    settings.setSigningStrings({m_credentials.signingStrings[0], m_credentials.signingStrings[1]});
    settings.setExtraCaFile(m_service.caFile());
    LMClientSettings::install(settings);
    // The client's own parts this time, installed by the game at its first use of the client.
    LMPrivateSession::links() = LMSessionLinks();

    m_window = host::ui::make<host::ui::Window>(host::Screen::main().bounds());
    m_window->makeKeyAndVisible();

    writeGameLogic("function lumenUiDeactivated() record('lumenUiDeactivated') end\n");
    start();
  }
  void TearDown() override {
    pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, 0, 0);
    host::NotificationCenter::defaultCenter().removeObserver(this);
    app.reset();
    LMFetchManager::releaseSharedInstance();
    m_window = nullptr;
  }

  lumentest::ServiceCredentials m_credentials;
  lumentest::LumenTestService m_service;
  host::ui::Ref<host::ui::Window> m_window;
};

// The device turned while the screens are open: the client hears it at once and tells its views.
TEST_F(GameLumenEndToEndTest, TurningTheGameWhileOpenTurnsTheClient) {
  std::vector<std::string> notices;
  for (const char* name : {LMPrivateSession::LMOrientationWillChangeNotification,
                           LMPrivateSession::LMOrientationDidChangeNotification})
    host::NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr,
        [&notices](const host::Notification& notice) { notices.push_back(notice.name); });
  run("activateLumenUI()");
  EXPECT_EQ(LMPrivateSession::sharedInstance().deviceOrientationLockList(), std::vector<int>{4});
  const int before = LMPrivateSession::sharedInstance().currentDeviceOrientation();

  pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, -1.0f, 0);  // the game turns to orientation 1
  app->update(1.0f / 30, context.get(), 3);
  EXPECT_EQ(LMPrivateSession::sharedInstance().deviceOrientationLockList(), std::vector<int>{3});
  EXPECT_EQ(LMPrivateSession::sharedInstance().currentDeviceOrientation(), 3);
  EXPECT_EQ(notices, (std::vector<std::string>{LMPrivateSession::LMOrientationWillChangeNotification,
                                               LMPrivateSession::LMOrientationDidChangeNotification}))
      << "from " << before;
  run("deactivateLumenUI()");
}

TEST_F(GameLumenEndToEndTest, OpeningStopsTheGameAndClosingAlwaysEndsWithTheScriptsCallback) {
  os.calls.clear();
  run("activateLumenUI()");
  EXPECT_EQ(os.calls, std::vector<std::string>{"stopUpdate"});
  EXPECT_FALSE(app->audioActive());
  EXPECT_EQ(LMPrivateSession::sharedInstance().currentTheme(), std::optional<std::string>("plumbrook_003"));
  EXPECT_EQ(LMTheming::sharedInstance().currentThemePath().value_or("").empty(), false);

  clearCalls();
  os.calls.clear();
  run("deactivateLumenUI()");
  EXPECT_EQ(calls(), "lumenUiDeactivated,");
  EXPECT_EQ(os.calls, (std::vector<std::string>{"startUpdate", "startUpdate"}));
  EXPECT_TRUE(app->audioActive());
}

}  // namespace
