#ifndef GAMELUA_H
#define GAMELUA_H

#include <box2d/box2d.h>
#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>
#include <lua/WebViewLuaInterface.h>
#include <math/float2.h>
#include <pf/LocalNotifications.h>
#include <pf/common/AppSettings.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/VideoPlayer.h>

class GameApp;
class GameCenter;

namespace game {
class Resources;
}
namespace gr {
class Context;
}
namespace lua {
class LuaState;
}

// The game's script interface and level world. Its own script table is the scripts' global table:
// the native functions, the per-frame input tables, the device and screen values and the player's
// persistent tables live there, and the game's data files run with it as their environment.
class GameLua : public lua::LuaObject,
                public b2ContactListener,
                public b2ContactFilter,
                public pf::VideoPlayerObserver,
                public pf::LocalNotificationsListener {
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

  // Builds the keys, publishes the native functions and tables, makes the physics world and reads
  // the persistent tables. app, resources and context must outlive the object.
  GameLua(GameApp* app, game::Resources* resources, lua::LuaState* state, gr::Context* context);
  // Lets the scripts account the play time, saves "settings.lua", then releases everything.
  ~GameLua() override;

  void videoPlayEnded() override;
  void notificationReceived(const lang::String& eventName) override;

  // One frame: screen, zoom and touches to the scripts, then the scripts' update.
  void update(float dt);
  // Tells the scripts the game was resumed or paused, once the game logic has run.
  void activate(bool active);
  int getBGColor() const { return m_bgColor; }

  // The input tables the application object fills every frame and on mouse events.
  lua::LuaTable& keyPressedTable() { return m_keyPressedTable; }
  lua::LuaTable& keyReleasedTable() { return m_keyReleasedTable; }
  lua::LuaTable& keyHoldTable() { return m_keyHoldTable; }
  lua::LuaTable& cursorTable() { return m_cursorTable; }

  // Data files (enciphered under the content key) and persistent files (in the documents folder,
  // enciphered under the save key). File names from scripts must be relative and stay below their
  // folder: "..", or a leading '/', is refused with lua::LuaException.
  void loadLuaFile(const lang::String& file, const lang::String& global);
  void compile(const lang::String& path);
  void createAssets();
  lua::LuaTable loadPersistentFile(const lang::String& file);
  void saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered);
  int loadLuaFileToObject(lua::LuaState* state);
  bool checkForLuaFile(const lang::String& file);
  void createDirectory(const lang::String& path);
  bool checkDirectory(const lang::String& path);

  // Script functions of the application and the view.
  void requestExit();
  void print(const lang::String& text);
  void setBGColor(float r, float g, float b);
  void setTopLeft(float x, float y);
  void setWorldScale(float scale);
  void setLevelLimits(float left, float unusedTop, float right, float unusedBottom);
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

  // The language of the texts, and a text broken into lines of a width (into clippedText).
  void getCurrentLocale();
  void clipText(const lang::String& set, const lang::String& id, float maxWidth);

  // Analytics events the scripts name; the last takes the string pairs of a global table.
  void logFlurryEvent(const lang::String& name);
  void logFlurryEventWithParam(const lang::String& name, const lang::String& parameterName,
                               const lang::String& parameterValue);
  void logFlurryEventWithParams(const lang::String& name, const lang::String& tableName);

  // The game service for the scripts: their functions, and the results the service brings into
  // the table gameCenter, with the scripts' callbacks.
  void initGameCenter();
  void showAchievements();
  void showLeaderboards();
  void getLeaderboardScoresForRange(const lang::String& category, float start, float length);
  // A score that is not a finite number is refused.
  void postHighscore(const lang::String& category, float score, bool skipGameCenter);
  void unlockAchievement(const lang::String& identifier, const lang::String& description);
  void prepareGameCenter(GameCenter* service, const lang::String& playerID, const lang::String& alias);
  void removeGameCenter();
  void removeSupport();
  void hideLoadingInitGameCenter();
  void showAchievementPopUp(const lang::String& identifier);
  void stopMainMenuAnimation(const lang::String& which);
  void getAchievements();
  void getLeaderboardCategories();
  void setAchievements(lang::Array<AchievementData> records);
  void setAchievementMetaData(lang::Array<AchievementData> records);
  void setLeaderboardScores(lang::Array<ScoreData> scores, const lang::String& category, int range,
                            int localRank, int localScore);
  void setLeaderboardCategories(
      lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String> >& categories);
  void highScoresPosted(const lang::String& category);

 private:
  gr::Context* m_context;
  GameApp* m_app;
  game::Resources* m_resources;
  lua::LuaTable m_keyPressedTable;
  lua::LuaTable m_keyReleasedTable;
  lua::LuaTable m_keyHoldTable;
  lua::LuaTable m_cursorTable;
  int m_bgColor;
  int m_stateIndex;
  float m_themeColor[3];
  float m_groundColor[3];
  lang::Array<math::float2> m_polygonVertices;
  int m_rollingSounds[3];
  b2World* m_world;
  lua::LuaTable m_objectsTable;
  lua::LuaTable m_worldTable;
  lua::LuaTable m_deadBlocksTable;
  lua::LuaTable m_blockTable;
  lua::LuaTable m_clippedTextTable;
  float m_physicsScale;
  bool m_physicsEnabled;
  bool m_loadingLevel;
  bool m_editing;
  bool m_scriptsCompiled;
  float m_topLeftX;
  float m_topLeftY;
  float m_accumulator;
  float m_worldScale;
  lang::Array<math::float2> m_trajectoryPoints[6];
  lang::Array<math::float2> m_trajectoryPuffs[6];
  int m_currentTrajectory;
  int m_levelLeft;
  int m_levelRight;
  lang::Array<unsigned char> m_deviceKey;
  lang::Array<unsigned char> m_saveKey;
  lang::Array<unsigned char> m_contentKey;
  GameCenter* m_gameCenter;
  lang::Ptr<pf::VideoPlayer> m_videoPlayer;
  lang::Ptr<pf::AppSettings> m_appSettings;
  lang::Ptr<pf::LocalNotifications> m_localNotifications;
  lang::String m_notificationCallback;
  lua::WebViewLuaInterface m_webViewInterface;

  void buildKeys();
  void publishScriptFunctions();
  void publishTables();
  void createWorld();
  void loadPersistentTables();
  void savePersistentTables();

  lang::String dataPath(const lang::String& file) const;
  // A file name from a script must stay inside the folder it is joined to: absolute names and
  // ".." components are refused with lua::LuaException before anything is opened.
  static void checkScriptFileName(const lang::String& file);
  lua::LuaTable newDataTable();
  void publishTouches();
  void startAudioIfAllowed();
  // The icon of the achievement in the scripts' achievements list; "" when it names none.
  lang::String iconOf(const lua::LuaTable& list, const lang::String& identifier);
};

#endif
