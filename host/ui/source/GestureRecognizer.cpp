/*
 * Judges a stroke step by step and runs the action once when it matches. handleTouch drives the
 * state: touchBegan, touchMoved and touchEnded answer POSSIBLE to go on, or else the verdict. The
 * swipe follows one finger from its start and measures the way it has gone in judge.
 */
#include <host/ui/GestureRecognizer.h>

#include <host/ui/View.h>

#include <cmath>

namespace host::ui {

bool GestureRecognizer::handleTouch(Touch& touch, Touch::Phase phase) {
  if (!m_enabled) return false;
  State next = FAILED;
  switch (phase) {
    case Touch::BEGAN:
      next = touchBegan(touch);
      break;
    case Touch::MOVED:
    case Touch::STATIONARY:
      next = touchMoved(touch);
      break;
    case Touch::ENDED:
      next = touchEnded(touch);
      break;
    case Touch::CANCELLED:
      // Called so the gesture can let go of its touch; the answer is dropped and next stays
      // FAILED.
      touchEnded(touch);
      break;
  }
  // A stroke is judged once: a new one starts from a beginning the gesture takes up.
  if (phase == Touch::BEGAN && next == POSSIBLE) m_state = POSSIBLE;
  // Once judged, a stroke stays so: moves after a recognized swipe do not run the action again.
  if (m_state != POSSIBLE || next == POSSIBLE) return false;
  m_state = next;
  if (m_state != RECOGNIZED) return false;
  // Keeps the recognizer alive should the action drop it.
  const Ref<GestureRecognizer> keep(this);
  m_action(*this);
  return true;
}

GestureRecognizer::State SwipeGestureRecognizer::touchBegan(Touch& touch) {
  // A second finger while one is down is no swipe.
  if (m_touch) return FAILED;
  m_touch = &touch;
  m_start = touch.windowLocation();
  m_startTime = touch.timestamp();
  return POSSIBLE;
}

GestureRecognizer::State SwipeGestureRecognizer::touchMoved(Touch& touch) {
  return &touch == m_touch ? judge(touch) : FAILED;
}

GestureRecognizer::State SwipeGestureRecognizer::touchEnded(Touch& touch) {
  const State state = &touch == m_touch ? judge(touch) : FAILED;
  m_touch = nullptr;
  // No more moves can follow, so a stroke still undecided has failed.
  return state == POSSIBLE ? FAILED : state;
}

GestureRecognizer::State SwipeGestureRecognizer::judge(Touch& touch) const {
  if (touch.timestamp() - m_startTime > MAX_SECONDS) return FAILED;
  // In the view's coordinates, so a turned view swipes along its own axes.
  const Point start = view() ? view()->convertPointFrom(m_start, nullptr) : m_start;
  const Point now = touch.locationInView(view());
  const float dx = now.x - start.x, dy = now.y - start.y;
  // The longer axis decides, a tie counting as horizontal: dx = 40, dy = -10 is 40 along and 10
  // across, to the RIGHT.
  const bool horizontal = std::fabs(dx) >= std::fabs(dy);
  const float along = horizontal ? std::fabs(dx) : std::fabs(dy);
  const float across = horizontal ? std::fabs(dy) : std::fabs(dx);
  if (across > MAX_DEVIATION) return FAILED;
  if (along < MIN_DISTANCE) return POSSIBLE;
  const unsigned direction = horizontal ? (dx > 0 ? RIGHT : LEFT) : (dy > 0 ? DOWN : UP);
  // A stroke long enough but in an unwanted direction stays open, since the finger may still turn
  // back in time.
  return (m_direction & direction) ? RECOGNIZED : POSSIBLE;
}

}  // namespace host::ui
