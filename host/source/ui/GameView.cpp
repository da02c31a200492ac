/*
 * Passes touches on this view to the game. Each callback asks m_view for its handler afresh, so a
 * handler may come or go between events; while there is none, touches are dropped without being
 * converted.
 */
#include <host/ui/GameView.h>
#include <host/ui/Touch.h>

namespace host::ui {

std::vector<host::Touch> GameView::gameTouches(const TouchSet& touches) const {
  std::vector<host::Touch> result;
  // Locations are taken relative to this view, and the identity goes along to tell touches apart.
  for (const Ref<Touch>& touch : touches) result.push_back({touch->identity(), touch->locationInView(this)});
  return result;
}

void GameView::touchesBegan(const TouchSet& touches, Event*) {
  if (TouchHandler* handler = m_view.touchHandler()) handler->touchesBegan(gameTouches(touches));
}

void GameView::touchesMoved(const TouchSet& touches, Event*) {
  if (TouchHandler* handler = m_view.touchHandler()) handler->touchesMoved(gameTouches(touches));
}

void GameView::touchesEnded(const TouchSet& touches, Event*) {
  if (TouchHandler* handler = m_view.touchHandler()) handler->touchesEnded(gameTouches(touches));
}

void GameView::touchesCancelled(const TouchSet& touches, Event*) {
  if (TouchHandler* handler = m_view.touchHandler()) handler->touchesCancelled(gameTouches(touches));
}

}  // namespace host::ui
