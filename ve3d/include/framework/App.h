#ifndef FRAMEWORK_APP_H
#define FRAMEWORK_APP_H

#include <gr/Context.h>
#include <io/PathName.h>
#include <lang/Array.h>
#include <lang/String.h>

#include <cstdint>

namespace framework {

class OSInterface;

// One touch: its identity (only compared), and where it is in screen pixels after the rendering
// context's orientation transform, origin at the top left of the turned screen.
struct TouchEvent {
  intptr_t id = 0;
  int x = 0;
  int y = 0;

  TouchEvent() = default;
  TouchEvent(intptr_t identity, int px, int py) : id(identity), x(px), y(py) {}
};

// Names of the key codes, indexed by App::KeyType.
extern const char* const s_keysz[];

// The application: base class of the game's application object and the process-wide singleton.
// It keeps what every shell delivers (key states, current touches, the quit request) and resolves
// asset paths. Frame, input and activation events arrive through the virtual operations, all on
// the main thread. Owned by the shell, destroyed only through deleteApp().
class App {
 public:
  // Any int is a valid value (codes from outside may lie beyond the table).
  enum KeyType : int {
    KEY_NONE,
    KEY_A,
    KEY_B,
    KEY_C,
    KEY_D,
    KEY_E,
    KEY_F,
    KEY_G,
    KEY_H,
    KEY_I,
    KEY_J,
    KEY_K,
    KEY_L,
    KEY_M,
    KEY_N,
    KEY_O,
    KEY_P,
    KEY_Q,
    KEY_R,
    KEY_S,
    KEY_T,
    KEY_U,
    KEY_V,
    KEY_W,
    KEY_X,
    KEY_Y,
    KEY_Z,
    KEY_PAGEDOWN,
    KEY_PAGEUP,
    KEY_HOME,
    KEY_END,
    KEY_INSERT,
    KEY_DELETE,
    KEY_RETURN,
    KEY_SHIFT,
    KEY_CONTROL,
    KEY_TAB,
    KEY_SPACE,
    KEY_BACKSPACE,
    KEY_PAUSE,
    KEY_ESCAPE,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_UP,
    KEY_DOWN,
    KEY_LBUTTON,
    KEY_MBUTTON,
    KEY_RBUTTON,
    KEY_0,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_MULTIPLY,
    KEY_ADD,
    KEY_SUBTRACT,
    KEY_DIVIDE,
    KEY_LEFTSOFT,
    KEY_RIGHTSOFT,
    KEY_MIDDLE,
    KEY_ASTERISK,
    KEY_HASH,
    KEY_CLEAR,
    KEY_EDIT,
    KEY_SEND,
    KEY_VOLUME_UP,
    KEY_VOLUME_DOWN,
    KEY_GAMING_A,
    KEY_GAMING_B,
    KEY_BACK,
    KEY_MENU,
    KEY_ALT,
    KEY_COUNT
  };

  // The launch settings: filled by the shell, adjusted by the game's configure hook.
  struct Configuration {
    lang::String name;  // the window's title; empty: the program's name
    int width = 0;      // screen width in points
    int height = 0;     // screen height in points
    int bits = 16;      // 32: 8-bit RGBA view, otherwise RGB 5-6-5
    bool fullscreen = true;
    bool showCursor = true;
    bool depthbuffer = false;  // a 16-bit depth buffer on the screen's framebuffer
    bool stencilbuffer = false;
    bool captureMouse = false;
    int iconResourceID = 0;
    const char** usedShaders = nullptr;
    const char** usedParticles = nullptr;
    int idleTime = 1;
    bool debugMemoryAllocs = false;
    int orientation = 0;  // the initial gr::Context orientation of status bar and context
    lang::String dbusInterface;
    int framerate = 60;
    lang::String publisher;
    lang::String product;
    lang::Array<gr::Context::PlatformType> renderer;
    bool singleton = false;
  };

  // Registers the new object as the singleton at once, so get() answers it while the subclass
  // is still being constructed. os is not owned.
  explicit App(OSInterface* os);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // One frame: dt in seconds (0 to 0.1), the rendering context, and a value the shell passes as 3.
  virtual void update(float dt, gr::Context* context, int flags) = 0;
  virtual void keyDown(KeyType key);
  virtual void keyUp(KeyType key);
  virtual void orientationChanged();
  virtual void resolutionChanged();
  virtual void mouseMove(int x, int y);
  virtual void mouseWheel(int delta);
  // Appends the touch, even when one with its identity is there.
  virtual void touchBegan(const TouchEvent& touch);
  // Overwrites the first touch with the same identity; nothing without one.
  virtual void touchMoved(const TouchEvent& touch);
  // Removes the first touch with the same identity; nothing without one.
  virtual void touchEnded(const TouchEvent& touch);
  // Clears every key flag and the touch list, whichever way activation goes.
  virtual void activate(bool active);
  virtual bool activateAudio(bool active);

  // The singleton, or null.
  static App* get();
  static bool initialized();
  // Deletes the singleton (if any) and resets both application-data roots.
  static void deleteApp();

  // Asks the shell to end the process after this frame; the exit status is always 0.
  void quit(int exitCode);
  bool quitRequested() const { return m_quit; }

  // Key codes outside the table are ignored (and read as up).
  void setKeyDown(KeyType key, bool down);
  bool isKeyDown(KeyType key) const;
  // The key's name; "" for a code outside the table.
  static const char* toString(KeyType key);

  const lang::Array<TouchEvent>& touches() const { return m_touches; }

  void setDataPath(const lang::String& path);
  // The default data path, the data path and name joined and normalised; a leading separator of
  // name does not make it absolute.
  lang::String path(const lang::String& name) const;

  OSInterface* os() const { return m_os; }

 private:
  OSInterface* m_os;
  io::PathName m_dataPath;
  bool m_keys[KEY_COUNT];
  bool m_quit;
  int m_exitCode;
  lang::Array<TouchEvent> m_touches;

  static bool isKey(KeyType key) { return key >= 0 && key < KEY_COUNT; }
  int indexOf(const TouchEvent& touch) const;
};

// The game's launch hooks, defined by the game. configure adjusts the launch settings before the
// window is built; init creates the application object, which registers itself as the singleton.
void configure(App::Configuration& config, OSInterface& os);
App* init(OSInterface* os, gr::Context* context);

}  // namespace framework

#endif
