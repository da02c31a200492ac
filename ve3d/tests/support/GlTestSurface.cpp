/*
 * Sets up an offscreen GL ES 1 target and reads its pixels back as top-down ARGB words. The
 * constructor makes a context current before any GL object is created, then builds the
 * framebuffer, publishes its name and resets the shared state. Both pixel reads and the capture in
 * present go through readRows, which flips GL's row order. Since present is static, it finds its
 * surface through sm_current, the one constructed last. The counter, the capture flag and the
 * captured frame are static too, so constructing a surface starts them afresh.
 */
#include "GlTestSurface.h"

#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/GlFunctions.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdexcept>

GlTestSurface* GlTestSurface::sm_current = nullptr;
int GlTestSurface::sm_presentCount = 0;
bool GlTestSurface::sm_captureOnPresent = false;
std::vector<uint32_t> GlTestSurface::sm_presented;

namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The driver's own entry points: the surface's set-up and read-back never show in a recording.
const gr::GlFunctions& driver() {
  static const gr::GlFunctions functions = gr::GlFunctions::system();
  return functions;
}

// Initialised on the first call and then shared by every surface. If a check throws, the static
// stays uninitialised and the next call tries again.
EGLDisplay display() {
  static EGLDisplay display = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    require(getPlatformDisplay != nullptr, "eglGetPlatformDisplayEXT missing");
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    require(d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr), "no surfaceless EGL display");
    require(eglBindAPI(EGL_OPENGL_ES_API), "eglBindAPI failed");
    return d;
  }();
  return display;
}

EGLContext createContext() {
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig can succeed with no match, so the count is checked as well.
  require(eglChooseConfig(display(), configAttributes, &config, 1, &count) && count > 0, "no GLES1 config");
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(display(), config, EGL_NO_CONTEXT, contextAttributes);
  require(context != EGL_NO_CONTEXT, "eglCreateContext failed");
  // With no EGL surface bound there is no default framebuffer to draw on, so the framebuffer
  // object must take the drawing.
  require(eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context), "eglMakeCurrent failed");
  return context;
}

// Reorders the bytes: 11 22 33 FF (hex) in R, G, B, A order becomes 0xFF112233.
uint32_t toArgb(const uint8_t* rgba) {
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

}  // namespace

GlTestSurface::GlTestSurface(int width, int height)
    : m_width(width),
      m_height(height),
      m_context(createContext()),
      m_framebuffer(0),
      m_colorBuffer(0),
      m_depthBuffer(0) {
  createFramebuffer();
  EAGLBackbufferFrameBuffer = m_framebuffer;
  gr::EAGLBackbufferPlacement = gr::ScreenPlacement();
  gr::EGL_State::resetAll();
  sm_current = this;
  sm_presentCount = 0;
  sm_captureOnPresent = false;
  sm_presented.clear();
}

GlTestSurface::~GlTestSurface() {
  // A surface constructed later may have taken over sm_current, and then it must stay registered.
  if (sm_current == this) sm_current = nullptr;
  // The GL objects belong to the context, so they are deleted before it is released and destroyed.
  driver().deleteFramebuffersOES(1, &m_framebuffer);
  driver().deleteRenderbuffersOES(1, &m_colorBuffer);
  driver().deleteRenderbuffersOES(1, &m_depthBuffer);
  eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display(), static_cast<EGLContext>(m_context));
  EAGLBackbufferFrameBuffer = 0;
  gr::EGL_State::resetAll();
}

void GlTestSurface::createFramebuffer() {
  const gr::GlFunctions& d = driver();
  d.genRenderbuffersOES(1, &m_colorBuffer);
  d.bindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorBuffer);
  d.renderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, m_width, m_height);
  d.genRenderbuffersOES(1, &m_depthBuffer);
  d.bindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthBuffer);
  d.renderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_width, m_height);
  d.genFramebuffersOES(1, &m_framebuffer);
  d.bindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
  d.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                               m_colorBuffer);
  d.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                               m_depthBuffer);
  require(d.checkFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES,
          "test framebuffer incomplete");
}

std::vector<uint32_t> GlTestSurface::readRows(int y, int rows) const {
  const gr::GlFunctions& d = driver();
  GLint bound = 0;
  d.getIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  d.bindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
  std::vector<uint8_t> rgba(size_t(m_width) * rows * 4);
  // Rows come back without padding, which the buffer size and the index arithmetic below rely on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Turns the top-based y into GL's lowest row: with height 480, y 10 and 5 rows, reading starts
  // at GL row 465.
  glReadPixels(0, m_height - y - rows, m_width, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  d.bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(bound));
  // GL counts rows from the bottom.
  std::vector<uint32_t> argb(size_t(m_width) * rows);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < m_width; ++x)
      argb[size_t(r) * m_width + x] = toArgb(&rgba[(size_t(rows - 1 - r) * m_width + x) * 4]);
  return argb;
}

uint32_t GlTestSurface::pixel(int x, int y) const {
  // Reads a single row; x indexes it directly, so it must lie between 0 and width - 1.
  return readRows(y, 1)[x];
}

std::vector<uint32_t> GlTestSurface::pixels() const {
  return readRows(0, m_height);
}

void GlTestSurface::present() {
  // Frames are counted even when no surface is registered. A capture replaces the one before, so
  // only the latest frame is kept.
  ++sm_presentCount;
  if (sm_captureOnPresent && sm_current) sm_presented = sm_current->pixels();
}
