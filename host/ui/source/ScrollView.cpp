/*
 * Scrolls content by moving the origin of the view's bounds, which is the content offset. One
 * touch at a time is tracked: its beginning is held back for a delay, then passed to the content
 * unless the finger has moved far enough to start a drag. A drag moves the offset and measures a
 * velocity, and lifting the finger lets a repeating timer carry that velocity on until it fades.
 * The offset changes of dragging, gliding and setContentOffset all go through scrollTo, which
 * tells the delegate.
 */
#include <host/ui/ScrollView.h>

#include <host/Clock.h>
#include <host/ui/Animation.h>
#include <host/ui/Event.h>

#include <algorithm>
#include <cmath>

namespace host::ui {

namespace {

const int64_t FRAME_MICROS = 1000000 / 60;
// The share of the speed kept after one millisecond of deceleration.
const float DECELERATION_RATE = 0.998f;
const float STOP_SPEED = 10;  // points per second
const double SCROLL_ANIMATION_SECONDS = 0.3;

float distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Sends one phase of touch to view, in an event of its own.
void send(View& view, Touch& touch, Touch::Phase phase) {
  const Ref<Event> event = make<Event>(TouchSet{Ref<Touch>(&touch)}, touch.timestamp());
  const TouchSet touches = event->allTouches();
  if (phase == Touch::BEGAN)
    view.touchesBegan(touches, event.get());
  else
    view.touchesCancelled(touches, event.get());
}

}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
}

// Both timers capture this, so neither may outlive the view.
ScrollView::~ScrollView() {
  if (m_delayTimer) RunLoop::main().cancelTimer(m_delayTimer);
  stopDeceleration();
}

// Content smaller than the view pins the offset to 0 on that axis. Content 1000 high in a view 400
// high allows 0 to 600.
Point ScrollView::clampedOffset(Point offset) const {
  const Rect b = bounds();
  return {std::clamp(offset.x, 0.f, std::max(0.f, m_contentSize.width - b.width)),
          std::clamp(offset.y, 0.f, std::max(0.f, m_contentSize.height - b.height))};
}

// A running glide is stopped first, or its next frame would move the offset again. The offset is
// taken as given, so a caller that wants it inside the content passes it through clampedOffset.
void ScrollView::setContentOffset(Point offset, bool animated) {
  stopDeceleration();
  if (!animated) return scrollTo(offset);
  Animation::begin("scroll");
  Animation::setDuration(SCROLL_ANIMATION_SECONDS);
  scrollTo(offset);
  Animation::commit();
}

void ScrollView::scrollTo(Point offset) {
  const Rect b = bounds();
  // An unchanged offset returns early, so the delegate hears only of real movement.
  if (offset.x == b.x && offset.y == b.y) return;
  setBounds({offset.x, offset.y, b.width, b.height});
  didScroll();
  if (m_delegate) m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::flashScrollIndicators() {
  setNeedsDisplay();
}

// Returning true withholds this phase from the content; false lets it through. The content must
// never get a move or an end without having had a beginning.
bool ScrollView::interceptTouch(Touch& touch, Touch::Phase phase) {
  if (phase == Touch::BEGAN) {
    if (!m_scrollEnabled || m_touch) return false;
    beginTracking(touch);
    m_delayTimer = RunLoop::main().addTimer(DELAY_MICROS, false, [this] {
      // The timer fires once, so its id is forgotten here and later cleanup does not cancel it.
      m_delayTimer = 0;
      passBeganToContent();
    });
    return true;
  }
  if (m_touch != &touch) return false;
  switch (phase) {
    case Touch::MOVED:
    case Touch::STATIONARY:
      // Moves are withheld while dragging and also before the content has received its beginning.
      return trackMove(touch) || !m_contentHasTouch;
    case Touch::ENDED:
      if (m_dragging) {
        endTracking(true);
        return true;
      }
      // A tap before the delay: the content gets its beginning now, then the end.
      passBeganToContent();
      endTracking(false);
      return false;
    default: {
      // Read before endTracking, which resets both flags. A cancellation matters to the content
      // only if it was given the touch and no drag took it away.
      const bool contentHad = m_contentHasTouch && !m_dragging;
      endTracking(false);
      return !contentHad;
    }
  }
}

void ScrollView::touchesBegan(const TouchSet& touches, Event*) {
  // A touch already being tracked can arrive again through the responder chain; the check on
  // m_touch keeps it from restarting the tracking.
  if (m_scrollEnabled && !m_touch) beginTracking(*touches.front());
}

void ScrollView::touchesMoved(const TouchSet& touches, Event*) {
  if (m_touch == touches.front().get()) trackMove(*touches.front());
}

void ScrollView::touchesEnded(const TouchSet& touches, Event*) {
  if (m_touch == touches.front().get()) endTracking(true);
}

void ScrollView::touchesCancelled(const TouchSet& touches, Event*) {
  if (m_touch == touches.front().get()) endTracking(false);
}

void ScrollView::beginTracking(Touch& touch) {
  // Touching a gliding view halts it, and does so before the velocity is reset.
  stopDeceleration();
  m_touch = &touch;
  m_touchStart = touch.windowLocation();
  m_offsetStart = contentOffset();
  m_dragging = false;
  m_contentHasTouch = false;
  m_velocity = {};
  m_lastMoveMicros = Clock::now();
}

bool ScrollView::trackMove(Touch& touch) {
  if (!m_dragging) {
    // Measured from where the touch began, not from the last move, so a slow finger also reaches
    // the threshold. Once dragging, the test is not repeated, and moving back toward the start
    // does not end the drag.
    if (distance(touch.windowLocation(), m_touchStart) < DRAG_THRESHOLD) return false;
    m_dragging = true;
    if (m_delayTimer) RunLoop::main().cancelTimer(m_delayTimer);
    m_delayTimer = 0;
    // The content is cancelled only if it was given a beginning; with the timer gone it will not
    // get one later.
    if (m_contentHasTouch && touch.view() && touch.view() != this)
      send(*touch.view(), touch, Touch::CANCELLED);
    m_contentHasTouch = false;
    if (m_delegate) m_delegate->scrollViewWillBeginDragging(*this);
  }
  // The finger's movement in this view's own (unscrolled) coordinates.
  const Point now = convertPointFrom(touch.windowLocation(), nullptr);
  const Point before = convertPointFrom(touch.previousWindowLocation(), nullptr);
  const Point old = contentOffset();
  // The offset moves against the finger: a finger going up 10 points raises y by 10. Clamping
  // stops the content at its edges.
  scrollTo(clampedOffset({old.x - (now.x - before.x), old.y - (now.y - before.y)}));
  const int64_t nowMicros = Clock::now();
  // Two moves within the same clock reading keep the earlier velocity, since the elapsed time
  // would be a zero divisor.
  if (nowMicros > m_lastMoveMicros) {
    const float seconds = (nowMicros - m_lastMoveMicros) / 1e6f;
    const Point moved = contentOffset();
    // Uses the distance really scrolled, so an axis held at an edge has no velocity.
    m_velocity = {(moved.x - old.x) / seconds, (moved.y - old.y) / seconds};
  }
  m_lastMoveMicros = nowMicros;
  return true;
}

void ScrollView::endTracking(bool lifted) {
  if (m_delayTimer) RunLoop::main().cancelTimer(m_delayTimer);
  m_delayTimer = 0;
  // The state is cleared before the delegate is called, so the old value is kept aside to tell a
  // drag from a tap.
  const bool wasDragging = m_dragging;
  m_touch = nullptr;
  m_dragging = false;
  m_contentHasTouch = false;
  if (!wasDragging) return;
  const bool decelerates = lifted && std::hypot(m_velocity.x, m_velocity.y) > STOP_SPEED;
  if (m_delegate) m_delegate->scrollViewDidEndDragging(*this, decelerates);
  if (!decelerates) return;
  // The glide measures its first step from now rather than from the last finger movement.
  m_lastMoveMicros = Clock::now();
  m_decelerationTimer = RunLoop::main().addTimer(FRAME_MICROS, true, [this] { decelerate(); });
}

void ScrollView::passBeganToContent() {
  if (!m_touch || m_contentHasTouch || m_dragging) return;
  m_contentHasTouch = true;
  // Holds the touch while the content handles it, even if m_touch is cleared meanwhile.
  const Ref<Touch> touch = m_touch;
  if (touch->view() && touch->view() != this) send(*touch->view(), *touch, Touch::BEGAN);
}

void ScrollView::stopDeceleration() {
  // A nonzero timer id is what marks a glide as running, so the delegate hears of its end once and
  // not when nothing was gliding.
  if (!m_decelerationTimer) return;
  RunLoop::main().cancelTimer(m_decelerationTimer);
  m_decelerationTimer = 0;
  if (m_delegate) m_delegate->scrollViewDidEndDecelerating(*this);
}

void ScrollView::decelerate() {
  const int64_t now = Clock::now();
  const float seconds = (now - m_lastMoveMicros) / 1e6f;
  m_lastMoveMicros = now;
  const Point old = contentOffset();
  const Point next = clampedOffset({old.x + m_velocity.x * seconds, old.y + m_velocity.y * seconds});
  scrollTo(next);
  // The loss depends on elapsed time, not on the number of frames, so late timers do not lengthen
  // the glide. A frame of about 16.7 ms keeps 0.998^16.7, or about 0.967; a whole second keeps
  // about 0.135, turning 1000 points per second into 135.
  const float kept = std::pow(DECELERATION_RATE, seconds * 1000);
  // An axis that did not move has met its edge and loses its speed, while the other one glides on.
  m_velocity = {next.x == old.x ? 0 : m_velocity.x * kept, next.y == old.y ? 0 : m_velocity.y * kept};
  if (std::hypot(m_velocity.x, m_velocity.y) < STOP_SPEED) stopDeceleration();
}

}  // namespace host::ui
