#ifndef HOST_TESTS_UI_CONTROLLERTESTSUPPORT_H
#define HOST_TESTS_UI_CONTROLLERTESTSUPPORT_H

// A phone-sized window on the manual clock for the tests of controllers, alerts, popovers and the
// stand-ins: the screen, status bar and animations are put back as they were afterwards.

#include "UiTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/ui/Animation.h>
#include <host/ui/ViewController.h>
#include <host/ui/Window.h>

#include <string>

namespace uitest {

// A controller that logs "<name>:<callback>" for its load and appearance callbacks.
class LoggingController : public host::ui::ViewController {
 public:
  LoggingController(std::string name, std::string& log) : m_name(std::move(name)), m_log(log) {}

  void loadView() override {
    note("loadView");
    ViewController::loadView();
  }
  void viewDidLoad() override { note("viewDidLoad"); }
  void viewWillAppear(bool animated) override { note("willAppear", animated); }
  void viewDidAppear(bool animated) override { note("didAppear", animated); }
  void viewWillDisappear(bool animated) override { note("willDisappear", animated); }
  void viewDidDisappear(bool animated) override { note("didDisappear", animated); }

 private:
  std::string m_name;
  std::string& m_log;

  void note(const char* what) { m_log += m_name + ":" + what + " "; }
  void note(const char* what, bool animated) { m_log += m_name + ":" + what + (animated ? "(a) " : " "); }
};

class ControllerTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  std::string log;
  host::ui::Window window{host::Rect{0, 0, 320, 480}};

  void TearDown() override {
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    turn();
    turn();
    host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT);
    host::Screen::main().configure(320, 480, 2);
  }
  // One run-loop turn after the clock moved by ms milliseconds.
  void turn(int ms = 0) {
    clock.advance(int64_t(ms) * 1000);
    host::RunLoop::main().runPending();
  }
  // Turns until the animations and their stop messages that ms milliseconds bring are through.
  void settle(int ms) {
    turn(ms);
    turn();
  }
  // Makes the screen a tablet's (768 x 1024 points) and the window with it.
  void useTablet() {
    host::Screen::main().configure(768, 1024, 1);
    window.setFrame({0, 0, 768, 1024});
  }
  // Where view lies in the window.
  static host::Rect inWindow(const host::ui::View& view) { return view.convertRect(view.bounds(), nullptr); }
  // A press and release at a window point.
  void tap(host::Point point, int identity = 1) {
    window.sendTouch(host::ui::Touch::BEGAN, identity, point);
    window.sendTouch(host::ui::Touch::ENDED, identity, point);
  }
};

}  // namespace uitest

#endif
