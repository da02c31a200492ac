#ifndef HOST_UI_SCROLLVIEW_H
#define HOST_UI_SCROLLVIEW_H

#include <host/RunLoop.h>
#include <host/ui/View.h>

namespace host::ui {

class ScrollView;

// Told of a scroll view's movements. Every method has an empty default.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

// A view that shows part of a larger content: the content offset is the bounds' origin, so
// subviews placed in content coordinates move as it scrolls. A finger dragged over it scrolls
// (within the content), and a flick goes on decelerating. Touches that begin on its content wait
// briefly: they reach the content after DELAY_MICROS, or at once when they end first, and a drag
// that starts cancels them there, so a scroll that begins on a button does not press it.
// What it cannot do: bouncing past the edges, zooming, paging, scroll indicators' own views
// (indicators are drawn while flashing or dragging only as a thin bar).
class ScrollView : public View {
 public:
  // A touch that moves this far (points) is a drag.
  static constexpr float DRAG_THRESHOLD = 10;
  static constexpr int64_t DELAY_MICROS = 150000;
  enum IndicatorStyle { INDICATOR_DEFAULT = 0, INDICATOR_BLACK = 1, INDICATOR_WHITE = 2 };

  explicit ScrollView(const Rect& frame = Rect{});
  ~ScrollView() override;

  Point contentOffset() const { return bounds().origin(); }
  // Animated: the bounds move in an animation block.
  void setContentOffset(Point offset, bool animated = false);
  Size contentSize() const { return m_contentSize; }
  void setContentSize(Size size) { m_contentSize = size; }
  bool isScrollEnabled() const { return m_scrollEnabled; }
  void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
  IndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
  void setIndicatorStyle(IndicatorStyle style) { m_indicatorStyle = style; }
  void flashScrollIndicators();
  bool isDragging() const { return m_dragging; }
  bool isDecelerating() const { return m_decelerationTimer != 0; }

  ScrollViewDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

  bool interceptTouch(Touch& touch, Touch::Phase phase) override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 protected:
  // The offset clamped to the content (the origin when the content is smaller than the bounds).
  Point clampedOffset(Point offset) const;
  // Told after the offset changed, before the delegate.
  virtual void didScroll() {}

 private:
  Size m_contentSize;
  bool m_scrollEnabled = true;
  IndicatorStyle m_indicatorStyle = INDICATOR_DEFAULT;
  ScrollViewDelegate* m_delegate = nullptr;

  // The touch followed now, and what became of it.
  Ref<Touch> m_touch;
  Point m_touchStart;  // window points
  Point m_offsetStart;
  bool m_dragging = false;
  bool m_contentHasTouch = false;  // its began reached the content
  RunLoop::TimerId m_delayTimer = 0;
  Point m_velocity;  // points per second, of the content offset
  int64_t m_lastMoveMicros = 0;
  RunLoop::TimerId m_decelerationTimer = 0;

  void beginTracking(Touch& touch);
  // Answers whether the touch is now a drag.
  bool trackMove(Touch& touch);
  void endTracking(bool lifted);
  void passBeganToContent();
  void stopDeceleration();
  void decelerate();
  void scrollTo(Point offset);
};

}  // namespace host::ui

#endif
