#include <framework/iphone/MyEAGLView.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/GlFunctions.h>
#include <host/Window.h>
#include <lang/Debug.h>

namespace framework {

std::unique_ptr<MyEAGLView> MyEAGLView::create(const host::Rect& frame, int bits, bool depth) {
  std::unique_ptr<MyEAGLView> view(new MyEAGLView(frame, depth));
  view->setDrawableProperties(bits == 32 ? host::ColorFormat::RGBA8 : host::ColorFormat::RGB565, false);
  view->m_context = host::GLContext::create(1);
  if (!view->m_context || !host::GLContext::setCurrent(view->m_context.get())) return nullptr;
  return view;
}

MyEAGLView::MyEAGLView(const host::Rect& frame, bool depth) : host::View(frame), m_useDepth(depth) {
  setMultipleTouchEnabled(true);
  setOpaque(true);
}

MyEAGLView::~MyEAGLView() {
  gr::EAGLBackbufferPlacement = gr::ScreenPlacement();
  if (m_context && host::GLContext::current() == m_context.get()) host::GLContext::setCurrent(nullptr);
}

void MyEAGLView::layoutSubviews() {
  host::GLContext::setCurrent(m_context.get());
  destroyFramebuffer();
  createFramebuffer();
}

// The view's drawable is the window's own framebuffer (0): the context draws the picture straight
// where the window shows it, letterboxed and turned, and nothing is copied on presenting.
bool MyEAGLView::createFramebuffer() {
  m_viewFramebuffer = 0;
  EAGLBackbufferFrameBuffer = m_viewFramebuffer;
  gr::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, m_viewFramebuffer);
  m_backingWidth = drawableWidth();
  m_backingHeight = drawableHeight();
  placeInWindow();
  // The window's framebuffer has the depth buffer the view asked for when it was made.
  GLint depthBits = 0;
  gr::gl().getIntegerv(GL_DEPTH_BITS, &depthBits);
  if (m_useDepth && depthBits < DEPTH_BITS) {
    lang::Debug::printf("failed to make complete framebuffer object!\n");
    return false;
  }
  return true;
}

void MyEAGLView::placeInWindow() {
  const host::Window* window = host::Window::main();
  if (!window) return;
  const host::Window::FramebufferPlacement placement = window->framebufferPlacement();
  gr::EAGLBackbufferPlacement = {placement.quarterTurns, placement.box.x, placement.box.y,
                                 placement.box.width, placement.box.height};
}

// The window's framebuffer stays with the window.
void MyEAGLView::destroyFramebuffer() {}

void MyEAGLView::present() {
  m_context->presentRenderbuffer();
}

}  // namespace framework
