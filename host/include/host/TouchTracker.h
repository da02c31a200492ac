#ifndef HOST_TOUCHTRACKER_H
#define HOST_TOUCHTRACKER_H

#include <host/View.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// Gives the pointers that are down (the mouse, each finger of each touch device) the small touch
// identities of the views, and remembers where each touch was last.
class TouchTracker {
 public:
  using Pointer = std::pair<int64_t, int64_t>;  // device, finger

  // The touch of a pointer going down: the smallest identity no touch holds. Identity 0 (no
  // touch) when the pointer is already down, or another touch is down and multiple touches are
  // off.
  Touch begin(Pointer pointer, Point location, bool multipleTouches);
  // The touch of a pointer that moved; identity 0 when it is not down.
  Touch move(Pointer pointer, Point location);
  // The touch of a pointer going up, whose identity is free again; identity 0 when it was not down.
  Touch end(Pointer pointer, Point location);
  // Every touch down, at its last location, oldest first; all identities are free again.
  std::vector<Touch> endAll();

 private:
  struct Entry {
    Pointer pointer;
    Touch touch;
  };
  std::vector<Entry> m_down;

  Entry* find(Pointer pointer);
  int freeIdentity() const;
};

}  // namespace host

#endif
