/*
 * Runs the root of a view tree: it routes touches to views, and at the end of a run-loop turn it
 * lays out, displays and animates the tree. A touch is bound to a view when it begins; its later
 * phases pass the gesture recognizers first and then go to that same view. Changed views are
 * collected until takeDamage turns them into one rectangle that covers where they were and where
 * they are now. Windows register themselves in a shared list, whose first entry is the main
 * window.
 */
#include <host/Clock.h>
#include <host/ui/Animator.h>
#include <host/ui/Event.h>
#include <host/ui/GameView.h>
#include <host/ui/GestureRecognizer.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace host::ui {

Window* Window::sm_keyWindow = nullptr;

namespace {

std::vector<Window*>& allWindows() {
  // Built on first use, so it exists even for a window constructed during static initialization.
  static std::vector<Window*> windows;
  return windows;
}

double nowSeconds() {
  // The clock counts microseconds: 1500000 becomes 1.5.
  return double(Clock::now()) / 1e6;
}

}  // namespace

Window::Window(const Rect& frame) : View(frame) {
  m_window = this;
  allWindows().push_back(this);
  m_endOfTurnObserver = RunLoop::main().addEndOfTurnObserver([this] { endTurn(); });
}

Window::~Window() {
  // The observer captured this window, so it must go before the window does.
  RunLoop::main().removeEndOfTurnObserver(m_endOfTurnObserver);
  std::vector<Window*>& windows = allWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (sm_keyWindow == this) sm_keyWindow = nullptr;
  // The subviews outlive the window only through references held elsewhere.
  for (const Ref<View>& subview : subviews()) subview->setWindow(nullptr);
}

Window* Window::main() {
  return allWindows().empty() ? nullptr : allWindows().front();
}

const std::vector<Window*>& Window::windows() {
  return allWindows();
}

void Window::makeKeyAndVisible() {
  sm_keyWindow = this;
  setHidden(false);
}

void Window::setGameView(host::View* view) {
  if (m_gameView) m_gameView->removeFromSuperview();
  m_gameView = nullptr;
  if (!view) return;
  m_gameView = make<GameView>(*view, bounds());
  m_gameView->setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  // Index 0 puts the game behind the other subviews, which therefore get touches and are drawn
  // over it.
  insertSubview(m_gameView, 0);
}

View* Window::gameView() const {
  return m_gameView.get();
}

void Window::sendTouch(Touch::Phase phase, int identity, Point windowLocation) {
  const double now = nowSeconds();
  if (phase == Touch::BEGAN) {
    Ref<Touch> touch = make<Touch>(identity, this, windowLocation, now);
    // The view is chosen once, here; a finger that slides off it still reports to it.
    View* hit = hitTest(windowLocation, nullptr);
    // The window's own background is not a UI view: such touches are the game's too.
    touch->setView(hit && hit != this ? hit : m_gameView.get());
    m_touches.push_back(touch);
    deliver(*touch, phase);
    return;
  }
  const auto found = std::find_if(m_touches.begin(), m_touches.end(),
                                  [&](const Ref<Touch>& touch) { return touch->identity() == identity; });
  if (found == m_touches.end()) return;
  // Holds the touch itself, because a handler run by deliver may change m_touches and invalidate
  // the iterator.
  const Ref<Touch> touch = *found;
  touch->update(phase, windowLocation, now);
  deliver(*touch, phase);
  // The touch leaves the list after delivery, so the event that reports its end still contains it.
  if (phase == Touch::ENDED || phase == Touch::CANCELLED)
    m_touches.erase(std::find(m_touches.begin(), m_touches.end(), touch.get()));
}

void Window::cancelTouches() {
  // A copy, since sendTouch erases each cancelled touch from m_touches during the loop.
  const std::vector<Ref<Touch>> touches = m_touches;
  for (const Ref<Touch>& touch : touches)
    sendTouch(Touch::CANCELLED, touch->identity(), touch->windowLocation());
}

void Window::deliver(Touch& touch, Touch::Phase phase) {
  const Ref<View> view = touch.view();
  if (!view) return;
  const bool lifted = phase == Touch::ENDED || phase == Touch::CANCELLED;
  // A touch a gesture took reaches no view any more.
  const auto taken = m_touchesTakenByGestures.find(&touch);
  if (taken != m_touchesTakenByGestures.end()) {
    recognizeGesture(touch, phase, *view);  // the recognizers still see the stroke end
    // The set holds plain pointers, so the entry must go before the touch can be freed.
    if (lifted) m_touchesTakenByGestures.erase(taken);
    return;
  }
  if (recognizeGesture(touch, phase, *view)) {
    // A touch recognized as it lifts, such as a tap, has no later phases to withhold and is not
    // remembered. In both cases the view gets a cancel in place of the real phase.
    if (!lifted) m_touchesTakenByGestures.insert(&touch);
    deliverToView(touch, Touch::CANCELLED, *view);
    return;
  }
  deliverToView(touch, phase, *view);
}

bool Window::recognizeGesture(Touch& touch, Touch::Phase phase, View& view) {
  bool cancelsTouch = false;
  for (View* v = &view; v; v = v->superview()) {
    const std::vector<Ref<GestureRecognizer>> recognizers = v->gestureRecognizers();
    for (const Ref<GestureRecognizer>& recognizer : recognizers) {
      // handleTouch comes first in the condition, so every recognizer up to the root sees the
      // touch, even after another has claimed it.
      if (recognizer->handleTouch(touch, phase) && recognizer->cancelsTouchesInView()) cancelsTouch = true;
    }
  }
  return cancelsTouch;
}

void Window::deliverToView(Touch& touch, Touch::Phase phase, View& target) {
  const Ref<View> view(&target);
  // Superviews are asked from the nearest outwards; the first to intercept ends the delivery.
  for (View* ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) {
    if (ancestor->interceptTouch(touch, phase)) return;
  }
  // The event lists every touch down, the delivered one in its new phase; the others stand still.
  for (const Ref<Touch>& other : m_touches) {
    if (other.get() != &touch && other->phase() != Touch::STATIONARY)
      other->update(Touch::STATIONARY, other->windowLocation(), other->timestamp());
  }
  const Ref<Event> event = make<Event>(m_touches, touch.timestamp());
  const TouchSet touches{Ref<Touch>(&touch)};
  switch (phase) {
    case Touch::BEGAN:
      view->touchesBegan(touches, event.get());
      break;
    case Touch::MOVED:
    case Touch::STATIONARY:
      view->touchesMoved(touches, event.get());
      break;
    case Touch::ENDED:
      view->touchesEnded(touches, event.get());
      break;
    case Touch::CANCELLED:
      view->touchesCancelled(touches, event.get());
      break;
  }
}

void Window::endTurn() {
  AutoreleasePool::drain();
  // Layout precedes display, so that views are displayed with the bounds it gave them.
  layoutIfNeeded();
  displayPass(*this);
  Animator::shared().tick(Clock::now());
}

void Window::displayPass(View& view) {
  // Skips the whole subtree, while empty bounds below skip just the view's own display.
  if (view.isHidden()) return;
  if (view.needsDisplay() && !view.bounds().isEmpty()) view.display();
  const std::vector<Ref<View>> subviews = view.subviews();
  for (const Ref<View>& subview : subviews) displayPass(*subview);
}

void Window::viewChanged(View& view) {
  m_changed.insert(&view);
}

void Window::viewWillLeave(View& view) {
  if (view.isFirstResponder()) view.resignFirstResponder();
  m_changed.erase(&view);
  // The place the view was last recorded at must be repainted once it is gone. Both erasures also
  // keep its pointer from being used by a later takeDamage.
  const auto shown = m_shownBoxes.find(&view);
  if (shown != m_shownBoxes.end()) {
    m_damage = m_damage.unionWith(shown->second);
    m_shownBoxes.erase(shown);
  }
}

Rect Window::takeDamage() {
  for (const View* view : m_changed) addSubtreeDamage(*view);
  m_changed.clear();
  const Rect damage = m_damage;
  m_damage = Rect::null();
  return damage;
}

namespace {

// From a view's bounds coordinates to the window's, as the view is shown.
AffineTransform shownToWindow(const View& view) {
  AffineTransform toWindow;
  for (const View* v = &view; v->superview(); v = v->superview()) {
    const ViewState& s = v->presentation();
    // Moves the centre of the bounds to the origin, transforms, then moves it to the view's centre
    // in its superview. With bounds {0, 0, 100, 50}, no transform and centre {150, 75}, the corner
    // {0, 0} goes to {-50, -25} and then to {100, 50}.
    toWindow = toWindow.concat(
        AffineTransform::makeTranslation(-s.bounds.x - s.bounds.width / 2, -s.bounds.y - s.bounds.height / 2)
            .concat(s.transform)
            .concat(AffineTransform::makeTranslation(s.center.x, s.center.y)));
  }
  return toWindow;
}

}  // namespace

void Window::addSubtreeDamage(const View& view) {
  const Rect box = shownToWindow(view).apply(view.presentation().bounds);
  const auto shown = m_shownBoxes.try_emplace(&view, Rect::null()).first;
  // Joins the old box and the new one: a view that moved from {0, 0, 10, 10} to {20, 0, 10, 10}
  // damages {0, 0, 30, 10}. Subviews follow, as they move with it.
  m_damage = m_damage.unionWith(shown->second).unionWith(box);
  shown->second = box;
  for (const Ref<View>& subview : view.subviews()) addSubtreeDamage(*subview);
}

}  // namespace host::ui
