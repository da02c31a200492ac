#ifndef APPLICATIONBINDING_H
#define APPLICATIONBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/Ptr.h>
#include <lang/String.h>
#include <pf/LocalNotifications.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/VideoPlayer.h>

class GameHost;

namespace pf {
class AppSettings;
}

// The application as the scripts see it: quitting, printing, the device's sleep, local
// notifications with the scripts' callback for their arrival, full-screen video, and the services
// this platform does not have (advertisements, the task switcher, the players' scores query),
// whose calls do nothing. It owns the video player and the notifications and listens to both.
class ApplicationBinding final : public pf::VideoPlayerObserver, public pf::LocalNotificationsListener {
 public:
  // host and settings must outlive the object.
  ApplicationBinding(const Scripts& scripts, GameHost& host, pf::AppSettings& settings);
  ~ApplicationBinding() override;
  ApplicationBinding(const ApplicationBinding&) = delete;
  ApplicationBinding& operator=(const ApplicationBinding&) = delete;

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

  // Every frame: notifications that have arrived reach the scripts' callback.
  void checkForNotifications();
  // At each activation: the scheduled notifications go once the player has turned them off.
  void removeNotificationsTurnedOff();

  // The movie has ended: frames and sound come back.
  void videoPlayEnded() override;
  // Called from the platform's delivery, where nothing could handle a script failure: it is
  // reported here.
  void notificationReceived(const lang::String& eventName) override;

 private:
  Scripts m_scripts;
  GameHost& m_host;
  pf::AppSettings& m_settings;
  lang::Ptr<pf::VideoPlayer> m_videoPlayer;
  lang::Ptr<pf::LocalNotifications> m_localNotifications;
  lang::String m_notificationCallback;

  void requestExit();
  void print(const lang::String& text);
  void goToTaskSwitcherLua();
  void setGameOn(bool on);
  void getLeaderboardScoresForPlayers();
  void showAdvertisement();
  void hideAdvertisement();
  void showVideoAdvertisement();
  void requestVideoAd();
  void requestAndShowVideo();
  void requestAd();
  void stopAds();
  bool addNotificationAfter(const lang::String& eventName, float seconds, const lang::String& text);
  bool removeNotification(const lang::String& eventName);
  void removeAllNotifications();
  void setNotificationCallback(const lang::String& functionName);
  void printGlobals();
  void playVideo(const lang::String& file);
};

#endif
