#ifndef HOST_UIWINDOW_H
#define HOST_UIWINDOW_H

namespace host {

namespace ui {
class Window;
}

// The UI toolkit's window over the program's window, where the screens that open over the game
// go: the one that exists, else one made now (screen-sized) and attached to the program's window.
// Null when there is neither (a test of the game alone has nothing to attach to).
ui::Window* attachUiWindow();
// Detaches and lets go of the window attachUiWindow() made, if any.
void detachUiWindow();

}  // namespace host

#endif
