#ifndef GAMELUA_H
#define GAMELUA_H

#include <GameCenterListener.h>
#include <LevelWorld.h>
#include <MaskedImage.h>
#include <Particles.h>
#include <ParticlesBinding.h>
#include <Theme.h>
#include <Trajectories.h>

#include <game/HeldSprite.h>
#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>
#include <lua/WebViewLuaInterface.h>
#include <pf/LocalNotifications.h>
#include <pf/common/AppSettings.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/VideoPlayer.h>

#include <memory>

class FilesBinding;
class GameCenter;
class GameCenterBinding;
class GameHost;
class JointsBinding;
class LumenBinding;
class ObjectsBinding;
class ThemesBinding;
class WorldBinding;

namespace game {
class Resources;
}  // namespace game
namespace gr {
class Context;
class Image;
}  // namespace gr
namespace lua {
class LuaState;
}

// The game's script interface and level world. Its own script table is the scripts' global table:
// the native functions, the per-frame input tables, the device and screen values and the player's
// persistent tables live there, and the game's data files run with it as their environment. The
// native functions of the files, objects, world step, joints, themes, client and game service are
// those of binding objects it makes and owns; it registers the whole table in its order.
class GameLua : public lua::LuaObject,
                public GameCenterListener,
                public pf::VideoPlayerObserver,
                public pf::LocalNotificationsListener {
 public:
  // Makes the bindings (the world's makes the physics world), builds the keys, publishes the native
  // functions and tables and reads the persistent tables. host, resources and context must outlive
  // the object.
  GameLua(GameHost& host, game::Resources* resources, lua::LuaState* state, gr::Context* context);
  // Lets the scripts account the play time, saves "settings.lua", then releases everything.
  ~GameLua() override;

  void videoPlayEnded() override;
  void notificationReceived(const lang::String& eventName) override;

  // One frame: screen, zoom and touches to the scripts, then the scripts' update.
  void update(float dt);
  // Tells the scripts the game was resumed or paused, once the game logic has run.
  void activate(bool active);
  int getBGColor() const { return m_bgColor; }
  // The level's physics objects and joints.
  LevelWorld& world();

  // The input tables the application object fills every frame and on mouse events.
  lua::LuaTable& keyPressedTable() { return m_keyPressedTable; }
  lua::LuaTable& keyReleasedTable() { return m_keyReleasedTable; }
  lua::LuaTable& keyHoldTable() { return m_keyHoldTable; }
  lua::LuaTable& cursorTable() { return m_cursorTable; }

  // Data files and persistent files (see FilesBinding). createAssets reads blocks.lua and runs the
  // scripts' createStartUpAssets.
  void loadLuaFile(const lang::String& file, const lang::String& global);
  void compile(const lang::String& path);
  void createAssets();
  lua::LuaTable loadPersistentFile(const lang::String& file);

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

  // Script drawing, into the frame being built. Lines and outlines take colour components 0 to
  // 255, filled rectangles 0 to 1; all are drawn under the context's current 2D render state,
  // except that drawRect with keepState false and drawTexturedRect reset it to the default first.
  void drawLine2D(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
  void drawRectLines(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
  void drawRect(float r, float g, float b, float a, float x0, float y0, float x1, float y1, bool keepState);
  void drawTexturedRect(const lang::String& spriteName, float x0, float y0, float x1, float y1,
                        bool keepState);
  // setRenderState(tx, ty, sx, sy, angle, px, py): writes the leading parts given, in pairs.
  int setRenderState(lua::LuaState* state);

  // Themes: the scenery of blockTable.themes[name] (see Theme), drawn into the frame under the view
  // (see ThemesBinding).
  const Theme& theme() const { return m_theme; }

  // Trajectories: the current one (three lists chosen by kind 1 to 3) and the previous one.
  void startNewTrajectory();
  void addToTrajectory(float kind, float x, float y);
  void addPuffToTrajectory(float kind, float x, float y);
  const Trajectories& trajectories() const { return m_trajectories; }

  // Level drawing (drawGameNative): objects, masked images, trajectories and particles in their fixed
  // passes under the view; drawParticlesNative draws the particles alone.
  void drawGame();
  void drawParticles();
  // The view the level is drawn through: a level point (X, Y) shows at (s (X - x), s (Y - y)).
  float topLeftX() const { return m_topLeftX; }
  float topLeftY() const { return m_topLeftY; }
  float worldScale() const { return m_worldScale; }
  Particles& particles() { return *m_particles; }
  MaskedImage& maskedImage() { return *m_maskedImage; }

  // Levels: loaded from data files, saved by the editor as plain table text.
  void loadLevel(const lang::String& name);
  void saveLevel(const lang::String& name);

  // The language of the texts, and a text broken into lines of a width (into clippedText).
  void getCurrentLocale();
  void clipText(const lang::String& set, const lang::String& id, float maxWidth);

  // Analytics events the scripts name; the last takes the string pairs of a global table.
  void logFlurryEvent(const lang::String& name);
  void logFlurryEventWithParam(const lang::String& name, const lang::String& parameterName,
                               const lang::String& parameterValue);
  void logFlurryEventWithParams(const lang::String& name, const lang::String& tableName);

  // The game service's results, which the scripts see in the table gameCenter and through their
  // callbacks (see GameCenterBinding).
  void prepareGameCenter(GameCenter* service, const lang::String& playerID,
                         const lang::String& alias) override;
  void removeGameCenter() override;
  void removeSupport() override;
  void hideLoadingInitGameCenter() override;
  void showAchievementPopUp(const lang::String& identifier) override;
  void stopMainMenuAnimation(const lang::String& which) override;
  void getAchievements();
  void getLeaderboardCategories();
  void setAchievements(lang::Array<AchievementData> records) override;
  void setAchievementMetaData(lang::Array<AchievementData> records) override;
  void setLeaderboardScores(lang::Array<ScoreData> scores, const lang::String& category, int range,
                            int localRank, int localScore) override;
  void setLeaderboardCategories(
      lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String>>& categories) override;
  void highScoresPosted(const lang::String& category) override;
  void gameCenterEnded(GameCenter* service) override;

 private:
  gr::Context* m_context;
  GameHost& m_host;
  game::Resources* m_resources;
  std::unique_ptr<Particles> m_particles;
  std::unique_ptr<ParticlesBinding> m_particlesBinding;
  lua::LuaTable m_keyPressedTable;
  lua::LuaTable m_keyReleasedTable;
  lua::LuaTable m_keyHoldTable;
  lua::LuaTable m_cursorTable;
  int m_bgColor;
  Theme m_theme;
  lua::LuaTable m_objectsTable;
  lua::LuaTable m_clippedTextTable;
  float m_topLeftX;
  float m_topLeftY;
  float m_worldScale;
  Trajectories m_trajectories;
  lang::Ptr<MaskedImage> m_maskedImage;
  lang::Array<unsigned char> m_deviceKey;
  lang::Array<unsigned char> m_saveKey;
  lang::Array<unsigned char> m_contentKey;
  lang::Ptr<pf::VideoPlayer> m_videoPlayer;
  lang::Ptr<pf::AppSettings> m_appSettings;
  lang::Ptr<pf::LocalNotifications> m_localNotifications;
  lang::String m_notificationCallback;
  lua::WebViewLuaInterface m_webViewInterface;
  // The pieces of the script function table, on the members above.
  std::unique_ptr<FilesBinding> m_filesBinding;
  std::unique_ptr<WorldBinding> m_worldBinding;
  std::unique_ptr<JointsBinding> m_jointsBinding;
  std::unique_ptr<ObjectsBinding> m_objectsBinding;
  std::unique_ptr<ThemesBinding> m_themesBinding;
  std::unique_ptr<LumenBinding> m_lumenBinding;
  std::unique_ptr<GameCenterBinding> m_gameCenterBinding;

  void buildKeys();
  void publishScriptFunctions();
  void publishTables();
  void loadPersistentTables();
  void savePersistentTables();

  void publishTouches();
  void startAudioIfAllowed();
};

#endif
