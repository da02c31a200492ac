#ifndef HOST_UI_BACKKEY_H
#define HOST_UI_BACKKEY_H

#include <functional>

namespace host::ui {

// The Back key (Escape on the desktop) for what the UI shows over the game: each screen, dialog,
// popover or picker that can be backed out of takes the key while it shows, and the last to take
// it is asked first, as it is the one in front. A taker answers whether it went back; one that
// cannot now (a popover that stays up) passes the key on to the one before it. What no taker uses
// goes to the game. Main thread only.
class BackKey {
 public:
  using Taker = std::function<bool()>;

  // owner's taker, asked before every other (a second call for the same owner moves it to the
  // front).
  static void take(const void* owner, Taker goBack);
  // owner no longer takes the key; nothing when it did not.
  static void release(const void* owner);
  // Asks the takers, the front one first, until one went back; answers whether one did.
  static bool press();
};

}  // namespace host::ui

#endif
