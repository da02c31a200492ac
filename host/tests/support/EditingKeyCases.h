/*
 * Builds a table of short editing scripts with the end state each must reach. A test walks a
 * case's steps in order on an empty field, then compares the field and the pasteboard once, after
 * the last step. Many scripts finish by typing X: where it lands, and what it replaces, shows the
 * caret and selection without asking the field for them.
 */
#ifndef HOST_TESTS_EDITINGKEYCASES_H
#define HOST_TESTS_EDITINGKEYCASES_H

// What the editing keys do in a desktop's one-line text field, as cases that each kind of field
// (the toolkit's TextField, a web page's input) is driven through: the text typed and the keys
// pressed, then the field's text and the pasteboard's, which held PASTEBOARD_BEFORE.

#include <host/EditingKeys.h>

#include <optional>
#include <string>
#include <vector>

namespace edittest {

// Must be on the pasteboard before each case starts, as cases share no state. The paste case
// spells the word out in its expected text, so a change here needs one there too.
const char PASTEBOARD_BEFORE[] = "kept";

// Text typed, or a key pressed with what is held.
struct Step {
  std::string text;
  // Tells the two kinds of step apart: without a value the step types text, with one it presses
  // the key and text is empty.
  std::optional<host::EditingKey> key;
  host::EditingModifiers held;
};

// The table fills this by position, so the order of the fields matters. The pointers refer to
// literals and the constant above, which outlive any copy of a case.
struct Case {
  const char* name;
  bool secure;  // a password field
  std::vector<Step> steps;
  const char* text;
  const char* pasteboard;
};

// In the plain arrow case two Shift+Left presses take the caret from 6 to 4 and select "ef"; the
// plain Left then drops the selection at 4 instead of moving on to 3, hence "abcdXef".
inline std::vector<Case> cases() {
  using Key = host::EditingKey;
  const auto typed = [](const char* text) { return Step{text, std::nullopt, {}}; };
  const auto key = [](Key key, host::EditingModifiers held = {}) { return Step{"", key, held}; };
  // Filled by position, shift before control: swapping the two members in EditingModifiers would
  // still compile but turn each case's keys around.
  const host::EditingModifiers shift{true, false}, control{false, true}, both{true, true};
  return {
      {"Ctrl+A selects all",
       false,
       {typed("abcdef"), key(Key::SELECT_ALL), typed("X")},
       "X",
       PASTEBOARD_BEFORE},
      {"Shift with the arrows selects",
       false,
       {typed("abcdef"), key(Key::LEFT, shift), key(Key::LEFT, shift), typed("X")},
       "abcdX",
       PASTEBOARD_BEFORE},
      {"a plain arrow ends the selection on its side",
       false,
       {typed("abcdef"), key(Key::LEFT, shift), key(Key::LEFT, shift), key(Key::LEFT), typed("X")},
       "abcdXef",
       PASTEBOARD_BEFORE},
      {"Shift+Home selects to the start",
       false,
       {typed("abc def"), key(Key::LEFT), key(Key::HOME, shift), typed("X")},
       "Xf",
       PASTEBOARD_BEFORE},
      {"Shift+End selects to the end",
       false,
       {typed("abc def"), key(Key::HOME), key(Key::RIGHT), key(Key::END, shift), typed("X")},
       "aX",
       PASTEBOARD_BEFORE},
      {"Ctrl+Left goes to the word's start",
       false,
       {typed("abc def"), key(Key::LEFT, control), typed("X")},
       "abc Xdef",
       PASTEBOARD_BEFORE},
      {"Ctrl+Right goes to the word's end",
       false,
       {typed("abc def"), key(Key::HOME), key(Key::RIGHT, control), typed("X")},
       "abcX def",
       PASTEBOARD_BEFORE},
      {"Ctrl+Shift+Left selects the word",
       false,
       {typed("abc def"), key(Key::LEFT, both), typed("X")},
       "abc X",
       PASTEBOARD_BEFORE},
      {"Ctrl+Backspace deletes the word before",
       false,
       {typed("abc def"), key(Key::BACKSPACE, control)},
       "abc ",
       PASTEBOARD_BEFORE},
      {"Ctrl+Delete deletes the word after",
       false,
       {typed("abc def"), key(Key::HOME), key(Key::DELETE, control)},
       " def",
       PASTEBOARD_BEFORE},
      {"Delete deletes the character after",
       false,
       {typed("abcdef"), key(Key::HOME), key(Key::DELETE)},
       "bcdef",
       PASTEBOARD_BEFORE},
      {"Backspace deletes the selection",
       false,
       {typed("abcdef"), key(Key::LEFT, shift), key(Key::LEFT, shift), key(Key::BACKSPACE)},
       "abcd",
       PASTEBOARD_BEFORE},
      {"a paste replaces the selection",
       false,
       {typed("abc"), key(Key::SELECT_ALL), key(Key::PASTE)},
       "kept",
       PASTEBOARD_BEFORE},
      {"a copy is pasted, and the paste copied",
       false,
       {typed("abc"), key(Key::SELECT_ALL), key(Key::COPY), key(Key::END), key(Key::PASTE),
        key(Key::SELECT_ALL), key(Key::COPY)},
       "abcabc",
       "abcabc"},
      {"a cut is pasted",
       false,
       {typed("abcdef"), key(Key::LEFT, shift), key(Key::LEFT, shift), key(Key::CUT), key(Key::HOME),
        key(Key::PASTE)},
       "efabcd",
       "ef"},
      {"a password is neither copied nor cut",
       true,
       {typed("secret"), key(Key::SELECT_ALL), key(Key::COPY), key(Key::CUT)},
       "secret",
       PASTEBOARD_BEFORE},
  };
}

}  // namespace edittest

#endif
