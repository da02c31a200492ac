#include <framework/iphone/MyEAGLView.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/GlFunctions.h>
#include <lang/Debug.h>

#include <EGL/egl.h>

namespace framework {

namespace {

// Not among the back end's entry points: only the view reads a renderbuffer's size.
void getRenderbufferParameteriv(GLenum name, GLint* value) {
  static const auto function = reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVOESPROC>(
      eglGetProcAddress("glGetRenderbufferParameterivOES"));
  function(GL_RENDERBUFFER_OES, name, value);
}

}  // namespace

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
  if (m_context && host::GLContext::current() == m_context.get()) host::GLContext::setCurrent(nullptr);
}

void MyEAGLView::layoutSubviews() {
  host::GLContext::setCurrent(m_context.get());
  destroyFramebuffer();
  createFramebuffer();
}

bool MyEAGLView::createFramebuffer() {
  const gr::GlFunctions& gl = gr::gl();
  gl.genFramebuffersOES(1, &m_viewFramebuffer);
  gl.genRenderbuffersOES(1, &m_viewRenderbuffer);
  EAGLBackbufferFrameBuffer = m_viewFramebuffer;
  gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, m_viewFramebuffer);
  gl.bindRenderbufferOES(GL_RENDERBUFFER_OES, m_viewRenderbuffer);
  m_context->renderbufferStorage(*this);
  gl.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                m_viewRenderbuffer);
  getRenderbufferParameteriv(GL_RENDERBUFFER_WIDTH_OES, &m_backingWidth);
  getRenderbufferParameteriv(GL_RENDERBUFFER_HEIGHT_OES, &m_backingHeight);
  if (m_useDepth) {
    gl.genRenderbuffersOES(1, &m_depthRenderbuffer);
    gl.bindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthRenderbuffer);
    gl.renderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_backingWidth, m_backingHeight);
    gl.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                  m_depthRenderbuffer);
  }
  if (gl.checkFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
    lang::Debug::printf("failed to make complete framebuffer object!\n");
    return false;
  }
  return true;
}

void MyEAGLView::destroyFramebuffer() {
  const gr::GlFunctions& gl = gr::gl();
  gl.deleteFramebuffersOES(1, &m_viewFramebuffer);
  m_viewFramebuffer = 0;
  gl.deleteRenderbuffersOES(1, &m_viewRenderbuffer);
  m_viewRenderbuffer = 0;
  if (m_depthRenderbuffer) {
    gl.deleteRenderbuffersOES(1, &m_depthRenderbuffer);
    m_depthRenderbuffer = 0;
  }
}

void MyEAGLView::present() {
  gr::gl().bindRenderbufferOES(GL_RENDERBUFFER_OES, m_viewRenderbuffer);
  m_context->presentRenderbuffer();
}

}  // namespace framework
