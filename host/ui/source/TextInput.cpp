/*
 * Sends typed text and keys to the first responder if it is a KeyInput, and returns whether there
 * was one.
 */
#include <host/ui/Responder.h>
#include <host/ui/TextInput.h>

namespace host::ui {

KeyInput* TextInput::target() {
  return dynamic_cast<KeyInput*>(Responder::firstResponder());
}

bool TextInput::typeText(const std::string& text) {
  KeyInput* input = target();
  // Empty text is not passed on, but a target still makes the result true.
  if (input && !text.empty()) input->insertText(text);
  return input != nullptr;
}

bool TextInput::pressKey(KeyInput::Key key, EditingModifiers modifiers) {
  KeyInput* input = target();
  if (input) input->pressKey(key, modifiers);
  return input != nullptr;
}

}  // namespace host::ui
