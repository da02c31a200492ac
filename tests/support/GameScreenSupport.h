#ifndef TESTS_GAMESCREENSUPPORT_H
#define TESTS_GAMESCREENSUPPORT_H

// The game drawing on a real rendering context: an offscreen surface 320 x 480 upright, frames
// drawn by script chunks, and screen comparisons that allow for rasterisation.

#include "GameTestSupport.h"
#include "GlContextTest.h"

#include <functional>
#include <string>

namespace gametest {

const uint32_t GREY = 0xFF404040;
const uint32_t BLACK = 0xFF000000;
const uint32_t WHITE = 0xFFFFFFFF;
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t BLUE = 0xFF0000FF;
const uint32_t YELLOW = 0xFFFFFF00;
const uint32_t ORANGE = 0xFFFF7F00;

// One colour inside box, grey elsewhere.
inline std::function<uint32_t(int, int)> boxOn(Box box, uint32_t color) {
  return [=](int x, int y) { return box.contains(x, y) ? color : GREY; };
}

class GameScreenFixture : public GameFixture {
 protected:
  GlTestSurface surface{320, 480};
  lang::Ptr<gr::EGL_Context> screen = static_cast<gr::EGL_Context*>(
      gr::EGL_createContext(320, 480, gr::Context::ORIENTATION_0, &GlTestSurface::present));

  // The game goes before the surface it draws on.
  void TearDown() override { app.reset(); }

  // Clears the screen grey, runs chunk from the default render state and shows the frame.
  void drawFrame(const std::string& chunk) {
    screen->getRenderState2D() = gr::RenderState2D();
    screen->clear(GREY, true, false, false);
    run(chunk);
    screen->present();
  }
  // Whether (x, y) or a pixel next to it shows color: where a line lands depends on rasterisation.
  bool showsNear(int x, int y, uint32_t color) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (surface.pixel(x + dx, y + dy) == color) return true;
    return false;
  }
  testing::AssertionResult shows(const std::function<uint32_t(int, int)>& expected) {
    return screenShows(surface, *screen, expected, 1);
  }
};

}  // namespace gametest

#endif
