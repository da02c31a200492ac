#include "ShellTestSupport.h"

#include <framework/iphone/MyEAGLViewController.h>
#include <host/Device.h>

#include <gtest/gtest.h>

namespace {

using framework::App;
using framework::MyEAGLViewController;
using gr::Context;
using shelltest::Log;
using shelltest::StubApp;
using shelltest::StubContext;

host::Touch touch(int identity, float x, float y) {
  return host::Touch{identity, {x, y}};
}

class MyEAGLViewControllerTest : public ::testing::Test {
 protected:
  host::View view{{0, 0, 320, 480}};
  StubContext context{320, 480, Context::ORIENTATION_0};
  std::unique_ptr<MyEAGLViewController> controller;
  StubApp* app = new StubApp(nullptr);

  void SetUp() override { makeController("4.1"); }
  void TearDown() override {
    App::deleteApp();
    host::Device::setSystemVersion("4.1");
  }
  void makeController(const char* systemVersion) {
    host::Device::setSystemVersion(systemVersion);
    controller.reset(new MyEAGLViewController(&view));
    controller->setVe3dContext(&context);
  }
};

TEST_F(MyEAGLViewControllerTest, TouchesArePixelsOfTheTurnedScreen) {
  struct Case {
    const char* system;
    float scale;
    Context::OrientationType orientation;
    const char* expected;
  };
  const Case cases[] = {
      {"4.1", 2, Context::ORIENTATION_0, "touchBegan 1 20,40"},  // a 2x screen
      {"3.1", 2, Context::ORIENTATION_0, "touchBegan 1 10,20"},  // no content scale before 4.0
      {"4.1", 1, Context::ORIENTATION_90, "touchBegan 1 20,310"},
      {"4.1", 1, Context::ORIENTATION_180, "touchBegan 1 310,460"},
      {"4.1", 1, Context::ORIENTATION_270, "touchBegan 1 460,10"},
  };
  for (const Case& c : cases) {
    makeController(c.system);
    view.setContentScaleFactor(c.scale);
    context.setOrientation(c.orientation);
    controller->touchesBegan({touch(1, 10.2f, 20.2f)});
    controller->touchesEnded({touch(1, 10.2f, 20.2f)});
    EXPECT_EQ(app->take().front(), c.expected) << c.system << " " << c.orientation;
  }
}

TEST_F(MyEAGLViewControllerTest, FirstTouchAlsoActsAsTheMouse) {
  controller->touchesBegan({touch(1, 10, 10)});
  EXPECT_EQ(app->take(), Log({"touchBegan 1 10,10", "mouseMove 10,10", "keyDown LBUTTON"}));
  EXPECT_TRUE(app->isKeyDown(App::KEY_LBUTTON));
  controller->touchesBegan({touch(2, 50, 50)});
  controller->touchesMoved({touch(2, 60, 60), touch(1, 11, 11)});
  EXPECT_EQ(app->take(),
            Log({"touchBegan 2 50,50", "touchMoved 2 60,60", "touchMoved 1 11,11", "mouseMove 11,11"}));
  controller->touchesEnded({touch(1, 12, 12)});
  EXPECT_EQ(app->take(), Log({"touchEnded 1 12,12", "mouseMove 12,12", "keyUp LBUTTON"}));
  controller->touchesMoved({touch(2, 70, 70)});
  controller->touchesEnded({touch(2, 70, 70)});
  EXPECT_EQ(app->take(), Log({"touchMoved 2 70,70", "touchEnded 2 70,70"}));
  controller->touchesBegan({touch(3, 5, 5)});  // the next touch takes the mouse over
  EXPECT_EQ(app->take(), Log({"touchBegan 3 5,5", "mouseMove 5,5", "keyDown LBUTTON"}));
}

TEST_F(MyEAGLViewControllerTest, CancelledTouchesEndLikeLiftedOnes) {
  controller->touchesBegan({touch(1, 10, 10)});
  app->take();
  controller->touchesCancelled({touch(1, 10, 10)});
  EXPECT_EQ(app->take(), Log({"touchEnded 1 10,10", "mouseMove 10,10", "keyUp LBUTTON"}));
  EXPECT_TRUE(app->touches().isEmpty());
}

TEST_F(MyEAGLViewControllerTest, ResetForgetsTheMouseTouchWithoutAKeyUp) {
  controller->touchesBegan({touch(1, 10, 10)});
  app->take();
  controller->resetTouches();
  controller->touchesEnded({touch(1, 10, 10)});
  EXPECT_EQ(app->take(), Log({"touchEnded 1 10,10"}));
}

TEST_F(MyEAGLViewControllerTest, TouchesBeforeTheApplicationExistsAreDropped) {
  App::deleteApp();
  controller->touchesBegan({touch(1, 10, 10)});  // would crash on a deleted application
  // The dropped touch reached no application and did not take the mouse: the next application's
  // first touch does.
  app = new StubApp(nullptr);
  controller->touchesBegan({touch(2, 20, 20)});
  EXPECT_EQ(app->take(), Log({"touchBegan 2 20,20", "mouseMove 20,20", "keyDown LBUTTON"}));
  controller->touchesEnded({touch(1, 10, 10)});
  EXPECT_EQ(app->take(), Log({"touchEnded 1 10,10"}));
}

}  // namespace
