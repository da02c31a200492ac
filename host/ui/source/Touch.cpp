/*
 * Tracks one touch's place in window coordinates and converts it to a view's coordinates when
 * asked. The present and previous places start equal, so a new touch shows no movement.
 */
#include <host/ui/Touch.h>
#include <host/ui/View.h>

namespace host::ui {

Touch::Touch(int identity, Window* window, Point windowLocation, double timestamp)
    : m_identity(identity),
      m_window(window),
      m_location(windowLocation),
      m_previous(windowLocation),
      m_timestamp(timestamp) {}

Touch::~Touch() = default;

void Touch::setView(View* view) {
  m_view = view;
}

void Touch::update(Phase phase, Point windowLocation, double timestamp) {
  m_phase = phase;
  // Has to come before m_location is overwritten.
  m_previous = m_location;
  m_location = windowLocation;
  m_timestamp = timestamp;
}

Point Touch::locationInView(const View* view) const {
  // Without a view the answer stays in window coordinates; to convertPointFrom a null source means
  // the window.
  return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFrom(m_previous, nullptr) : m_previous;
}

}  // namespace host::ui
