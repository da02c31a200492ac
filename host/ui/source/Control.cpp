/*
 * Turns the touches of a view into control events and calls the actions registered for them. A
 * stroke runs from touchesBegan to touchesEnded or touchesCancelled with m_tracking set in
 * between; without it, moves and ends are ignored. The highlight follows the finger in and out,
 * and the setters for enabled, selected and highlighted call stateChanged only when the value
 * differs.
 */
#include <host/ui/Control.h>

#include <host/ui/Event.h>

#include <algorithm>

namespace host::ui {

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(const void* target, Action action, unsigned controlEvents) {
  m_targets.push_back({target, std::move(action), controlEvents});
}

// A null target matches every entry. An entry loses just the given events and goes once none are
// left: one for TOUCH_DOWN | TOUCH_UP_INSIDE stays on for TOUCH_UP_INSIDE when TOUCH_DOWN is
// removed.
void Control::removeTarget(const void* target, unsigned controlEvents) {
  for (Target& entry : m_targets) {
    if (!target || entry.target == target) entry.events &= ~controlEvents;
  }
  m_targets.erase(
      std::remove_if(m_targets.begin(), m_targets.end(), [](const Target& t) { return t.events == 0; }),
      m_targets.end());
}

void Control::sendActionsForControlEvents(unsigned controlEvents, Event* event) {
  // An action may remove this control or change the targets.
  const Ref<Control> keep(this);
  // From a copy, an action added meanwhile waits for the next event, and one removed meanwhile
  // still runs in this round.
  const std::vector<Target> targets = m_targets;
  for (const Target& entry : targets) {
    if (entry.events & controlEvents) entry.action(*this, event);
  }
}

void Control::setEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  stateChanged();
}

void Control::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  stateChanged();
}

void Control::setHighlighted(bool highlighted) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  stateChanged();
}

// A disabled control takes no touches, nor do its subviews.
View* Control::hitTest(Point point, const Event* event) {
  return m_enabled ? View::hitTest(point, event) : nullptr;
}

bool Control::touchInside(const Touch& touch, const Event* event) const {
  return pointInside(touch.locationInView(this), event);
}

void Control::touchesBegan(const TouchSet&, Event* event) {
  m_tracking = true;
  setHighlighted(true);
  sendActionsForControlEvents(TOUCH_DOWN, event);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
  if (!m_tracking) return;
  const bool inside = touchInside(*touches.front(), event);
  setHighlighted(inside);
  sendActionsForControlEvents(inside ? TOUCH_DRAG_INSIDE : TOUCH_DRAG_OUTSIDE, event);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
  if (!m_tracking) return;
  // Cleared before the actions run, so they find the stroke over.
  m_tracking = false;
  setHighlighted(false);
  sendActionsForControlEvents(touchInside(*touches.front(), event) ? TOUCH_UP_INSIDE : TOUCH_UP_OUTSIDE,
                              event);
}

void Control::touchesCancelled(const TouchSet&, Event* event) {
  if (!m_tracking) return;
  m_tracking = false;
  setHighlighted(false);
  sendActionsForControlEvents(TOUCH_CANCEL, event);
}

}  // namespace host::ui
