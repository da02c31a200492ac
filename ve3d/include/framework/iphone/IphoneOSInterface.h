#ifndef FRAMEWORK_IPHONE_IPHONEOSINTERFACE_H
#define FRAMEWORK_IPHONE_IPHONEOSINTERFACE_H

#include <framework/OSInterface.h>

namespace framework {

class AppController;

// Turns the status bar for a rendering context orientation (0 portrait, 1 landscape right,
// 2 upside down, 3 landscape left); other values change nothing.
void setStatusBarOrientation(int contextOrientation);

// The platform operations of the phone's shell.
class IphoneOSInterface : public OSInterface {
 public:
  // delegate is not owned.
  IphoneOSInterface(AppController* delegate, const lang::String& defaultDataPath);

  void loadShaders(const lang::String& path, bool reload) override;
  lang::String getDefaultDataPath() override { return m_defaultDataPath; }
  void setDefaultDataPath(const lang::String& path) { m_defaultDataPath = path; }
  void setResolution(int width, int height) override;
  void setOrientation(gr::Context::OrientationType orientation) override;
  void allowSleep(bool allow) override;
  bool isSilentProfile() override { return false; }
  void startUpdate() override;
  void stopUpdate() override;
  void setFullscreen(bool fullscreen) override;
  bool isFullscreen() const override { return true; }
  bool captureMouse(bool capture) override;
  bool isMouseCaptured() const override { return false; }
  void setCursor(const lang::String& name) override;

  // Whether the application paused frames through stopUpdate().
  bool isUpdateStopped() const { return m_updateStopped; }

 private:
  AppController* m_delegate;
  lang::String m_defaultDataPath;
  bool m_updateStopped;
};

}  // namespace framework

#endif
