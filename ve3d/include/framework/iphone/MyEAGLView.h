#ifndef FRAMEWORK_IPHONE_MYEAGLVIEW_H
#define FRAMEWORK_IPHONE_MYEAGLVIEW_H

#include <host/GLContext.h>
#include <host/View.h>

#include <memory>

namespace framework {

// The one OpenGL ES view: owns the rendering context of API version 1, builds the screen's
// framebuffer (a colour renderbuffer, and a 16-bit depth renderbuffer when asked) whose name it
// publishes as EAGLBackbufferFrameBuffer, and presents the colour renderbuffer.
class MyEAGLView : public host::View {
 public:
  // bits 32 gives an RGBA8 drawable, anything else RGB 5-6-5. Null when the rendering context
  // cannot be made or made current. No framebuffer exists until the first layoutSubviews().
  static std::unique_ptr<MyEAGLView> create(const host::Rect& frame, int bits, bool depth);
  ~MyEAGLView() override;

  // Rebuilds the framebuffer at the drawable's current pixel size.
  void layoutSubviews() override;
  bool createFramebuffer();
  void destroyFramebuffer();
  // Shows the colour renderbuffer.
  void present();

  host::GLContext* context() const { return m_context.get(); }
  int backingWidth() const { return m_backingWidth; }
  int backingHeight() const { return m_backingHeight; }
  unsigned int framebuffer() const { return m_viewFramebuffer; }

 private:
  MyEAGLView(const host::Rect& frame, bool depth);

  int m_backingWidth = 0;
  int m_backingHeight = 0;
  std::unique_ptr<host::GLContext> m_context;
  unsigned int m_viewRenderbuffer = 0;
  unsigned int m_viewFramebuffer = 0;
  unsigned int m_depthRenderbuffer = 0;
  bool m_useDepth;
};

}  // namespace framework

#endif
