#ifndef HOST_GLCONTEXT_H
#define HOST_GLCONTEXT_H

#include <memory>

namespace host {

// An OpenGL ES rendering context of the application's window. It draws straight into the window's
// own framebuffer (framebuffer 0), where the root view's picture lies as the window places it
// (Window::framebufferPlacement); presenting shows what was drawn.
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

  // Shows what the context drew into the window's framebuffer (Window::presentDrawnFrame); false
  // when there is no window or the context is not current. Of the context's GL state nothing changes.
  bool presentRenderbuffer();

 private:
  explicit GLContext(void* context) : m_context(context) {}

  void* m_context;  // SDL_GLContext
};

}  // namespace host

#endif
