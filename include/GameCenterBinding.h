#ifndef GAMECENTERBINDING_H
#define GAMECENTERBINDING_H

#include <GameCenterListener.h>
#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/String.h>

class GameCenter;
class GameFiles;
class GameHost;

namespace lua {
class LuaTable;
}

// The game service as the scripts see it: their functions, and as the service's listener the table
// gameCenter that its results fill and the scripts' callbacks.
class GameCenterBinding final : public GameCenterListener {
 public:
  // host and files must outlive the object.
  GameCenterBinding(const Scripts& scripts, GameHost& host, GameFiles& files);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

  // The service's results.
  void prepareGameCenter(GameCenter* service, const lang::String& playerID,
                         const lang::String& alias) override;
  void removeGameCenter() override;
  void removeSupport() override;
  void hideLoadingInitGameCenter() override;
  void showAchievementPopUp(const lang::String& identifier) override;
  void stopMainMenuAnimation(const lang::String& which) override;
  void setAchievements(lang::Array<GameCenterListener::AchievementData> records) override;
  void setAchievementMetaData(lang::Array<GameCenterListener::AchievementData> records) override;
  void setLeaderboardScores(lang::Array<GameCenterListener::ScoreData> scores, const lang::String& category,
                            int range, int localRank, int localScore) override;
  void setLeaderboardCategories(
      lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String>>& categories) override;
  void highScoresPosted(const lang::String& category) override;
  // The service goes (at the application's end, before the scripts' last run): what the scripts
  // ask of it from then on finds no service, as before the player first signed in.
  void gameCenterEnded(GameCenter* service) override;

 private:
  Scripts m_scripts;
  GameHost& m_host;
  GameFiles& m_files;
  // The service, set when the player has authenticated, until it goes.
  GameCenter* m_gameCenter;

  // A score that is not a finite number is refused.
  void postHighscore(const lang::String& category, float score, bool skipGameCenter);
  void unlockAchievement(const lang::String& identifier, const lang::String& description);
  void initGameCenter();
  void getLeaderboardScoresForRange(const lang::String& category, float start, float length);
  void showLeaderboards();
  void showAchievements();

  void getAchievements();
  void getLeaderboardCategories();
  // The social-network client hears of each achievement once (recorded in lumenAchStatus).
  void tellLumenOfAchievement(const lang::String& identifier, const lang::String& description);
  void saveLumenAchievements();
  // The icon of the achievement in the scripts' achievements list; "" when it names none.
  lang::String iconOf(const lua::LuaTable& list, const lang::String& identifier);
};

#endif
