#ifndef GAMEHOST_H
#define GAMEHOST_H

#include <framework/App.h>
#include <lang/Array.h>
#include <lang/String.h>

class GameCenter;

namespace lua {
class LuaObject;
}

// What the game's script interface (GameLua and its bindings) and the social-network client's glue
// (GameLumen) ask of the application that runs them: the view zoom, the sound, the frame's
// touches, the platform, asset paths, the way out, the game service, the social-network client's
// screens and the scripts. GameApp implements it and hands itself to its GameLua.
class GameHost {
 public:
  // The view zoom of pinch and wheel, and the zoom before the last wheel step; the game frame
  // reads both and the scripts' world scale sets both.
  virtual float zoom() const = 0;
  virtual float previousZoom() const = 0;
  virtual void setZooms(float zoom) = 0;
  // Whether the game's sound is on; switching it on answers false when the output would not start.
  virtual bool audioActive() const = 0;
  virtual bool activateAudio(bool active) = 0;
  // The touches down in this frame, in pixels.
  virtual const lang::Array<framework::TouchEvent>& touches() const = 0;
  // The platform: frame updates, sleep, the data folder.
  virtual framework::OSInterface* os() const = 0;
  // The asset path of a name in the data folder.
  virtual lang::String path(const lang::String& name) const = 0;
  // Ends the process after this frame.
  virtual void quit(int exitCode) = 0;
  // The game service, or null while there is none.
  virtual GameCenter* getGameCenter() const = 0;
  // The social-network client's screens over the game: the game's frames and sound stop while they
  // are open (see GameLumen).
  virtual void openLumenUI() = 0;
  virtual void openLumenUIAtProfile() = 0;
  virtual void closeLumenUI() = 0;
  // The scripts' global table (the GameLua's own), where the glue calls the scripts back.
  virtual lua::LuaObject* scripts() const = 0;

 protected:
  ~GameHost() = default;
};

#endif
