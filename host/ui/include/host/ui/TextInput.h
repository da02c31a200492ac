#ifndef HOST_UI_TEXTINPUT_H
#define HOST_UI_TEXTINPUT_H

#include <host/EditingKeys.h>

#include <string>

namespace host::ui {

// What a responder that takes typing (a text field) implements; it gets the keyboard while it is
// the first responder. There is no on-screen keyboard: the desktop's keyboard types.
class KeyInput {
 public:
  using Key = host::EditingKey;

  virtual ~KeyInput() = default;
  // UTF-8 text typed (or composed by an input method) at the caret.
  virtual void insertText(const std::string& text) = 0;
  // An editing key, Return, or a shortcut of the selection or the clipboard.
  virtual void pressKey(Key key, EditingModifiers modifiers) = 0;
};

// The keyboard's way to the first responder: the desktop window hands it what is typed, and turns
// its text input on only while the first responder takes typing.
class TextInput {
 public:
  // The first responder when it takes typing, else null.
  static KeyInput* target();
  // Answer whether a responder took the input.
  static bool typeText(const std::string& text);
  static bool pressKey(KeyInput::Key key, EditingModifiers modifiers = {});
};

}  // namespace host::ui

#endif
