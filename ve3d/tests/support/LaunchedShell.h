/*
 * Ties a shell's launch and shutdown to the lifetime of one object. The constructor has the
 * options and delegate in place before the launch runs, and the destructor ends the controller
 * before detaching it. The static callbacks give the controller its stub application and context.
 */
#ifndef VE3D_TESTS_LAUNCHEDSHELL_H
#define VE3D_TESTS_LAUNCHEDSHELL_H

#include "ShellTestSupport.h"

#include <framework/iphone/AppController.h>
#include <host/Application.h>

#include <string>

namespace shelltest {

// The shell launched headless around a stub application and context, as the application's
// delegate, for the platform services that reach the shell's view and context.
class LaunchedShell {
 public:
  explicit LaunchedShell(const std::string& folder) {
    host::Application::shared().applyOptions(headlessOptions(folder));
    host::Application::shared().setDelegate(&m_controller);
    m_controller.didFinishLaunching();
  }
  ~LaunchedShell() {
    m_controller.willTerminate();
    // The application is shared and outlives this object, so it must not keep a pointer to
    // m_controller. The orientation is shared as well and goes back to portrait for the next test.
    host::Application::shared().setDelegate(nullptr);
    host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT);
  }
  LaunchedShell(const LaunchedShell&) = delete;
  LaunchedShell& operator=(const LaunchedShell&) = delete;

  framework::AppController& controller() { return m_controller; }
  host::View* view() { return m_controller.getViewController()->view(); }

 private:
  framework::AppController m_controller{{&configure, &init, &createContext}};

  static void configure(framework::App::Configuration&, framework::OSInterface&) {}
  static framework::App* init(framework::OSInterface* os, gr::Context*) { return new StubApp(os); }
  static gr::Context* createContext(int width, int height, gr::Context::OrientationType orientation,
                                    void (*)()) {
    return new StubContext(width, height, orientation);
  }
};

}  // namespace shelltest

#endif
