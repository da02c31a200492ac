/*
 * Translates between Key values, their text names and SDL keycodes. Names are found by position in
 * one table; keycodes are mapped by arithmetic where they run in sequence and by a table scan
 * otherwise. Several keycodes may lead to one Key, so that mapping has no single way back. Unknown
 * input gives an empty name or an empty optional.
 */
#include <host/Keys.h>

#include <SDL.h>

#include <iterator>

namespace host {

namespace {

// The index is the Key's numeric value, so the order must follow the enum: 26 letters and 10
// digits put "F1" at index 36. F10 has no name, as its keycode means MENU.
const char* const NAMES[] = {
    "A",       "B",      "C",        "D",      "E",    "F",     "G",         "H",           "I",
    "J",       "K",      "L",        "M",      "N",    "O",     "P",         "Q",           "R",
    "S",       "T",      "U",        "V",      "W",    "X",     "Y",         "Z",           "0",
    "1",       "2",      "3",        "4",      "5",    "6",     "7",         "8",           "9",
    "F1",      "F2",     "F3",       "F4",     "F5",   "F6",    "F7",        "F8",          "F9",
    "F11",     "F12",    "LEFT",     "RIGHT",  "UP",   "DOWN",  "PAGEUP",    "PAGEDOWN",    "HOME",
    "END",     "INSERT", "DELETE",   "RETURN", "TAB",  "SPACE", "BACKSPACE", "PAUSE",       "SHIFT",
    "CONTROL", "ALT",    "MULTIPLY", "DIVIDE", "BACK", "MENU",  "VOLUME_UP", "VOLUME_DOWN",
};
// Catches a missing or surplus name, but not two that are swapped.
static_assert(std::size(NAMES) == size_t(Key::COUNT), "one name per key");

struct SdlKey {
  SDL_Keycode keycode;
  Key key;
};

// Letters, digits and function keys come in runs; these are the rest.
const SdlKey SDL_KEYS[] = {
    {SDLK_F11, Key::F11},
    {SDLK_F12, Key::F12},
    {SDLK_LEFT, Key::LEFT},
    {SDLK_RIGHT, Key::RIGHT},
    {SDLK_UP, Key::UP},
    {SDLK_DOWN, Key::DOWN},
    {SDLK_PAGEUP, Key::PAGEUP},
    {SDLK_PAGEDOWN, Key::PAGEDOWN},
    {SDLK_HOME, Key::HOME},
    {SDLK_END, Key::END},
    {SDLK_INSERT, Key::INSERT},
    {SDLK_DELETE, Key::DELETE},
    {SDLK_RETURN, Key::RETURN},
    {SDLK_KP_ENTER, Key::RETURN},
    {SDLK_TAB, Key::TAB},
    {SDLK_SPACE, Key::SPACE},
    {SDLK_BACKSPACE, Key::BACKSPACE},
    {SDLK_PAUSE, Key::PAUSE},
    {SDLK_LSHIFT, Key::SHIFT},
    {SDLK_RSHIFT, Key::SHIFT},
    {SDLK_LCTRL, Key::CONTROL},
    {SDLK_RCTRL, Key::CONTROL},
    {SDLK_LALT, Key::ALT},
    {SDLK_RALT, Key::ALT},
    {SDLK_KP_MULTIPLY, Key::MULTIPLY},
    {SDLK_KP_PLUS, Key::VOLUME_UP},
    {SDLK_KP_MINUS, Key::VOLUME_DOWN},
    {SDLK_KP_DIVIDE, Key::DIVIDE},
    {SDLK_ESCAPE, Key::BACK},
    {SDLK_AC_BACK, Key::BACK},
    {SDLK_MENU, Key::MENU},
    {SDLK_APPLICATION, Key::MENU},
    {SDLK_F10, Key::MENU},
    {SDLK_VOLUMEUP, Key::VOLUME_UP},
    {SDLK_PLUS, Key::VOLUME_UP},
    {SDLK_EQUALS, Key::VOLUME_UP},  // + without Shift on most layouts
    {SDLK_VOLUMEDOWN, Key::VOLUME_DOWN},
    {SDLK_MINUS, Key::VOLUME_DOWN},
};

// Right only while the enum keeps each run consecutive and in SDL's order.
Key offset(Key first, int by) {
  return Key(int(first) + by);
}

}  // namespace

const char* keyName(Key key) {
  // The cast turns a negative value into a huge one, so the single comparison below covers both
  // ends.
  const size_t index = size_t(key);
  return index < std::size(NAMES) ? NAMES[index] : "";
}

// The match is exact, case included: "F1" is found, "f1" is not.
std::optional<Key> keyNamed(const std::string& name) {
  for (size_t i = 0; i < std::size(NAMES); ++i) {
    if (name == NAMES[i]) return Key(i);
  }
  return std::nullopt;
}

std::optional<Key> keyOfSdlKeycode(int keycode) {
  // SDL's letter keycodes are the lowercase ASCII codes: SDLK_c - SDLK_a is 2, which gives Key::C.
  if (keycode >= SDLK_a && keycode <= SDLK_z) return offset(Key::A, keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return offset(Key::NUM_0, keycode - SDLK_0);
  if (keycode >= SDLK_F1 && keycode <= SDLK_F9) return offset(Key::F1, keycode - SDLK_F1);
  for (const SdlKey& entry : SDL_KEYS) {
    if (entry.keycode == keycode) return entry.key;
  }
  return std::nullopt;
}

}  // namespace host
