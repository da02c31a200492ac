#ifndef HOST_UI_BITMAPCONTEXT_H
#define HOST_UI_BITMAPCONTEXT_H

#include <host/Geometry.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/Image.h>

#include <memory>

namespace host::ui {

// An offscreen picture to draw into and take images from: size in points, scale pixels per
// point (rounded to whole pixels), transparent at first.
class BitmapContext {
 public:
  BitmapContext(Size size, float scale = 1);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  GraphicsContext& context() { return *m_context; }
  // A copy of what was drawn so far.
  Ref<Image> makeImage() const;

 private:
  cairo_surface_t* m_surface;
  float m_scale;
  std::unique_ptr<GraphicsContext> m_context;
};

}  // namespace host::ui

#endif
