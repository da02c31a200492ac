/*
 * Attaches a screen-sized UI window to the shell's window and detaches it again, leaving alone one
 * that already existed.
 */
#include <host/Screen.h>
#include <host/UiWindow.h>
#include <host/Window.h>
#include <host/ui/Window.h>

namespace host {

namespace {
ui::Ref<ui::Window> s_madeWindow;
}  // namespace

ui::Window* attachUiWindow() {
  if (ui::Window* existing = ui::Window::main()) return existing;
  Window* shell = Window::main();
  if (!shell) return nullptr;
  s_madeWindow = ui::make<ui::Window>(Screen::main().bounds());
  s_madeWindow->makeKeyAndVisible();
  shell->setUiWindow(s_madeWindow.get());
  return s_madeWindow.get();
}

void detachUiWindow() {
  if (!s_madeWindow) return;
  // Stops the shell's end-of-turn updates, which use the UI window, before the reference to it is
  // dropped.
  if (Window* shell = Window::main()) shell->setUiWindow(nullptr);
  s_madeWindow = nullptr;
}

}  // namespace host
