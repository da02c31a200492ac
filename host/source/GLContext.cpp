/*
 * Creates OpenGL ES 1.1 contexts on the main window through SDL and brings their renderbuffers to
 * the screen. renderbufferStorage sizes the bound renderbuffer to a view; once it is drawn into,
 * presentRenderbuffer copies its pixels to memory and hands them to the window. Both act on the
 * renderbuffer bound in the context that is current, so setCurrent has to come first.
 */
#include <host/GLContext.h>

#include <host/FrameStats.h>
#include <host/Log.h>
#include <host/View.h>
#include <host/Window.h>

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>

namespace host {

namespace {

GLContext* s_current = nullptr;

// The OES framebuffer calls, which libGLESv1_CM does not export.
struct FramebufferFunctions {
  PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer;
  PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage;
  PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv;
};

template <class F>
void load(F& function, const char* name) {
  function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

const FramebufferFunctions& framebufferFunctions() {
  // Looked up once, on first use, and then shared by all contexts.
  static const FramebufferFunctions functions = [] {
    FramebufferFunctions f;
    load(f.genFramebuffers, "glGenFramebuffersOES");
    load(f.bindFramebuffer, "glBindFramebufferOES");
    load(f.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
    load(f.renderbufferStorage, "glRenderbufferStorageOES");
    load(f.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
    return f;
  }();
  return functions;
}

GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::create(int api) {
  Window* window = Window::main();
  if (api != 1 || !window) return nullptr;
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow());
  // SDL makes a new context current as it creates it; this puts back the one the caller had, or
  // none.
  SDL_GL_MakeCurrent(window->sdlWindow(), previous);
  if (!context) {
    log("no OpenGL ES 1.1 context: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<GLContext>(new GLContext(context));
}

GLContext::~GLContext() {
  // Released before deletion, as s_current would otherwise keep pointing at a destroyed object.
  if (s_current == this) setCurrent(nullptr);
  SDL_GL_DeleteContext(m_context);
}

bool GLContext::setCurrent(GLContext* context) {
  Window* window = Window::main();
  if (!window || SDL_GL_MakeCurrent(window->sdlWindow(), context ? context->m_context : nullptr) != 0)
    return false;
  // Changed only once SDL has switched, so a failed call leaves the earlier context recorded.
  s_current = context;
  return true;
}

GLContext* GLContext::current() {
  return s_current;
}

bool GLContext::renderbufferStorage(const View& drawable) {
  // A binding of 0 means that no renderbuffer is bound and there is nothing to give storage to.
  if (integer(GL_RENDERBUFFER_BINDING_OES) == 0) return false;
  const GLenum format = drawable.colorFormat() == ColorFormat::RGBA8 ? GL_RGBA8_OES : GL_RGB565_OES;
  framebufferFunctions().renderbufferStorage(GL_RENDERBUFFER_OES, format, drawable.drawableWidth(),
                                             drawable.drawableHeight());
  return true;
}

bool GLContext::presentRenderbuffer() {
  Window* window = Window::main();
  const GLint renderbuffer = integer(GL_RENDERBUFFER_BINDING_OES);
  if (!window || renderbuffer == 0) return false;
  GLint width = 0, height = 0;
  framebufferFunctions().getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
  framebufferFunctions().getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
  // A renderbuffer that was never given storage has a size of 0 and no picture to present.
  if (width <= 0 || height <= 0) return false;
  {
    // Reading the picture back makes the driver finish drawing the frame.
    FrameStats::Timer flush(FrameStats::FLUSH);
    readRenderbuffer(GLuint(renderbuffer), width, height);
  }
  window->present(m_pixels.data(), width, height);
  return true;
}

// Through a framebuffer of the host's own, so that the application's framebuffers stay as they are.
void GLContext::readRenderbuffer(unsigned int renderbuffer, int width, int height) {
  const FramebufferFunctions& f = framebufferFunctions();
  const GLint previousFramebuffer = integer(GL_FRAMEBUFFER_BINDING_OES);
  const GLint previousAlignment = integer(GL_PACK_ALIGNMENT);
  // Made once and reused, while the attachment is set on every call because the renderbuffer may
  // be a different one each time.
  if (!m_readFramebuffer) f.genFramebuffers(1, &m_readFramebuffer);
  f.bindFramebuffer(GL_FRAMEBUFFER_OES, m_readFramebuffer);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
  // The application may have set 8, which would pad a row of 3 pixels from 12 bytes to 16 and
  // write past m_pixels; with 4 bytes a pixel, an alignment of 4 adds no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  m_pixels.resize(size_t(width) * height * 4);
  // OpenGL delivers the bottom row first, and the window receives the rows in that order.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
  f.bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(previousFramebuffer));
}

}  // namespace host
