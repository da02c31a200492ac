#ifndef HOST_UI_TEXTINPUT_H
#define HOST_UI_TEXTINPUT_H

#include <string>

namespace host::ui {

// What a responder that takes typing (a text field) implements; it gets the keyboard while it is
// the first responder. There is no on-screen keyboard: the desktop's keyboard types.
class KeyInput {
 public:
  enum class Key { BACKSPACE, DELETE, LEFT, RIGHT, HOME, END, RETURN };

  virtual ~KeyInput() = default;
  // UTF-8 text typed (or composed by an input method) at the caret.
  virtual void insertText(const std::string& text) = 0;
  // An editing key, or Return.
  virtual void pressKey(Key key) = 0;
};

// The keyboard's way to the first responder: the desktop window hands it what is typed, and turns
// its text input on only while the first responder takes typing.
class TextInput {
 public:
  // The first responder when it takes typing, else null.
  static KeyInput* target();
  // Answer whether a responder took the input.
  static bool typeText(const std::string& text);
  static bool pressKey(KeyInput::Key key);
};

}  // namespace host::ui

#endif
