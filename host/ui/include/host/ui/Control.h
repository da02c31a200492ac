#ifndef HOST_UI_CONTROL_H
#define HOST_UI_CONTROL_H

#include <host/ui/View.h>

#include <functional>
#include <vector>

namespace host::ui {

// A view that turns touches into actions: targets register an action for the control events they
// want. A touch that begins inside highlights the control while it stays inside; lifting it
// inside sends touch-up-inside, outside touch-up-outside. A disabled control takes no touches.
// What it cannot do: the platform's enlarged tracking area around the bounds.
class Control : public View {
 public:
  enum ControlEvent : unsigned {
    TOUCH_DOWN = 1 << 0,
    TOUCH_DRAG_INSIDE = 1 << 2,
    TOUCH_DRAG_OUTSIDE = 1 << 3,
    TOUCH_UP_INSIDE = 1 << 6,
    TOUCH_UP_OUTSIDE = 1 << 7,
    TOUCH_CANCEL = 1 << 8,
    VALUE_CHANGED = 1 << 12,
    EDITING_DID_BEGIN = 1 << 16,
    EDITING_CHANGED = 1 << 17,
    EDITING_DID_END = 1 << 18,
  };
  // The event is null for actions sent by sendActionsForControlEvents.
  using Action = std::function<void(Control& sender, Event* event)>;

  explicit Control(const Rect& frame = Rect{});

  // target (not owned) only names the action for removeTarget.
  void addTarget(const void* target, Action action, unsigned controlEvents);
  // Removes target's actions for those events; a null target removes everyone's.
  void removeTarget(const void* target, unsigned controlEvents);
  // Runs the actions registered for any of controlEvents, in the order added.
  void sendActionsForControlEvents(unsigned controlEvents, Event* event = nullptr);

  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  bool isTracking() const { return m_tracking; }

  View* hitTest(Point point, const Event* event) override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 protected:
  // Told after the enabled, selected or highlighted state changed (subclasses redraw).
  virtual void stateChanged() { setNeedsDisplay(); }

 private:
  struct Target {
    const void* target;
    Action action;
    unsigned events;
  };
  std::vector<Target> m_targets;
  bool m_enabled = true;
  bool m_selected = false;
  bool m_highlighted = false;
  bool m_tracking = false;

  bool touchInside(const Touch& touch, const Event* event) const;
};

}  // namespace host::ui

#endif
