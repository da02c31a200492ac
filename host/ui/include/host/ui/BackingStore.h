#ifndef HOST_UI_BACKINGSTORE_H
#define HOST_UI_BACKINGSTORE_H

#include <host/Geometry.h>

typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

// A view's cached picture: premultiplied ARGB pixels of its bounds' size in points times scale
// (rounded up), kept until the view draws again.
class BackingStore {
 public:
  BackingStore(Size size, float scale);
  ~BackingStore();
  BackingStore(const BackingStore&) = delete;
  BackingStore& operator=(const BackingStore&) = delete;

  Size size() const { return m_size; }
  float scale() const { return m_scale; }
  int pixelWidth() const { return m_pixelWidth; }
  int pixelHeight() const { return m_pixelHeight; }
  cairo_surface_t* surface() const { return m_surface; }

 private:
  Size m_size;
  float m_scale;
  int m_pixelWidth;
  int m_pixelHeight;
  cairo_surface_t* m_surface;
};

}  // namespace host::ui

#endif
