#ifndef HOST_UI_PICTURE_H
#define HOST_UI_PICTURE_H

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

// Premultiplied ARGB pixels, rows top down: the UI layer as rendered, or a test's picture.
class Picture {
 public:
  Picture(int width, int height);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  // Bytes per row.
  int stride() const;
  const uint8_t* data() const;
  // The pixel at (x, y) as 0xAARRGGBB, premultiplied.
  uint32_t pixel(int x, int y) const;
  cairo_surface_t* surface() const { return m_surface; }

 private:
  int m_width;
  int m_height;
  cairo_surface_t* m_surface;
};

}  // namespace host::ui

#endif
