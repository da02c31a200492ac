#ifndef HOST_SOURCE_PRESENTER_H
#define HOST_SOURCE_PRESENTER_H

#include <host/Geometry.h>

#include <SDL.h>

#include <cstdint>

namespace host {

// Draws the application's frames into the window with an OpenGL ES context of its own, so that
// nothing of the application context's GL state changes.
class Presenter {
 public:
  // Throws std::runtime_error when SDL makes no context for the window.
  explicit Presenter(SDL_Window* window);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Draws width by height RGBA pixels (bottom row first, portrait) over the whole window, turned
  // for orientation, and swaps; the context current before is current again afterwards.
  void show(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation);

 private:
  SDL_Window* m_window;
  SDL_GLContext m_context;
  unsigned int m_texture = 0;
  int m_textureWidth = 0;
  int m_textureHeight = 0;

  void setUpState();
  void upload(const uint8_t* pixels, int width, int height);
  void drawTurned(int width, int height, InterfaceOrientation orientation);
};

}  // namespace host

#endif
