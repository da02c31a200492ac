#ifndef HOST_UI_TEXTFIELD_H
#define HOST_UI_TEXTFIELD_H

#include <host/ui/Control.h>
#include <host/ui/Font.h>
#include <host/ui/TextInput.h>

#include <algorithm>
#include <string>

namespace host::ui {

class TextField;

// A range of a text in UTF-16 code units, as the platform counts text.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
};

// Told of a text field's editing, in this order: shouldBeginEditing, didBeginEditing, then per
// change shouldChangeCharacters (the change is made only when it answers true), shouldReturn for
// the return key, and on leaving shouldEndEditing, didEndEditing. Every method has a default.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool shouldBeginEditing(TextField&) { return true; }
  virtual void didBeginEditing(TextField&) {}
  // range: the UTF-16 units replaced; replacement: the UTF-8 text put in their place.
  virtual bool shouldChangeCharacters(TextField&, TextRange /*range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool shouldReturn(TextField&) { return true; }
  virtual bool shouldEndEditing(TextField&) { return true; }
  virtual void didEndEditing(TextField&) {}
};

// One line of editable text. A tap makes it the first responder (editing begins); it keeps the
// role until it resigns, whatever is tapped elsewhere. Typing replaces the selection, or inserts at
// the caret; the editing keys work as in a desktop's text field (Shift extends the selection, Ctrl
// goes a word at a time, Ctrl+A selects all, and copy, cut and paste reach host::Pasteboard). Secure
// entry shows a bullet per character, and its text is neither copied nor cut. The keyboard settings
// are kept for the callers only: there is no on-screen keyboard. What it cannot do: selecting with
// the pointer, undo, placeholder text, clear buttons, borders, scrolling a text longer than it.
class TextField : public Control, public KeyInput {
 public:
  enum KeyboardType { KEYBOARD_DEFAULT = 0, KEYBOARD_EMAIL = 7 };
  enum ReturnKeyType { RETURN_DEFAULT = 0, RETURN_DONE = 9 };

  explicit TextField(const Rect& frame = Rect{});

  const std::string& text() const { return m_text; }
  // Puts the caret at the end; asks the delegate nothing.
  void setText(const std::string& text);
  const Font& font() const { return m_font; }
  void setFont(const Font& font);
  const Color& textColor() const { return m_textColor; }
  void setTextColor(const Color& color);
  bool isSecureTextEntry() const { return m_secure; }
  void setSecureTextEntry(bool secure);
  bool autocapitalizes() const { return m_autocapitalizes; }
  void setAutocapitalizes(bool on) { m_autocapitalizes = on; }
  bool autocorrects() const { return m_autocorrects; }
  void setAutocorrects(bool on) { m_autocorrects = on; }
  KeyboardType keyboardType() const { return m_keyboardType; }
  void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
  ReturnKeyType returnKeyType() const { return m_returnKeyType; }
  void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
  TextFieldDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

  bool isEditing() const { return isFirstResponder(); }
  // The caret, in UTF-16 units from the start.
  size_t caret() const;
  // What is drawn: the text, or a bullet per character when secure.
  std::string displayedText() const;

  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& text) override;
  void pressKey(Key key, EditingModifiers modifiers) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  std::string m_text;
  // At character boundaries of m_text: the selection runs from the anchor, where it began, to the
  // caret; it is empty when they are one.
  size_t m_caretByte = 0;
  size_t m_anchorByte = 0;
  Font m_font = Font::systemFont(12);
  Color m_textColor = Color::black();
  bool m_secure = false;
  bool m_autocapitalizes = true;
  bool m_autocorrects = true;
  KeyboardType m_keyboardType = KEYBOARD_DEFAULT;
  ReturnKeyType m_returnKeyType = RETURN_DEFAULT;
  TextFieldDelegate* m_delegate = nullptr;

  // text as drawn.
  std::string shown(const std::string& text) const;
  size_t selectionStart() const { return std::min(m_anchorByte, m_caretByte); }
  size_t selectionEnd() const { return std::max(m_anchorByte, m_caretByte); }
  // The caret to byte; the anchor stays where it is when the selection is extended.
  void moveCaret(size_t byte, bool extend);
  // Replaces the bytes [from, to) with replacement when the delegate allows it.
  void replace(size_t from, size_t to, const std::string& replacement);
  void replaceSelection(const std::string& replacement) {
    replace(selectionStart(), selectionEnd(), replacement);
  }
  void paste(std::string text);
  // The byte offset of the character boundary before or after byte.
  size_t previousBoundary(size_t byte) const;
  size_t nextBoundary(size_t byte) const;
  // Where a step from byte ends: the next character, or the edge of the next word.
  size_t stepFrom(size_t byte, bool forward, bool byWord) const;
  // The start of the word before byte, or the end of the word after it.
  size_t wordEdge(size_t byte, bool forward) const;
};

}  // namespace host::ui

#endif
