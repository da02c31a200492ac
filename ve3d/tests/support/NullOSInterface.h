#ifndef VE3D_TESTS_NULLOSINTERFACE_H
#define VE3D_TESTS_NULLOSINTERFACE_H

// An OS interface that does nothing but answer its data path, the base of the tests' fake OS
// interfaces: a fake overrides only what it records or answers differently.

#include <framework/OSInterface.h>
#include <lang/String.h>

namespace grtest {

class NullOSInterface : public framework::OSInterface {
 public:
  lang::String dataPath;

  void loadShaders(const lang::String&, bool) override {}
  lang::String getDefaultDataPath() override { return dataPath; }
  void setResolution(int, int) override {}
  void setOrientation(gr::Context::OrientationType) override {}
  void allowSleep(bool) override {}
  bool isSilentProfile() override { return false; }
  void startUpdate() override {}
  void stopUpdate() override {}
  void setFullscreen(bool) override {}
  bool isFullscreen() const override { return true; }
  bool captureMouse(bool) override { return false; }
  bool isMouseCaptured() const override { return false; }
  void setCursor(const lang::String&) override {}
};

}  // namespace grtest

#endif
