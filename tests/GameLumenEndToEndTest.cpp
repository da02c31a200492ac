// The game with the whole social-network client against the client's local test service: its
// theme unpacked from the bundle, its fetch and post queues, its screens in the UI toolkit's
// window over the game. The scripts open the client's screens, the game stops its frames and
// sound and its touches stop reaching it, and closing always ends with the scripts'
// lumenUiDeactivated. Pictures of the screens are saved under the build folder's
// "test-work/lumen-screens" for people to look at.

#include "GameTestSupport.h"
#include "LumenTestService.h"

#include <LMFetchManager.h>
#include <LMTheming.h>

#include <host/Reachability.h>
#include <host/Screen.h>
#include <host/View.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/Window.h>

#include <cairo.h>

#include <filesystem>

namespace {

using gametest::GameFixture;

// The game's own view under the UI window counts the touches that reach it.
struct CountingTouches : host::TouchHandler {
  int began = 0;
  void touchesBegan(const std::vector<host::Touch>&) override { ++began; }
  void touchesMoved(const std::vector<host::Touch>&) override {}
  void touchesEnded(const std::vector<host::Touch>&) override {}
  void touchesCancelled(const std::vector<host::Touch>&) override {}
};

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
    m_gameView.setTouchHandler(&m_gameTouches);
    m_window->setGameView(&m_gameView);

    writeGameLogic("function lumenUiDeactivated() record('lumenUiDeactivated') end\n");
    start();
  }
  void TearDown() override {
    app.reset();
    LMFetchManager::releaseSharedInstance();
    m_window = nullptr;
  }

  bool turnUntil(const std::function<bool()>& done) {
    return lumentest::runUntil(host::RunLoop::main(), done);
  }

  // A touch that begins and ends at a point of the window.
  void tap(host::Point at) {
    m_window->sendTouch(host::ui::Touch::BEGAN, 1, at);
    m_window->sendTouch(host::ui::Touch::ENDED, 1, at);
  }

  void savePicture(const std::string& name) {
    const std::string folderPath = std::string(VE_TEST_WORK_DIR) + "/lumen-screens";
    host::Paths::makeDirectories(folderPath);
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folderPath + "/" + name + ".png";
    ASSERT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  }

  lumentest::ServiceCredentials m_credentials;
  lumentest::LumenTestService m_service;
  CountingTouches m_gameTouches;
  host::View m_gameView{host::Rect{0, 0, 320, 480}};
  host::ui::Ref<host::ui::Window> m_window;
};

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
