#ifndef HOST_UI_TOUCH_H
#define HOST_UI_TOUCH_H

#include <host/Geometry.h>
#include <host/ui/Object.h>

namespace host::ui {

class View;
class Window;

// One finger on the window, from its beginning to its end: the same object through every phase.
// It keeps the view its beginning hit, which receives all its phases.
class Touch : public Object {
 public:
  enum Phase { BEGAN, MOVED, STATIONARY, ENDED, CANCELLED };

  Touch(int identity, Window* window, Point windowLocation, double timestamp);
  ~Touch() override;

  // The small number the window gave the finger (the game's touch identity).
  int identity() const { return m_identity; }
  Phase phase() const { return m_phase; }
  double timestamp() const { return m_timestamp; }
  // The view the touch began in; null once that view left the window.
  View* view() const { return m_view.get(); }
  Window* window() const { return m_window; }
  Point windowLocation() const { return m_location; }
  Point previousWindowLocation() const { return m_previous; }
  // The location in view's coordinates; the window's when view is null.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;

  // The window's own updates.
  void setView(View* view);
  void update(Phase phase, Point windowLocation, double timestamp);

 private:
  int m_identity;
  Phase m_phase = BEGAN;
  Ref<View> m_view;
  Window* m_window;
  Point m_location;
  Point m_previous;
  double m_timestamp;
};

}  // namespace host::ui

#endif
