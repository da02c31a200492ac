#ifndef GAMELUA_H
#define GAMELUA_H

#include <LevelView.h>
#include <MaskedImage.h>
#include <ScriptFunctions.h>
#include <Theme.h>
#include <Trajectories.h>

#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>
#include <lua/WebViewLuaInterface.h>
#include <pf/common/AppSettings.h>

#include <memory>

class AnalyticsBinding;
class ApplicationBinding;
class DrawingBinding;
class FilesBinding;
class GameCenterBinding;
class GameCenterListener;
class GameFiles;
class GameHost;
class JointsBinding;
class LevelDrawing;
class LevelFilesBinding;
class LevelWorld;
class LumenBinding;
class ObjectsBinding;
class Particles;
class ParticlesBinding;
class Scripts;
class TextBinding;
class ThemesBinding;
class TrajectoriesBinding;
class WorldBinding;

namespace game {
class Resources;
}  // namespace game
namespace gr {
class Context;
}  // namespace gr
namespace lua {
class LuaState;
}

// The game's script interface: its own script table is the scripts' global table, where the
// native functions, the per-frame input tables, the device and screen values and the player's
// persistent tables live, and the game's data files run with it as their environment. It builds the
// level's world parts and the bindings that publish them, hands each binding what it works on, and
// publishes the bindings' script functions as one table; every frame it steps the world and runs
// the scripts.
class GameLua : public lua::LuaObject {
 public:
  // Builds the files with their keys, the world parts and the bindings, publishes the native
  // functions and tables and reads the persistent tables. host, resources and context must
  // outlive the object.
  GameLua(GameHost& host, game::Resources* resources, lua::LuaState* state, gr::Context* context);
  // Lets the scripts account the play time, saves "settings.lua", then releases everything.
  ~GameLua() override;

  // One frame: screen, zoom and touches to the scripts, the world's step, then the scripts' update.
  void update(float dt);
  // Tells the scripts the game was resumed or paused, once the game logic has run.
  void activate(bool active);
  // The colour the frame is cleared to, 0x00RRGGBB; -1 until the scripts or a theme set one.
  int getBGColor() const { return m_view.clearColor; }
  // Start-up: reads blocks.lua and runs the scripts' createStartUpAssets.
  void createAssets();

  // The input tables the application object fills every frame and on mouse events.
  lua::LuaTable& keyPressedTable() { return m_keyPressedTable; }
  lua::LuaTable& keyReleasedTable() { return m_keyReleasedTable; }
  lua::LuaTable& keyHoldTable() { return m_keyHoldTable; }
  lua::LuaTable& cursorTable() { return m_cursorTable; }

  // The native functions of the scripts' table, in its order: the bindings' lists joined.
  ScriptFunctionList scriptFunctions();

  // What the application and the tests reach: the data and persistent files, the texts' language,
  // the game service's listener, and the level's world, scenery, trajectories and particles.
  GameFiles& files() { return *m_files; }
  TextBinding& texts() { return *m_textBinding; }
  GameCenterListener& gameCenterListener();
  LevelWorld& world();
  const Theme& theme() const { return m_theme; }
  const Trajectories& trajectories() const { return m_trajectories; }
  Particles& particles() { return *m_particles; }

 private:
  gr::Context* m_context;
  GameHost& m_host;
  game::Resources* m_resources;
  lua::LuaTable m_keyPressedTable;
  lua::LuaTable m_keyReleasedTable;
  lua::LuaTable m_keyHoldTable;
  lua::LuaTable m_cursorTable;
  lua::LuaTable m_objectsTable;
  lang::Ptr<pf::AppSettings> m_appSettings;
  lua::WebViewLuaInterface m_webViewInterface;
  // The world parts, plain C++, and the bindings, made in the constructor's body. Each is declared
  // after what it refers to, so that it goes first: the world binding holds the physics world,
  // which the level's drawing and the other bindings work on.
  LevelView m_view;
  Theme m_theme;
  Trajectories m_trajectories;
  lang::Ptr<MaskedImage> m_maskedImage;
  std::unique_ptr<GameFiles> m_files;
  std::unique_ptr<Particles> m_particles;
  std::unique_ptr<WorldBinding> m_worldBinding;
  std::unique_ptr<LevelDrawing> m_levelDrawing;
  std::unique_ptr<ParticlesBinding> m_particlesBinding;
  std::unique_ptr<ApplicationBinding> m_applicationBinding;
  std::unique_ptr<DrawingBinding> m_drawingBinding;
  std::unique_ptr<ObjectsBinding> m_objectsBinding;
  std::unique_ptr<JointsBinding> m_jointsBinding;
  std::unique_ptr<ThemesBinding> m_themesBinding;
  std::unique_ptr<LevelFilesBinding> m_levelFilesBinding;
  std::unique_ptr<FilesBinding> m_filesBinding;
  std::unique_ptr<TextBinding> m_textBinding;
  std::unique_ptr<TrajectoriesBinding> m_trajectoriesBinding;
  std::unique_ptr<LumenBinding> m_lumenBinding;
  std::unique_ptr<GameCenterBinding> m_gameCenterBinding;
  std::unique_ptr<AnalyticsBinding> m_analyticsBinding;

  void buildBindings(const Scripts& scripts);
  void publishTables();
  void loadPersistentTables();
  void savePersistentTables();

  void publishTouches();
  void startAudioIfAllowed();
};

#endif
