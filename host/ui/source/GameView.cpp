/*
 * Passes touches on to the game's TouchHandler as identities and points in this view's
 * coordinates. Without multiple touch one finger at a time is followed: m_onlyTouch holds its
 * identity, 0 meaning none. The handler is called only if one is set and some touches are left
 * after that choice.
 */
#include <host/ui/GameView.h>
#include <host/ui/Touch.h>

namespace host::ui {

std::vector<host::Touch> GameView::gameTouches(const TouchSet& touches, bool began) {
  std::vector<host::Touch> result;
  for (const Ref<Touch>& touch : touches) {
    if (!m_view.isMultipleTouchEnabled()) {
      if (began && m_onlyTouch == 0) m_onlyTouch = touch->identity();
      // With 5 down, 6 is dropped; after 5 has gone 6 still is, since only a beginning can claim
      // the free place.
      if (touch->identity() != m_onlyTouch) continue;
    }
    result.push_back({touch->identity(), touch->locationInView(this)});
  }
  return result;
}

void GameView::touchesGone(const TouchSet& touches) {
  for (const Ref<Touch>& touch : touches) {
    if (touch->identity() == m_onlyTouch) m_onlyTouch = 0;
  }
}

void GameView::touchesBegan(const TouchSet& touches, Event*) {
  const std::vector<host::Touch> taken = gameTouches(touches, true);
  TouchHandler* handler = m_view.touchHandler();
  if (handler && !taken.empty()) handler->touchesBegan(taken);
}

void GameView::touchesMoved(const TouchSet& touches, Event*) {
  const std::vector<host::Touch> taken = gameTouches(touches, false);
  TouchHandler* handler = m_view.touchHandler();
  if (handler && !taken.empty()) handler->touchesMoved(taken);
}

void GameView::touchesEnded(const TouchSet& touches, Event*) {
  const std::vector<host::Touch> taken = gameTouches(touches, false);
  // After gameTouches, which needs m_onlyTouch to let the ending finger through, and even without
  // a handler, so the next finger can be taken. touchesCancelled keeps the same order.
  touchesGone(touches);
  TouchHandler* handler = m_view.touchHandler();
  if (handler && !taken.empty()) handler->touchesEnded(taken);
}

void GameView::touchesCancelled(const TouchSet& touches, Event*) {
  const std::vector<host::Touch> taken = gameTouches(touches, false);
  touchesGone(touches);
  TouchHandler* handler = m_view.touchHandler();
  if (handler && !taken.empty()) handler->touchesCancelled(taken);
}

}  // namespace host::ui
