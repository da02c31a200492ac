/*
 * Keeps the input and lifetime state of the running application: which keys are held, which
 * touches are active, whether a quit was requested and where its data lies. The constructor
 * registers the object in GlobalStorage, where get() finds it until it is destroyed. Key and touch
 * state changes only through the calls made here, and activate() wipes both.
 */
#include <framework/App.h>
#include <framework/OSInterface.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <lang/GlobalStorage.h>

#include <algorithm>

namespace framework {

// Indexed directly by key code in toString(), so the order must follow KeyType: code 0 gives
// "NONE", 1 gives "A". The assertion below catches a wrong count, not two swapped names.
const char* const s_keysz[] = {
    "NONE",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "PAGEDOWN",
    "PAGEUP",
    "HOME",
    "END",
    "INSERT",
    "DELETE",
    "RETURN",
    "SHIFT",
    "CONTROL",
    "TAB",
    "SPACE",
    "BACKSPACE",
    "PAUSE",
    "ESCAPE",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "LEFT",
    "RIGHT",
    "UP",
    "DOWN",
    "LBUTTON",
    "MBUTTON",
    "RBUTTON",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "MULTIPLY",
    "ADD",
    "SUBTRACT",
    "DIVIDE",
    "LEFTSOFT",
    "RIGHTSOFT",
    "MIDDLE",
    "ASTERISK",
    "HASH",
    "CLEAR",
    "EDIT",
    "SEND",
    "VOLUME_UP",
    "VOLUME_DOWN",
    "KEY_GAMING_A",
    "KEY_GAMING_B",
    "KEY_BACK",
    "KEY_MENU",
    "KEY_ALT",
};
static_assert(sizeof(s_keysz) / sizeof(s_keysz[0]) == App::KEY_COUNT, "one name per key code");

App::App(OSInterface* os) : m_os(os), m_quit(false), m_exitCode(0) {
  std::fill(m_keys, m_keys + KEY_COUNT, false);
  lang::GlobalStorage::sm_instance.m_app = this;
}

App::~App() {
  // A later App may have taken over the registration; destroying the older one must not clear it.
  if (lang::GlobalStorage::sm_instance.m_app == this) lang::GlobalStorage::sm_instance.m_app = nullptr;
}

void App::keyDown(KeyType) {}
void App::keyUp(KeyType) {}
void App::orientationChanged() {}
void App::resolutionChanged() {}
void App::mouseMove(int, int) {}
void App::mouseWheel(int) {}

void App::touchBegan(const TouchEvent& touch) {
  m_touches.add(touch);
}

void App::touchMoved(const TouchEvent& touch) {
  const int index = indexOf(touch);
  // A move for an id that is not in the list is dropped, not added as a new touch.
  if (index >= 0) m_touches[index] = touch;
}

void App::touchEnded(const TouchEvent& touch) {
  const int index = indexOf(touch);
  if (index >= 0) m_touches.remove(index);
}

int App::indexOf(const TouchEvent& touch) const {
  for (int i = 0; i < m_touches.size(); ++i) {
    if (m_touches[i].id == touch.id) return i;
  }
  return -1;
}

// Runs for both activation and deactivation: a key or finger released while the program is away
// may never be reported, and would otherwise stay held.
void App::activate(bool) {
  std::fill(m_keys, m_keys + KEY_COUNT, false);
  m_touches.clear();
}

bool App::activateAudio(bool) {
  return true;
}

App* App::get() {
  return lang::GlobalStorage::sm_instance.m_app;
}

bool App::initialized() {
  return get() != nullptr;
}

void App::deleteApp() {
  // Deleting null does nothing, so this may be called without an App.
  delete get();
  lang::GlobalStorage::sm_instance.m_app = nullptr;
  io::AppDataInputStream::setRootPath("");
  io::AppDataOutputStream::setRootPath("");
}

void App::quit(int exitCode) {
  // Only records the request; the caller's current frame still runs to its end.
  m_quit = true;
  m_exitCode = exitCode;
}

void App::setKeyDown(KeyType key, bool down) {
  if (isKey(key)) m_keys[key] = down;
}

bool App::isKeyDown(KeyType key) const {
  return isKey(key) && m_keys[key];
}

const char* App::toString(KeyType key) {
  return isKey(key) ? s_keysz[key] : "";
}

void App::setDataPath(const lang::String& path) {
  m_dataPath = io::PathName(path);
}

lang::String App::path(const lang::String& name) const {
  // Joined anew on each call, so a changed default path or data path applies from the next
  // look-up.
  const io::PathName dataFolder(m_os->getDefaultDataPath(), m_dataPath.path());
  const io::PathName file(name);
  return io::PathName(dataFolder.path(), file.path()).path();
}

}  // namespace framework
