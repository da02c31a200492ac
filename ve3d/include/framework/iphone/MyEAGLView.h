#ifndef FRAMEWORK_IPHONE_MYEAGLVIEW_H
#define FRAMEWORK_IPHONE_MYEAGLVIEW_H

#include <host/GLContext.h>
#include <host/View.h>

#include <memory>

namespace framework {

// The one OpenGL ES view: owns the rendering context of API version 1, takes the window's own
// framebuffer as the screen's (publishing its name as EAGLBackbufferFrameBuffer and where the
// picture lies in it as gr::EAGLBackbufferPlacement) and presents it. A view that asks for a depth
// buffer needs a window made with one of at least DEPTH_BITS bits; without it, the framebuffer is
// reported incomplete.
class MyEAGLView : public host::View {
 public:
  enum { DEPTH_BITS = 16 };

  // bits 32 gives an RGBA8 drawable, anything else RGB 5-6-5. Null when the rendering context
  // cannot be made or made current. No framebuffer exists until the first layoutSubviews().
  static std::unique_ptr<MyEAGLView> create(const host::Rect& frame, int bits, bool depth);
  ~MyEAGLView() override;

  // Rebuilds the framebuffer at the drawable's current pixel size, placed as the window lies now.
  void layoutSubviews() override;
  bool createFramebuffer();
  void destroyFramebuffer();
  // Publishes where the window shows the picture now (its size, turn and letterbox).
  void placeInWindow();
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
  unsigned int m_viewFramebuffer = 0;
  bool m_useDepth;
};

}  // namespace framework

#endif
