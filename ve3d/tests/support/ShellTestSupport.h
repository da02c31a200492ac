#ifndef VE3D_TESTS_SHELLTESTSUPPORT_H
#define VE3D_TESTS_SHELLTESTSUPPORT_H

// A rendering context and an application that only record what the shell does to them, and a
// scratch folder per test.

#include "HostTestSupport.h"
#include "NullContext.h"

#include <framework/App.h>
#include <host/Options.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {

using hosttest::testFolder;

// Headless options with the user data in folder's "user" and the bundle in its "bundle".
inline host::Options headlessOptions(const std::string& folder) {
  host::Options options;
  options.headless = true;
  options.userDataDirectory = folder + "/user";
  options.bundleDirectory = folder + "/bundle";
  return options;
}

// Answers ready() as told and records the resets. The native pixel size is 0 by 0 until the shell
// sets it.
class StubContext : public grtest::NullContext {
 public:
  StubContext(int width, int height, OrientationType orientation)
      : NullContext(width, height, orientation, 0, 0) {}

  bool isReady = true;
  std::vector<std::pair<int, int>> resets;

  bool ready() const override { return isReady; }
  void reset(int w, int h) override {
    resets.emplace_back(w, h);
    NullContext::reset(w, h);
  }
};

// Records every event the shell delivers, one line each, and whether it was deleted.
class StubApp : public framework::App {
 public:
  explicit StubApp(framework::OSInterface* os) : App(os) {}
  ~StubApp() override {
    if (deletedFlag) *deletedFlag = true;
  }

  std::vector<std::string> log;
  std::vector<float> steps;  // dt of every frame
  bool* deletedFlag = nullptr;
  // Called inside each frame, after the step is recorded.
  std::function<void()> onUpdate;
  // Called when the shell activates or deactivates the application, after it is recorded.
  std::function<void(bool active)> onActivate;

  void update(float dt, gr::Context*, int flags) override {
    steps.push_back(dt);
    record("update " + std::to_string(flags));
    if (onUpdate) onUpdate();
  }
  void keyDown(KeyType key) override { record(std::string("keyDown ") + toString(key)); }
  void keyUp(KeyType key) override { record(std::string("keyUp ") + toString(key)); }
  void orientationChanged() override { record("orientationChanged"); }
  void resolutionChanged() override { record("resolutionChanged"); }
  void mouseMove(int x, int y) override { record("mouseMove " + point(x, y)); }
  void touchBegan(const framework::TouchEvent& t) override {
    record("touchBegan " + touch(t));
    App::touchBegan(t);
  }
  void touchMoved(const framework::TouchEvent& t) override {
    record("touchMoved " + touch(t));
    App::touchMoved(t);
  }
  void touchEnded(const framework::TouchEvent& t) override {
    record("touchEnded " + touch(t));
    App::touchEnded(t);
  }
  void activate(bool active) override {
    record(std::string("activate ") + (active ? "true" : "false"));
    App::activate(active);
    if (onActivate) onActivate(active);
  }
  bool activateAudio(bool active) override {
    record(std::string("activateAudio ") + (active ? "true" : "false"));
    return true;
  }

  // The log since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }

 private:
  void record(const std::string& line) { log.push_back(line); }
  static std::string point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  static std::string touch(const framework::TouchEvent& t) {
    return std::to_string(t.id) + " " + point(t.x, t.y);
  }
};

using Log = std::vector<std::string>;

}  // namespace shelltest

#endif
