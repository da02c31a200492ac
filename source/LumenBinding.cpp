// The social-network client as the scripts see it: each function hands over to GameLumen, the
// screens' opening and closing through the host, whose frames and sound stop meanwhile.

#include <LumenBinding.h>

#include <GameHost.h>
#include <GameLumen.h>

LumenBinding::LumenBinding(GameHost& host) : m_host(host) {}

// Pairs the names the scripts call with the methods of this object. The entries hold its address,
// so it must outlive their use.
ScriptFunctionList LumenBinding::scriptFunctions() {
  return {{"activateLumenUI", this, &LumenBinding::activateLumenUI},
          {"activateLumenUIAtProfile", this, &LumenBinding::activateLumenUIAtProfile},
          {"deactivateLumenUI", this, &LumenBinding::deactivateLumenUI},
          {"showLumenSplash", this, &LumenBinding::showLumenSplash},
          {"isLumenSplashShowing", this, &LumenBinding::isLumenSplashShowing},
          {"isLumenUIShowing", this, &LumenBinding::isLumenUIShowing},
          {"userEnabledLumen", this, &LumenBinding::userEnabledLumen},
          {"avoidLumenBackgroundActivity", this, &LumenBinding::avoidLumenBackgroundActivity}};
}

// Opening goes through the host and not straight to GameLumen, so that the host can stop its
// frames and sound; closing takes the same way back.
void LumenBinding::activateLumenUI() {
  m_host.openLumenUI();
}

void LumenBinding::activateLumenUIAtProfile() {
  m_host.openLumenUIAtProfile();
}

void LumenBinding::deactivateLumenUI() {
  m_host.closeLumenUI();
}

// Unlike the screens, the splash does not pass through the host, so this call stops nothing there.
void LumenBinding::showLumenSplash() {
  GameLumen::showSplash();
}

bool LumenBinding::isLumenSplashShowing() {
  return GameLumen::isSplashShowing();
}

// Asks GameLumen afresh on each call; no state is kept here that could fall out of step.
bool LumenBinding::isLumenUIShowing() {
  return GameLumen::isUIShowing();
}

bool LumenBinding::userEnabledLumen() {
  return GameLumen::userEnabledLumen();
}

void LumenBinding::avoidLumenBackgroundActivity(bool avoid) {
  GameLumen::avoidBackgroundActivity(avoid);
}
