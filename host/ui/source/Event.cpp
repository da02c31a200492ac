/*
 * Picks out an event's touches that belong to exactly the given view, subviews not included.
 */
#include <host/ui/Event.h>

namespace host::ui {

TouchSet Event::touchesForView(const View* view) const {
  TouchSet result;
  for (const Ref<Touch>& touch : m_touches) {
    if (touch->view() == view) result.push_back(touch);
  }
  return result;
}

}  // namespace host::ui
