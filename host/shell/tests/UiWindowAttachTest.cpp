// The screens that open over the game find a UI window even when nothing made one before them.
#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/UiWindow.h>
#include <host/Window.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace host;

// A program window alone brings no UI window: it appears once presentView() needs one, and
// attachUiWindow() then returns that same one instead of making a second.
TEST(UiWindowAttachTest, TheGameServiceScreensMakeTheUiWindowWhenThereIsNone) {
  Options options;
  options.headless = true;
  Application::shared().applyOptions(options);
  Paths::setUserDataDirectory(hosttest::testFolder());
  EXPECT_EQ(attachUiWindow(), nullptr) << "nothing to attach to without the program's window";
  auto window = std::make_unique<Window>(Rect{0, 0, 320, 480});
  ASSERT_EQ(ui::Window::main(), nullptr);

  GameKit::shared().reset();
  GameKit::shared().presentView(GameKit::View::ACHIEVEMENTS, [] {});
  ui::Window* made = ui::Window::main();
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->subviews().empty()) << "the screen is presented in it";
  EXPECT_EQ(attachUiWindow(), made) << "made once";

  // The screen is finished and the UI window detached while the program's window still exists.
  // GameKit and ui::Window::main() are shared by the whole process, so what stayed here would
  // reach later tests.
  GameKit::shared().finishPresentedView();
  GameKit::shared().reset();
  detachUiWindow();
  EXPECT_EQ(ui::Window::main(), nullptr);
  window.reset();
}

}  // namespace
