#ifndef GAMECENTER_H
#define GAMECENTER_H

#include <gr/Context.h>
#include <host/LifeToken.h>
#include <lang/String.h>

#include <memory>

class GameCenterListener;
class GameCenterSessionDelegate;
class GameHost;

// The game's connection to the platform's game service: authenticates the local player, follows
// the player's authentication, reports scores and achievements, loads categories, score ranges and
// achievements, and opens the service's leaderboard and achievement views. It keeps no game data:
// every result goes to its listener (the game's GameCenterBinding) on the main thread. Requests
// return at once; results come later. Every request from enableGameCenter on (but setOrientation)
// needs an authenticated player and does nothing otherwise.
class GameCenter {
 public:
  // gameApp is the application, whose frames and sound stop while the service's views are open;
  // gameLua hears of every result. The objects must outlive the service.
  GameCenter(GameHost* gameApp, GameCenterListener* gameLua, gr::Context* context);
  // Stops following the authentication before the delegate goes and tells the listener that the
  // service is gone; results still on their way are dropped.
  ~GameCenter();
  GameCenter(const GameCenter&) = delete;
  GameCenter& operator=(const GameCenter&) = delete;

  // The service exists on the system, whose version is 4.1 or later.
  bool isGameCenterAvailable() const;
  // Authentication at start-up, without error alerts; init is the scripts' request, with alerts.
  void firstInit();
  void init();
  void enableGameCenter();
  void showAchievement();
  void showLeaderboards();
  void setOrientation(gr::Context::OrientationType orientation);
  void unlockAchievement(const lang::String& identifier, float percent);
  // A score that is not a finite number is refused.
  void postHighscore(const lang::String& category, double value);
  void getLeaderboardScoresForRange(const lang::String& category, int start, int length);
  void loadLeaderboardCategories();
  void loadAchievementMetaData();
  void loadAchievements();

 private:
  friend class GameCenterSessionDelegate;

  GameHost* const m_gameApp;
  GameCenterListener* const m_gameLua;
  gr::Context* const m_context;
  std::unique_ptr<GameCenterSessionDelegate> m_delegate;
  // Expires with the service: a result that arrives later finds it gone and is dropped.
  host::LifeToken m_lifeToken;

  void authenticate(bool showErrors);
  bool playerAuthenticated() const;
  // The handler as a completion handler: run on the main thread, and only while the service lives.
  template <class Handler>
  auto whileAlive(Handler handler) const;
  void openView(bool achievements);
};

#endif
