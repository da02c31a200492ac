#ifndef HOST_UI_RENDERER_H
#define HOST_UI_RENDERER_H

#include <host/Geometry.h>

namespace host::ui {

class Picture;
class View;

// Draws a view tree as it is shown (presentation values) into a picture of the window: for each
// shown view, its background colour over its bounds, then its cached drawing, then its subviews
// (clipped to its bounds when it clips), alpha multiplied down the tree. The game's view is a
// hole: the UI layer is transparent there.
class Renderer {
 public:
  // Renders the part of the window in damage (window points; everything for a null rectangle)
  // into picture, whose pixels are scale times the window's points; that part is cleared first.
  static void render(View& window, Picture& picture, float scale, const Rect& damage = Rect::null());
};

}  // namespace host::ui

#endif
