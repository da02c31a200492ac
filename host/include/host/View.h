#ifndef HOST_VIEW_H
#define HOST_VIEW_H

#include <host/Geometry.h>
#include <host/Keys.h>

#include <vector>

namespace host {

// One finger (or the mouse with its left button down) on a view. The identity is a small
// positive number, held by the touch from its begin to its end and then free for the next touch.
struct Touch {
  int identity = 0;
  Point location;  // in the view's points, portrait
};

// The phases of a touch's life, in the order a touch goes through them.
enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };

// Receives a view's touches, one call per phase with the touches of that phase.
class TouchHandler {
 public:
  virtual ~TouchHandler() = default;
  virtual void touchesBegan(const std::vector<Touch>& touches) = 0;
  virtual void touchesMoved(const std::vector<Touch>& touches) = 0;
  virtual void touchesEnded(const std::vector<Touch>& touches) = 0;
  // The system took the touches away (the window lost the input focus).
  virtual void touchesCancelled(const std::vector<Touch>& touches) = 0;
};

// The pixel layout of a view's drawable.
enum class ColorFormat { RGBA8, RGB565 };

// A rectangle of the window that draws with OpenGL ES into a drawable of its own and receives
// touches. Its drawable has the view's size in points times its content scale factor.
class View {
 public:
  explicit View(const Rect& frame) : m_frame(frame) {}
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const Rect& frame() const { return m_frame; }

  float contentScaleFactor() const { return m_contentScale; }
  void setContentScaleFactor(float scale) { m_contentScale = scale; }
  int drawableWidth() const { return int(m_frame.width * m_contentScale + 0.5f); }
  int drawableHeight() const { return int(m_frame.height * m_contentScale + 0.5f); }

  bool isMultipleTouchEnabled() const { return m_multipleTouch; }
  void setMultipleTouchEnabled(bool enabled) { m_multipleTouch = enabled; }

  bool isOpaque() const { return m_opaque; }
  void setOpaque(bool opaque) { m_opaque = opaque; }

  ColorFormat colorFormat() const { return m_colorFormat; }
  bool hasRetainedBacking() const { return m_retainedBacking; }
  void setDrawableProperties(ColorFormat format, bool retainedBacking) {
    m_colorFormat = format;
    m_retainedBacking = retainedBacking;
  }

  TouchHandler* touchHandler() const { return m_touchHandler; }
  // handler is not owned.
  void setTouchHandler(TouchHandler* handler) { m_touchHandler = handler; }
  KeyHandler* keyHandler() const { return m_keyHandler; }
  // handler is not owned.
  void setKeyHandler(KeyHandler* handler) { m_keyHandler = handler; }

  // Called when the view is shown and whenever its drawable must be rebuilt.
  virtual void layoutSubviews() {}

 private:
  Rect m_frame;
  float m_contentScale = 1;
  bool m_multipleTouch = false;
  bool m_opaque = false;
  ColorFormat m_colorFormat = ColorFormat::RGBA8;
  bool m_retainedBacking = false;
  TouchHandler* m_touchHandler = nullptr;
  KeyHandler* m_keyHandler = nullptr;
};

}  // namespace host

#endif
