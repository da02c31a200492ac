#include <GameLumen.h>

#include <GameHost.h>

#include <framework/OSInterface.h>
#include <host/UiWindow.h>
#include <lang/Debug.h>
#include <lua/LuaObject.h>

#include <LumenClient.h>
#include <LumenSession.h>
#include <LumenSessionDelegate.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// What the session start gives the client.
const double CLIENT_VERSION = 2.2;
const char* const THEME = "plumbrook_003";
// The platform's interface orientations of the game's two landscape turns.
const int INTERFACE_LANDSCAPE_OF_ORIENTATION_1 = 3;
const int INTERFACE_LANDSCAPE_OTHERWISE = 4;
// Client settings: popups hosted in the client's own controller on phones; background posting
// held ("YES") or let run ("NO"); the top window's delegate cleared when a client dialog closes.
const int SETTING_HOST_POPUPS = 1;
const int SETTING_AVOID_BACKGROUND = 2;
const int SETTING_CLEAR_WINDOW_DELEGATE = 3;
const int SETTING_GAME_CENTER = 5;
const char* const PULL_TAB_EDGE = "bottom";

struct State {
  std::string appId;
  std::string secretKey;
  bool lumenInitialised = false;
  bool uiShowing = false;
  bool splashShowing = false;
  bool userEnabled = false;
  bool avoidBackgroundActivities = false;
  gr::Context::OrientationType screenOrientation = gr::Context::ORIENTATION_0;
  bool screenOrientationChanged = false;
  GameHost* app = nullptr;
  // The game has ended the client: the glue's operations find none (as before a client exists, they
  // neither post nor open anything) and start none, until the glue is given its credentials again
  // or its client is asked for.
  bool ended = false;
};

State s_state;
std::optional<LMClientSettings> s_clientSettings;
std::unique_ptr<LumenClient> s_client;
bool s_gameCenterSupport = false;

// Hands the end of the client's screens back to the game.
class GameLumenSessionDelegate : public LumenSessionDelegate {
 public:
  void splashScreenFinishedWithActivateLumen(bool activate) override {
    lang::Debug::printf("Lumen splash finished. Enable lumen = %s\n", activate ? "true" : "false");
    s_state.userEnabled = activate;
    s_state.splashShowing = false;
  }

  // Without an application (the client closed before the game ever opened it) there are no frames
  // to restart and no scripts to tell.
  void lumenUiDeactivated() override {
    s_state.uiShowing = false;
    lang::Debug::printf("lumenUiDeactivated\n");
    GameHost* app = s_state.app;
    if (!app) return;
    app->scripts()->call("lumenUiDeactivated");
    lang::Debug::printf("lumenUiDeactivated(), Starting update\n");
    app->os()->startUpdate();
    app->activateAudio(true);
  }
};

// Made before main and never released: the client holds it without owning it.
GameLumenSessionDelegate* const lumenSessionDelegate = new GameLumenSessionDelegate();

// Whether the client is there to use: started here on first use, never once the game has ended it.
bool lazyInit() {
  if (s_state.ended) return false;
  if (s_state.lumenInitialised) return true;
  // The client's screens go into the top window of the UI toolkit, which draws over the game's
  // frames and takes the touches that land on it.
  host::attachUiWindow();
  GameLumen::client().installParts();
  LumenSession::initWithAppID(s_state.appId, lumenSessionDelegate, CLIENT_VERSION, std::string(THEME),
                              s_state.secretKey);
  LumenSession::lockToOrientation(INTERFACE_LANDSCAPE_OTHERWISE);
  LumenSession::activateLumenSetting(SETTING_CLEAR_WINDOW_DELEGATE, "YES");
  LumenSession::activateLumenSetting(SETTING_HOST_POPUPS, "YES");
  if (s_gameCenterSupport) LumenSession::activateLumenSetting(SETTING_GAME_CENTER, "YES");
  lang::Debug::printf("Lumen session inited\n");
  s_state.lumenInitialised = true;
  return true;
}

// Applies a pending orientation report: the client locks to the game's turn and hears a rotation
// from the other landscape turn.
void lockOrientation() {
  if (!s_state.screenOrientationChanged) return;
  const bool first = s_state.screenOrientation == gr::Context::ORIENTATION_90;
  const int to = first ? INTERFACE_LANDSCAPE_OF_ORIENTATION_1 : INTERFACE_LANDSCAPE_OTHERWISE;
  const int from = first ? INTERFACE_LANDSCAPE_OTHERWISE : INTERFACE_LANDSCAPE_OF_ORIENTATION_1;
  LumenSession::lockToOrientation(to);
  LumenSession::willRotateToInterfaceOrientation(to, 0.0);
  LumenSession::didRotateFromInterfaceOrientation(from);
  s_state.screenOrientationChanged = false;
}

void setAvoidBackground(bool avoid) {
  s_state.avoidBackgroundActivities = avoid;
  LumenSession::activateLumenSetting(SETTING_AVOID_BACKGROUND, avoid ? "YES" : "NO");
}

void open(GameHost* app, const char* diagnostic) {
  if (!lazyInit()) return;
  lockOrientation();
  s_state.uiShowing = true;
  s_state.app = app;
  lang::Debug::printf("%s", diagnostic);
  app->os()->stopUpdate();
  app->activateAudio(false);
  LumenSession::activateLumenUI();
}

std::string text(const lang::String& value) {
  return std::string(value.c_str());
}

}  // namespace

void GameLumen::init(const char* appId, const char* secretKey) {
  s_state.appId = appId;
  s_state.secretKey = secretKey;
  s_state.ended = false;
}

LumenClient& GameLumen::client() {
  s_state.ended = false;
  if (!s_client) s_client = std::make_unique<LumenClient>(clientSettings());
  return *s_client;
}

const LMClientSettings& GameLumen::clientSettings() {
  if (!s_clientSettings) s_clientSettings = LMClientSettings::configured();
  return *s_clientSettings;
}

void GameLumen::setClientSettings(const LMClientSettings& settings) {
  s_clientSettings = settings;
}

void GameLumen::lockToOrientation(gr::Context::OrientationType orientation) {
  s_state.screenOrientation = orientation;
  s_state.screenOrientationChanged = true;
  if (!s_state.uiShowing || !lazyInit()) return;
  lockOrientation();
}

void GameLumen::avoidBackgroundActivity(bool avoid) {
  if (lazyInit() && avoid != s_state.avoidBackgroundActivities) setAvoidBackground(avoid);
}

bool GameLumen::isUIShowing() {
  return lazyInit() && s_state.uiShowing;
}

bool GameLumen::userEnabledLumen() {
  return lazyInit() && s_state.userEnabled;
}

bool GameLumen::isSplashShowing() {
  return lazyInit() && s_state.splashShowing;
}

void GameLumen::showSplash() {
  if (!lazyInit()) return;
  lockOrientation();
  s_state.splashShowing = true;
  LumenSession::displaySplashScreen();
}

void GameLumen::activate(GameHost* app) {
  open(app, "GameLumen::activate(), Stopping update\n");
}

void GameLumen::activateAtProfile(GameHost* app) {
  open(app, "GameLumen::activateAtProfile(), Stopping update\n");
}

// The screens count as showing until the client reports them gone, which restarts the game again.
void GameLumen::deactivate(GameHost* app) {
  if (!lazyInit()) return;
  s_state.app = app;
  lang::Debug::printf("GameLumen::deactivate(), Starting update\n");
  app->os()->startUpdate();
  app->activateAudio(true);
  LumenSession::deactivateLumenUI();
}

void GameLumen::activatePullTab() {
  if (!lazyInit()) return;
  LumenSession::activateLumenPullTabFromScreenEdge(PULL_TAB_EDGE);
}

void GameLumen::setGameCenterSupport(bool on) {
  s_gameCenterSupport = on;
  if (s_state.lumenInitialised) LumenSession::activateLumenSetting(SETTING_GAME_CENTER, on ? "YES" : "NO");
}

void GameLumen::postHighscore(const lang::String& leaderboardId, double score) {
  if (!lazyInit()) return;
  LumenSession::postLeaderboardResult(score, text(leaderboardId), false);
}

bool GameLumen::unlockAchievement(const lang::String& achievementId, const lang::String& description,
                                  bool withoutPopup) {
  if (!lazyInit()) return false;
  if (s_state.avoidBackgroundActivities) setAvoidBackground(false);
  const std::optional<std::string> shown =
      withoutPopup ? std::nullopt : std::optional<std::string>(text(description));
  LumenSession::postAchievement(text(achievementId), true, shown, false);
  return true;
}

// Left to the end of the process, the client would go after the platform's services it leaves.
void GameLumen::end() {
  host::detachUiWindow();
  s_client.reset();
  s_state = State();
  s_state.ended = true;
}
