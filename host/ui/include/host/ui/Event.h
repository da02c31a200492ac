#ifndef HOST_UI_EVENT_H
#define HOST_UI_EVENT_H

#include <host/ui/Responder.h>
#include <host/ui/Touch.h>

namespace host::ui {

// One delivery of touches: every touch on the window at that moment, each in its phase. An event
// may be kept after its delivery; it then still lists the same touch objects (which move on).
class Event : public Object {
 public:
  Event(TouchSet touches, double timestamp) : m_touches(std::move(touches)), m_timestamp(timestamp) {}

  const TouchSet& allTouches() const { return m_touches; }
  // The touches that began in view.
  TouchSet touchesForView(const View* view) const;
  double timestamp() const { return m_timestamp; }

 private:
  TouchSet m_touches;
  double m_timestamp;
};

}  // namespace host::ui

#endif
