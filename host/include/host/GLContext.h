#ifndef HOST_GLCONTEXT_H
#define HOST_GLCONTEXT_H

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class View;

// An OpenGL ES rendering context of the application's window. Drawing goes into a renderbuffer
// whose storage the context gives a view's drawable; presenting it shows it in the window.
class GLContext {
 public:
  // A context of the given API version (only 1, OpenGL ES 1.1, is offered) for the main window;
  // null when there is no window or the driver makes no context.
  static std::unique_ptr<GLContext> create(int api);
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes context (null: none) current on the calling thread; answers whether that worked.
  static bool setCurrent(GLContext* context);
  static GLContext* current();

  // Gives the renderbuffer bound to GL_RENDERBUFFER_OES storage for drawable: its size in
  // pixels, RGBA8 or RGB565 as its colour format says. False when no renderbuffer is bound.
  bool renderbufferStorage(const View& drawable);
  // Shows the renderbuffer bound to GL_RENDERBUFFER_OES in the window. Of the context's GL
  // state, only the framebuffer binding and the pack alignment are used, and both are restored.
  bool presentRenderbuffer();

 private:
  explicit GLContext(void* context) : m_context(context) {}

  void* m_context;  // SDL_GLContext
  unsigned int m_readFramebuffer = 0;
  std::vector<uint8_t> m_pixels;

  void readRenderbuffer(unsigned int renderbuffer, int width, int height);
};

}  // namespace host

#endif
