#ifndef HOST_EDITINGKEYS_H
#define HOST_EDITINGKEYS_H

namespace host {

// The keys that edit text where it is typed (the toolkit's text fields, a web page's fields), as a
// desktop keyboard gives them: the editing keys, and the shortcuts of the selection and the
// clipboard (Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V).
enum class EditingKey {
  BACKSPACE,
  DELETE,
  LEFT,
  RIGHT,
  HOME,
  END,
  RETURN,
  TAB,
  SELECT_ALL,
  COPY,
  CUT,
  PASTE
};

// What is held with an editing key: Shift extends the selection from where it began, Ctrl moves
// and deletes a word at a time.
struct EditingModifiers {
  bool shift = false;
  bool control = false;
};

}  // namespace host

#endif
