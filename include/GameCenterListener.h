#ifndef GAMECENTERLISTENER_H
#define GAMECENTERLISTENER_H

#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/String.h>

class GameCenter;

// What the game service hands its results to: the local player's authentication, the views'
// closing, what its loads and reports bring back, and its own end. GameCenterBinding implements it
// and publishes each in the scripts' table gameCenter. Every call comes on the main thread.
class GameCenterListener {
 public:
  // One achievement as the game service passes it: a description, or the player's state.
  struct AchievementData {
    lang::String identifier;
    lang::String title;
    lang::String description;
    bool completed;
    bool hidden;
    float percentComplete;
  };
  // One score of a loaded range.
  struct ScoreData {
    lang::String playerID;
    lang::String alias;
    int rank;
    int score;
    lang::String formattedValue;
    lang::String category;
  };

  virtual void prepareGameCenter(GameCenter* service, const lang::String& playerID,
                                 const lang::String& alias) = 0;
  virtual void removeGameCenter() = 0;
  virtual void removeSupport() = 0;
  virtual void hideLoadingInitGameCenter() = 0;
  virtual void showAchievementPopUp(const lang::String& identifier) = 0;
  virtual void stopMainMenuAnimation(const lang::String& which) = 0;
  virtual void setAchievements(lang::Array<AchievementData> records) = 0;
  virtual void setAchievementMetaData(lang::Array<AchievementData> records) = 0;
  virtual void setLeaderboardScores(lang::Array<ScoreData> scores, const lang::String& category, int range,
                                    int localRank, int localScore) = 0;
  virtual void setLeaderboardCategories(
      lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String>>& categories) = 0;
  virtual void highScoresPosted(const lang::String& category) = 0;
  // The service is going: nothing may be asked of it from now on.
  virtual void gameCenterEnded(GameCenter* service) = 0;

 protected:
  ~GameCenterListener() = default;
};

#endif
