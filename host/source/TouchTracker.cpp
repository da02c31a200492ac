/*
 * Gives each pointer that goes down a touch identity and keeps it until the pointer ends. A
 * default Touch answers a pointer that is already down, is unknown, or comes second where only one
 * touch is allowed.
 */
#include <host/TouchTracker.h>

#include <algorithm>

namespace host {

Touch TouchTracker::begin(Pointer pointer, Point location, bool multipleTouches) {
  if (find(pointer) || (!multipleTouches && !m_down.empty())) return Touch();
  const Touch touch{freeIdentity(), location};
  m_down.push_back(Entry{pointer, touch});
  return touch;
}

Touch TouchTracker::move(Pointer pointer, Point location) {
  Entry* entry = find(pointer);
  if (!entry) return Touch();
  entry->touch.location = location;
  return entry->touch;
}

Touch TouchTracker::end(Pointer pointer, Point location) {
  // Moving first puts the final location into the returned touch; an unknown pointer changes
  // nothing.
  const Touch touch = move(pointer, location);
  m_down.erase(
      std::remove_if(m_down.begin(), m_down.end(), [&](const Entry& e) { return e.pointer == pointer; }),
      m_down.end());
  return touch;
}

std::vector<Touch> TouchTracker::endAll() {
  std::vector<Touch> touches;
  for (const Entry& entry : m_down) touches.push_back(entry.touch);
  m_down.clear();
  return touches;
}

TouchTracker::Entry* TouchTracker::find(Pointer pointer) {
  auto it = std::find_if(m_down.begin(), m_down.end(), [&](const Entry& e) { return e.pointer == pointer; });
  // Points into m_down, so it holds only until an entry is added or removed.
  return it == m_down.end() ? nullptr : &*it;
}

int TouchTracker::freeIdentity() const {
  // Takes the smallest free number: with 1 and 3 down, the next is 2.
  int identity = 1;
  while (
      std::any_of(m_down.begin(), m_down.end(), [&](const Entry& e) { return e.touch.identity == identity; }))
    ++identity;
  return identity;
}

}  // namespace host
