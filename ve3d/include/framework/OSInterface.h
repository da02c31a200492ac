#ifndef FRAMEWORK_OSINTERFACE_H
#define FRAMEWORK_OSINTERFACE_H

#include <gr/Context.h>
#include <lang/String.h>

namespace framework {

// The platform operations the shell offers the application. The shell owns the one instance.
class OSInterface {
 public:
  virtual ~OSInterface() = default;

  virtual void loadShaders(const lang::String& path, bool reload) = 0;
  // The folder under which the application's read-only data lies.
  virtual lang::String getDefaultDataPath() = 0;
  // Renders at width by height pixels from the next frame on, then tells the application.
  virtual void setResolution(int width, int height) = 0;
  // Turns status bar and rendering context, then tells the application; nothing when unchanged.
  virtual void setOrientation(gr::Context::OrientationType orientation) = 0;
  // true lets the device dim and lock when idle, false keeps it awake.
  virtual void allowSleep(bool allow) = 0;
  virtual bool isSilentProfile() = 0;
  // Frames run again after stopUpdate().
  virtual void startUpdate() = 0;
  // Stops frames, and with them the application's activation and audio, until startUpdate().
  virtual void stopUpdate() = 0;
  virtual void setFullscreen(bool fullscreen) = 0;
  virtual bool isFullscreen() const = 0;
  virtual bool captureMouse(bool capture) = 0;
  virtual bool isMouseCaptured() const = 0;
  virtual void setCursor(const lang::String& name) = 0;
};

}  // namespace framework

#endif
