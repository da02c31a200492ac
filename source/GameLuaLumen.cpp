// The social-network client as the scripts see it: each function hands over to GameLumen.

#include <GameLua.h>

#include <GameLumen.h>

void GameLua::activateLumenUI() {
  GameLumen::activate(m_app);
}

void GameLua::activateLumenUIAtProfile() {
  GameLumen::activateAtProfile(m_app);
}

void GameLua::deactivateLumenUI() {
  GameLumen::deactivate(m_app);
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
