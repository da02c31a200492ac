// The social-network client as the scripts see it: each function hands over to GameLumen, the
// screens' opening and closing through the host, whose frames and sound stop meanwhile.

#include <GameLua.h>

#include <GameHost.h>
#include <GameLumen.h>

void GameLua::activateLumenUI() {
  m_host.openLumenUI();
}

void GameLua::activateLumenUIAtProfile() {
  m_host.openLumenUIAtProfile();
}

void GameLua::deactivateLumenUI() {
  m_host.closeLumenUI();
}

void GameLua::showLumenSplash() {
  GameLumen::showSplash();
}

bool GameLua::isLumenSplashShowing() {
  return GameLumen::isSplashShowing();
}

bool GameLua::isLumenUIShowing() {
  return GameLumen::isUIShowing();
}

bool GameLua::userEnabledLumen() {
  return GameLumen::userEnabledLumen();
}

void GameLua::avoidLumenBackgroundActivity(bool avoid) {
  GameLumen::avoidBackgroundActivity(avoid);
}
