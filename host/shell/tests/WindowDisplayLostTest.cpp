// The window's display server ends under it (an Xvfb of the test's own, stopped): while a frame is
// drawn, the frame's swap finds the connection that the drawing met broken below Xlib and shows
// nothing instead of spinning in the GL driver; with nothing drawn since, closing the window finds
// the server gone instead of destroying the window on a dead connection. Either way the display
// counts as lost, which ends the application. Each case runs in a process of its own, whose display
// stays lost.
#include "XDisplay.h"

#include <host/Application.h>
#include <host/GLContext.h>
#include <host/Video.h>
#include <host/Window.h>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace host;

// What the application does after its server went: it draws a frame, or it closes its window.
struct AfterTheServerWent {
  const char* name;
  void (*act)(std::unique_ptr<GLContext>& context, std::unique_ptr<Window>& window);
};

const AfterTheServerWent CASES[] = {
    {"AFrameIsDrawn",
     [](std::unique_ptr<GLContext>& context, std::unique_ptr<Window>&) {
       glClear(GL_COLOR_BUFFER_BIT);
       context->presentRenderbuffer();
     }},
    {"TheWindowIsClosed",
     [](std::unique_ptr<GLContext>& context, std::unique_ptr<Window>& window) {
       context.reset();
       window.reset();
     }},
};

class WindowDisplayLostTest : public ::testing::TestWithParam<AfterTheServerWent> {};

// Ends the process: 0 when the display was found lost, and what went wrong on the standard error.
[[noreturn]] void showAFrameLoseTheServerAnd(const AfterTheServerWent& after) {
  hosttest::XDisplay display("1024x768x24");
  if (display.display().empty()) {
    fputs("Xvfb did not start\n", stderr);
    std::_Exit(2);
  }
  Options options;
  options.screenScale = 1;
  Application::shared().applyOptions(options);
  std::unique_ptr<Window> window(new Window({0, 0, 200, 300}));
  window->makeKeyAndVisible();
  std::unique_ptr<GLContext> context = GLContext::create(1);
  if (!context || !GLContext::setCurrent(context.get()) || !context->presentRenderbuffer()) {
    fputs("no frame shown\n", stderr);
    std::_Exit(2);
  }
  display.stopServer();
  after.act(context, window);
  if (!video::isDisplayLost()) fputs("the display is not lost\n", stderr);
  // What is left goes with the process: a lost display is never shut down.
  std::_Exit(video::isDisplayLost() ? 0 : 1);
}

TEST_P(WindowDisplayLostTest, TheDisplayIsLost) {
  if (!hosttest::XDisplay::toolsInstalled())
    GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(showAFrameLoseTheServerAnd(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(AfterTheServerWent, WindowDisplayLostTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<AfterTheServerWent>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
