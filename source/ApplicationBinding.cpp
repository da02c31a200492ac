// The application as the scripts see it: quitting, printing, sleep, local notifications, video,
// and the services this platform does not have.

#include <ApplicationBinding.h>

#include <GameFiles.h>
#include <GameHost.h>

#include <framework/OSInterface.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <pf/common/AppSettings.h>

ApplicationBinding::ApplicationBinding(const Scripts& scripts, GameHost& host, pf::AppSettings& settings)
    : m_scripts(scripts),
      m_host(host),
      m_settings(settings),
      m_videoPlayer(new pf::VideoPlayer()),
      m_localNotifications(new pf::LocalNotifications()) {
  // From here on notificationReceived can be called, so the registration waits until the members
  // are set up.
  m_localNotifications->addListener(this);
}

ApplicationBinding::~ApplicationBinding() {
  // Unregistering keeps the notifications from calling an object that is gone.
  m_localNotifications->removeListener(this);
}

ScriptFunctionList ApplicationBinding::scriptFunctions() {
  return {{"requestExit", this, &ApplicationBinding::requestExit},
          {"print", this, &ApplicationBinding::print},
          {"goToTaskSwitcherLua", this, &ApplicationBinding::goToTaskSwitcherLua},
          {"setGameOn", this, &ApplicationBinding::setGameOn},
          {"getLeaderboardScoresForPlayers", this, &ApplicationBinding::getLeaderboardScoresForPlayers},
          {"showAdvertisement", this, &ApplicationBinding::showAdvertisement},
          {"hideAdvertisement", this, &ApplicationBinding::hideAdvertisement},
          {"showVideoAdvertisement", this, &ApplicationBinding::showVideoAdvertisement},
          {"requestVideoAd", this, &ApplicationBinding::requestVideoAd},
          {"requestAndShowVideo", this, &ApplicationBinding::requestAndShowVideo},
          {"requestAd", this, &ApplicationBinding::requestAd},
          {"stopAds", this, &ApplicationBinding::stopAds},
          {"addNotificationAfter", this, &ApplicationBinding::addNotificationAfter},
          {"removeNotification", this, &ApplicationBinding::removeNotification},
          {"removeAllNotifications", this, &ApplicationBinding::removeAllNotifications},
          {"setNotificationCallback", this, &ApplicationBinding::setNotificationCallback},
          {"printGlobals", this, &ApplicationBinding::printGlobals},
          {"playVideo", this, &ApplicationBinding::playVideo}};
}

void ApplicationBinding::checkForNotifications() {
  m_localNotifications->checkForNotifications();
}

void ApplicationBinding::removeNotificationsTurnedOff() {
  // The type is tested first, so a missing or non-boolean setting counts as turned on: only a
  // stored false removes the notifications.
  if (m_settings.isBoolean("notifications") && !m_settings.getBoolean("notifications"))
    m_localNotifications->removeAllNotifications();
}

// Undoes playVideo's two steps; playVideo hands this object to the player for this call.
void ApplicationBinding::videoPlayEnded() {
  m_host.os()->startUpdate();
  m_host.activateAudio(true);
}

void ApplicationBinding::notificationReceived(const lang::String& eventName) {
  // An empty name means no callback: the notification is dropped without a call into the scripts.
  if (m_notificationCallback.length() == 0) return;
  try {
    m_scripts.call(m_notificationCallback.c_str(), eventName);
  } catch (const lang::Exception& e) {
    // A failing callback is shown here and goes no further, so the code that delivers
    // notifications does not have to deal with the scripts' exception.
    e.showExceptionDialog();
  }
}

void ApplicationBinding::requestExit() {
  m_host.quit(0);
}

// The text is never a format pattern.
void ApplicationBinding::print(const lang::String& text) {
  lang::Debug::printf("%s\n", text.c_str());
}

void ApplicationBinding::setGameOn(bool on) {
  // The flag is turned round: while the game is on, the device may not sleep; setGameOn(false)
  // allows it again.
  m_host.os()->allowSleep(!on);
}

// Services this platform does not have: the scripts' calls do nothing.
void ApplicationBinding::goToTaskSwitcherLua() {}
void ApplicationBinding::getLeaderboardScoresForPlayers() {}
void ApplicationBinding::showAdvertisement() {}
void ApplicationBinding::hideAdvertisement() {}
void ApplicationBinding::showVideoAdvertisement() {}
void ApplicationBinding::requestVideoAd() {}
void ApplicationBinding::requestAndShowVideo() {}
void ApplicationBinding::requestAd() {}
void ApplicationBinding::stopAds() {}

bool ApplicationBinding::addNotificationAfter(const lang::String& eventName, float seconds,
                                              const lang::String& text) {
  return m_localNotifications->addNotificationAfter(eventName, seconds, text);
}

bool ApplicationBinding::removeNotification(const lang::String& eventName) {
  return m_localNotifications->removeNotification(eventName);
}

void ApplicationBinding::removeAllNotifications() {
  m_localNotifications->removeAllNotifications();
}

void ApplicationBinding::setNotificationCallback(const lang::String& functionName) {
  // Keeps the name alone, unchecked; notificationReceived calls the function by it later, so a
  // wrong name shows up only when a notification arrives. An empty name turns the callback off.
  m_notificationCallback = functionName;
}

// The names of the scripts' globals other than functions, as diagnostics.
void ApplicationBinding::printGlobals() {
  lua::LuaState* state = m_scripts.luaState();
  lua::LuaStackRestore guard(state);
  // The scripts object is itself pushed as a table, the one whose entries are the globals. The
  // guard above takes it off again, as the loop removes just the keys and values.
  lua::LuaState::pushTable(state->interpreter(), &m_scripts);
  state->pushNil();
  while (state->next(-2)) {
    // Tests the value's type, while the two tests inside look at the key: score = 5 prints the
    // name score, a global function prints nothing, and a key that is neither string nor number is
    // passed over.
    if (state->type(-1) != lua::LuaState::TYPE_FUNCTION) {
      if (state->type(-2) == lua::LuaState::TYPE_STRING)
        lang::Debug::printf("Name: %s\n", state->toString(-2));
      if (state->type(-2) == lua::LuaState::TYPE_NUMBER)
        lang::Debug::printf("Number: %f\n", state->toNumber(-2));
    }
    state->pop(1);
  }
}

// Frames and sound stop while the movie plays; videoPlayEnded brings them back.
void ApplicationBinding::playVideo(const lang::String& file) {
  GameFiles::checkScriptFileName(file);
  // When playback does not start, the game keeps running: stopping it here would leave it waiting
  // for a videoPlayEnded that has no movie to follow.
  if (!m_videoPlayer->playFullscreen(m_host.path(file), this)) return;
  m_host.os()->stopUpdate();
  m_host.activateAudio(false);
}
