#ifndef HOST_UI_GESTURERECOGNIZER_H
#define HOST_UI_GESTURERECOGNIZER_H

#include <host/ui/Touch.h>

#include <functional>

namespace host::ui {

// Watches the touches that begin in its view or the view's subviews, before the view they began
// in gets them, and runs its action when it recognizes its gesture; the touch then leaves that
// view (cancelled) unless told otherwise. What it cannot do: several recognizers negotiating,
// continuous gestures, delaying touches.
class GestureRecognizer : public Object {
 public:
  enum State { POSSIBLE, RECOGNIZED, FAILED };
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action) : m_action(std::move(action)) {}

  // The view it is attached to (not owned; View::addGestureRecognizer sets it).
  View* view() const { return m_view; }
  void setView(View* view) { m_view = view; }
  State state() const { return m_state; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
  void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

  // The window's: one phase of a touch of the view's subtree. Answers true when the gesture was
  // recognized by it (the action has run).
  bool handleTouch(Touch& touch, Touch::Phase phase);

 protected:
  // Answer the state the touch leads to.
  virtual State touchBegan(Touch& touch) = 0;
  virtual State touchMoved(Touch& touch) = 0;
  virtual State touchEnded(Touch& touch) = 0;

 private:
  Action m_action;
  View* m_view = nullptr;
  State m_state = POSSIBLE;
  bool m_enabled = true;
  bool m_cancelsTouchesInView = true;
};

// A quick straight stroke of one finger in one of its directions: at least MIN_DISTANCE points
// along it, at most MAX_DEVIATION across, within MAX_SECONDS.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  enum Direction : unsigned { RIGHT = 1 << 0, LEFT = 1 << 1, UP = 1 << 2, DOWN = 1 << 3 };
  static constexpr float MIN_DISTANCE = 50;
  static constexpr float MAX_DEVIATION = 40;
  static constexpr double MAX_SECONDS = 0.5;

  explicit SwipeGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

  unsigned direction() const { return m_direction; }
  // One or more of Direction.
  void setDirection(unsigned direction) { m_direction = direction; }

 protected:
  State touchBegan(Touch& touch) override;
  State touchMoved(Touch& touch) override;
  State touchEnded(Touch& touch) override;

 private:
  unsigned m_direction = RIGHT;
  Touch* m_touch = nullptr;  // the stroke's finger, while it is down
  Point m_start;
  double m_startTime = 0;

  State judge(Touch& touch) const;
};

}  // namespace host::ui

#endif
