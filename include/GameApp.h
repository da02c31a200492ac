#ifndef GAMEAPP_H
#define GAMEAPP_H

#include <GameHost.h>

#include <framework/App.h>
#include <lang/Ptr.h>

#include <memory>

class GameCenter;
class GameLua;
class GameSettings;

namespace framework {
class OSInterface;
}
namespace game {
class LuaResources;
}
namespace gr {
class Context;
}
namespace io {
class FileBundle;
}
namespace lua {
class LuaState;
}
namespace pf {
class Accelerometer;
}

// The game's application object: builds the interpreter, the resource registry, the bundle index
// and the one GameLua, runs the start-up data files and the game logic, and every frame turns the
// platform's input into the scripts' key, cursor and settings tables, follows the device's tilt
// and the scripts' resolution request, then clears, runs the game frame and presents. It is the
// GameLua's host.
class GameApp : public framework::App, public GameHost {
 public:
  GameApp(gr::Context* context, framework::OSInterface* os);
  ~GameApp() override;

  void update(float dt, gr::Context* context, int flags) override;
  void keyDown(KeyType key) override;
  void keyUp(KeyType key) override;
  void mouseMove(int x, int y) override;
  void mouseWheel(int steps) override;
  void activate(bool active) override;
  bool activateAudio(bool active) override;

  GameLua* getGameLua() const { return m_gameLua; }

  // GameHost: what the scripts' binding asks of the application.
  float zoom() const override { return m_zoom; }
  float previousZoom() const override { return m_previousZoom; }
  void setZooms(float zoom) override { m_zoom = m_previousZoom = zoom; }
  bool audioActive() const override { return m_audioActive; }
  const lang::Array<framework::TouchEvent>& touches() const override { return App::touches(); }
  framework::OSInterface* os() const override { return App::os(); }
  lang::String path(const lang::String& name) const override { return App::path(name); }
  void quit(int exitCode) override { App::quit(exitCode); }
  GameCenter* getGameCenter() const override { return m_gameCenter.get(); }
  void openLumenUI() override;
  void openLumenUIAtProfile() override;
  void closeLumenUI() override;
  lua::LuaObject* scripts() const override;

 private:
  float m_zoom;
  float m_previousZoom;
  bool m_audioActive;
  lang::Ptr<io::FileBundle> m_fileBundle;
  lang::Ptr<lua::LuaState> m_luaState;
  lang::Ptr<GameLua> m_gameLua;
  std::unique_ptr<GameCenter> m_gameCenter;
  lang::Ptr<pf::Accelerometer> m_accelerometer;
  lang::Ptr<game::LuaResources> m_luaResources;
  bool m_keyPressed[KEY_COUNT];
  bool m_keyReleased[KEY_COUNT];

  void installBundleIndex();
  void publishPathsAndEdition();
  void loadStartUpFiles();
  void publishKeyNames();
  void applyStoredVolume();
  void startServices(const GameSettings& settings);
  void startGameCenter(gr::Context* context);

  void applyPinchZoom();
  void mirrorKeys();
  void applyVolumeKeys();
  void stepVolume(float step);
  void followTilt(gr::Context* context);
  void turnTo(gr::Context::OrientationType orientation);
  void applyResolutionRequest(gr::Context* context);
};

#endif
