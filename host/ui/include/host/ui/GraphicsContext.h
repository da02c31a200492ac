#ifndef HOST_UI_GRAPHICSCONTEXT_H
#define HOST_UI_GRAPHICSCONTEXT_H

#include <host/AffineTransform.h>
#include <host/Geometry.h>
#include <host/ui/Color.h>

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

class BackingStore;

// Drawing into a picture in points, y down: a state stack (fill and stroke colours, line width,
// current transform, clip) over a cairo context. Text is drawn in the fill colour.
class GraphicsContext {
 public:
  // Draws into store, whose top left shows origin (a view's bounds origin).
  GraphicsContext(BackingStore& store, Point origin = {});
  // Draws into a cairo surface of scale pixels per point.
  GraphicsContext(cairo_surface_t* surface, float scale);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  void saveState();
  void restoreState();
  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  const Color& fillColor() const;
  void setLineWidth(float width);
  void translate(float dx, float dy);
  void scale(float sx, float sy);
  void rotate(float angle);
  void concat(const AffineTransform& transform);
  void clipToRect(const Rect& rect);

  void fillRect(const Rect& rect);
  void strokeRect(const Rect& rect);
  void clearRect(const Rect& rect);

  // Whether anything was drawn since the context was made.
  bool hasDrawn() const { return m_drawn; }
  cairo_t* cairo() const { return m_cairo; }
  // For the drawing operations outside this class (text, images).
  void markDrawn() { m_drawn = true; }

 private:
  cairo_t* m_cairo;
  bool m_drawn = false;
  struct Colors {
    Color fill = Color::black();
    Color stroke = Color::black();
  };
  Colors m_colors;
  std::vector<Colors> m_saved;

  void setSource(const Color& color);
};

}  // namespace host::ui

#endif
