/*
 * Creates OpenGL ES 1.1 contexts on the main window through SDL and tracks which one is current.
 * Presenting works only for the current context, and calls fail when there is no main window.
 */
#include <host/GLContext.h>

#include <host/Log.h>
#include <host/Window.h>

#include <SDL.h>

namespace host {

namespace {

GLContext* s_current = nullptr;

}  // namespace

std::unique_ptr<GLContext> GLContext::create(int api) {
  Window* window = Window::main();
  if (api != 1 || !window) return nullptr;
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow());
  // SDL makes a new context current as it creates it, so the previous one is put back; callers
  // choose theirs through setCurrent().
  SDL_GL_MakeCurrent(window->sdlWindow(), previous);
  if (!context) {
    log("no OpenGL ES 1.1 context: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<GLContext>(new GLContext(context));
}

GLContext::~GLContext() {
  // Otherwise current() would go on returning a destroyed object.
  if (s_current == this) setCurrent(nullptr);
  SDL_GL_DeleteContext(m_context);
}

bool GLContext::setCurrent(GLContext* context) {
  Window* window = Window::main();
  if (!window || SDL_GL_MakeCurrent(window->sdlWindow(), context ? context->m_context : nullptr) != 0)
    return false;
  s_current = context;
  return true;
}

GLContext* GLContext::current() {
  return s_current;
}

bool GLContext::presentRenderbuffer() {
  Window* window = Window::main();
  if (!window || s_current != this) return false;
  window->presentDrawnFrame();
  return true;
}

}  // namespace host
