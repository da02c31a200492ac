#ifndef FRAMEWORK_IPHONE_MYEAGLVIEWCONTROLLER_H
#define FRAMEWORK_IPHONE_MYEAGLVIEWCONTROLLER_H

#include <gr/Context.h>
#include <host/View.h>

#include <vector>

namespace framework {

// The GL view's controller. It turns every touch into a framework::TouchEvent in screen pixels
// for the application, and lets the first touch also act as the mouse with its left button.
class MyEAGLViewController : public host::TouchHandler {
 public:
  // Receives view's touches from now on (view is not owned).
  explicit MyEAGLViewController(host::View* view);
  ~MyEAGLViewController() override;
  MyEAGLViewController(const MyEAGLViewController&) = delete;
  MyEAGLViewController& operator=(const MyEAGLViewController&) = delete;

  host::View* view() const { return m_view; }
  // The rendering context whose orientation turns the touches (not owned).
  void setVe3dContext(gr::Context* context) { m_grContext = context; }
  // Forgets the mouse touch without telling the application (whose activation clears its keys).
  void resetTouches() { m_singleTouch = 0; }

  void touchesBegan(const std::vector<host::Touch>& touches) override;
  void touchesMoved(const std::vector<host::Touch>& touches) override;
  void touchesEnded(const std::vector<host::Touch>& touches) override;
  // Reported to the application as ended.
  void touchesCancelled(const std::vector<host::Touch>& touches) override;

 private:
  enum Phase { BEGAN, MOVED, ENDED };

  host::View* m_view;
  gr::Context* m_grContext = nullptr;
  bool m_contentScaleFactorSupported;
  int m_singleTouch = 0;  // the identity of the touch acting as the mouse, 0 when none

  void deliver(const std::vector<host::Touch>& touches, Phase phase);
};

}  // namespace framework

#endif
