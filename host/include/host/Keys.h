#ifndef HOST_KEYS_H
#define HOST_KEYS_H

#include <optional>
#include <string>

namespace host {

// The keys the desktop hands the application, named for what they do. Escape (and the keyboard's
// Back key) is the phone's BACK, the Menu key and F10 its MENU, the media volume keys and + and -
// (of the main keys or the keypad) its volume keys.
enum class Key {
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  NUM_0,
  NUM_1,
  NUM_2,
  NUM_3,
  NUM_4,
  NUM_5,
  NUM_6,
  NUM_7,
  NUM_8,
  NUM_9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F11,
  F12,
  LEFT,
  RIGHT,
  UP,
  DOWN,
  PAGEUP,
  PAGEDOWN,
  HOME,
  END,
  INSERT,
  DELETE,
  RETURN,
  TAB,
  SPACE,
  BACKSPACE,
  PAUSE,
  SHIFT,
  CONTROL,
  ALT,
  MULTIPLY,
  DIVIDE,
  BACK,
  MENU,
  VOLUME_UP,
  VOLUME_DOWN,
  COUNT
};

// The key's name ("A", "0", "F1", "BACK", "VOLUME_UP"), as recordings write it.
const char* keyName(Key key);
std::optional<Key> keyNamed(const std::string& name);

// The key an SDL key code stands for, none for keys the application is not given.
std::optional<Key> keyOfSdlKeycode(int keycode);

// Receives the keys and the mouse wheel of the window the view is the root of.
class KeyHandler {
 public:
  virtual ~KeyHandler() = default;
  virtual void keyPressed(Key key) = 0;
  virtual void keyReleased(Key key) = 0;
  // steps > 0 away from the user, < 0 towards.
  virtual void wheelTurned(int steps) = 0;
};

}  // namespace host

#endif
