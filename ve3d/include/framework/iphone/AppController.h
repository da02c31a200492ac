#ifndef FRAMEWORK_IPHONE_APPCONTROLLER_H
#define FRAMEWORK_IPHONE_APPCONTROLLER_H

#include <framework/App.h>
#include <framework/iphone/FrameThread.h>
#include <framework/iphone/IphoneOSInterface.h>
#include <framework/iphone/MyEAGLView.h>
#include <framework/iphone/MyEAGLViewController.h>
#include <gr/Context.h>
#include <host/Accelerometer.h>
#include <host/Application.h>
#include <host/Window.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace framework {

// The present callback of the rendering context: the application delegate's view presents.
void updateScrFunc();

// The application delegate of the shell: launches the process (window, GL view, rendering
// context, application object), drives frames from a thread of its own while the application is
// active, delivers accelerometer samples and local notifications, and tears everything down at
// termination. The only owner of the OS interface, the rendering context and the application.
class AppController : public host::ApplicationDelegate, public host::AccelerometerDelegate {
 public:
  // What the launch calls outside the shell: the game's two hooks and the context factory.
  struct Hooks {
    void (*configure)(App::Configuration& config, OSInterface& os);
    App* (*init)(OSInterface* os, gr::Context* context);
    gr::Context* (*createContext)(int width, int height, gr::Context::OrientationType orientation,
                                  void (*present)());
  };

  explicit AppController(const Hooks& hooks);
  ~AppController() override;
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  void didFinishLaunching() override;
  void applicationDidFinishLaunching();
  void didBecomeActive() override;
  void willResignActive() override;
  void willTerminate() override;
  void didReceiveLocalNotification(const host::LocalNotification& notification) override;
  void didAccelerate(const host::Acceleration& acceleration) override;

  // Lets frames run: the application is activated and the frame thread started (once).
  void startUpdate();
  // Stops frames: pending frames are dropped, the frame thread ends and the application is
  // deactivated. Safe inside a frame.
  void stopUpdate();
  // One frame on the main thread.
  void update();
  void present();

  MyEAGLViewController* getViewController() const { return m_viewController.get(); }
  MyEAGLView* contentView() const { return m_contentView.get(); }
  gr::Context* context() const { return m_context; }
  App* app() const { return m_app; }
  IphoneOSInterface* os() const { return m_os.get(); }
  const App::Configuration& config() const { return m_config; }
  // Whether the application is active.
  bool allowsUpdate() const { return m_allowUpdate; }
  bool isUpdating() const { return m_mainLoop != nullptr; }

 private:
  Hooks m_hooks;
  std::unique_ptr<host::Window> m_window;
  std::unique_ptr<MyEAGLView> m_contentView;
  std::unique_ptr<MyEAGLViewController> m_viewController;
  lang::Ptr<gr::Context> m_context;
  std::unique_ptr<FrameThread> m_mainLoop;
  int64_t m_oldtime = 0;
  App* m_app = nullptr;
  std::unique_ptr<IphoneOSInterface> m_os;
  App::Configuration m_config;
  bool m_allowUpdate = false;
  bool m_insideUpdate = false;
  int m_arrivalsWhileAway = 0;  // notifications whose badges go when the application is back

  void runFrame();
  // The time a frame starts at, in microseconds.
  int64_t frameClock() const;
  // The player's data is saved (the application object deleted) before the process ends.
  void quitApplication();
  void runGameStep(const std::function<void()>& step);
  void exitAfterException();
  void teardown();
};

}  // namespace framework

#endif
