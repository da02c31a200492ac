#ifndef GAMECENTERBINDING_H
#define GAMECENTERBINDING_H

#include <GameCenterListener.h>

#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/String.h>

class FilesBinding;
class GameCenter;
class GameHost;

namespace lua {
class LuaObject;
class LuaTable;
}  // namespace lua

// The game service as the scripts see it: their functions, the table gameCenter that the service's
// results fill (GameLua hands them on as the service's listener), and the scripts' callbacks.
class GameCenterBinding {
 public:
  // scripts is the scripts' table; it, host and files must outlive the object.
  GameCenterBinding(lua::LuaObject& scripts, GameHost& host, FilesBinding& files);

  // Script functions.
  void initGameCenter();
  void showAchievements();
  void showLeaderboards();
  void getLeaderboardScoresForRange(const lang::String& category, float start, float length);
  // A score that is not a finite number is refused.
  void postHighscore(const lang::String& category, float score, bool skipGameCenter);
  void unlockAchievement(const lang::String& identifier, const lang::String& description);

  // The service's results (see GameCenterListener).
  void prepareGameCenter(GameCenter* service, const lang::String& playerID, const lang::String& alias);
  void removeGameCenter();
  void removeSupport();
  void hideLoadingInitGameCenter();
  void showAchievementPopUp(const lang::String& identifier);
  void stopMainMenuAnimation(const lang::String& which);
  void getAchievements();
  void getLeaderboardCategories();
  void setAchievements(lang::Array<GameCenterListener::AchievementData> records);
  void setAchievementMetaData(lang::Array<GameCenterListener::AchievementData> records);
  void setLeaderboardScores(lang::Array<GameCenterListener::ScoreData> scores, const lang::String& category,
                            int range, int localRank, int localScore);
  void setLeaderboardCategories(
      lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String>>& categories);
  void highScoresPosted(const lang::String& category);
  // The service goes (at the application's end, before the scripts' last run): what the scripts
  // ask of it from then on finds no service, as before the player first signed in.
  void forgetGameCenter(GameCenter* service);

 private:
  lua::LuaObject& m_scripts;
  GameHost& m_host;
  FilesBinding& m_filesBinding;
  // The service, set when the player has authenticated, until it goes.
  GameCenter* m_gameCenter;

  // The social-network client hears of each achievement once (recorded in lumenAchStatus).
  void tellLumenOfAchievement(const lang::String& identifier, const lang::String& description);
  void saveLumenAchievements();
  // The icon of the achievement in the scripts' achievements list; "" when it names none.
  lang::String iconOf(const lua::LuaTable& list, const lang::String& identifier);
};

#endif
