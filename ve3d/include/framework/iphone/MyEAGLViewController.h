#ifndef FRAMEWORK_IPHONE_MYEAGLVIEWCONTROLLER_H
#define FRAMEWORK_IPHONE_MYEAGLVIEWCONTROLLER_H

#include <framework/App.h>
#include <gr/Context.h>
#include <host/View.h>

#include <vector>

namespace framework {

// The GL view's controller. It turns every touch into a framework::TouchEvent in screen pixels
// for the application, and lets the first touch also act as the mouse with its left button. The
// desktop's keys reach the application as its key codes, and the mouse wheel as its wheel.
class MyEAGLViewController : public host::TouchHandler, public host::KeyHandler {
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

  void keyPressed(host::Key key) override;
  void keyReleased(host::Key key) override;
  void wheelTurned(int steps) override;

  // The application's key code for a desktop key.
  static App::KeyType keyType(host::Key key);

 private:
  enum Phase { BEGAN, MOVED, ENDED };

  host::View* m_view;
  gr::Context* m_grContext = nullptr;
  bool m_contentScaleFactorSupported;
  int m_singleTouch = 0;  // the identity of the touch acting as the mouse, 0 when none

  void deliver(const std::vector<host::Touch>& touches, Phase phase);
  // Tells the application of a key going down or up, only when its state changes.
  static void setKey(App::KeyType key, bool down);
};

}  // namespace framework

#endif
