/*
 * Draws on a cairo surface in points, with fill and stroke colours kept beside cairo's own state.
 * The colour setters only note a colour; setSource hands it to cairo right before a fill or
 * stroke, because cairo has a single source for both. Filling, stroking and clearing set m_drawn
 * to note that the surface was drawn on.
 */
#include <host/ui/BackingStore.h>
#include <host/ui/GraphicsContext.h>

#include <cairo.h>

namespace host::ui {

GraphicsContext::GraphicsContext(BackingStore& store, Point origin)
    : GraphicsContext(store.surface(), store.scale()) {
  // Comes after the scale, so origin is in points: at scale 2, an origin of (10, 5) puts that
  // point at pixel (0, 0).
  cairo_translate(m_cairo, -origin.x, -origin.y);
}

GraphicsContext::GraphicsContext(cairo_surface_t* surface, float scale) : m_cairo(cairo_create(surface)) {
  cairo_scale(m_cairo, scale, scale);
}

GraphicsContext::~GraphicsContext() {
  cairo_destroy(m_cairo);
}

void GraphicsContext::saveState() {
  cairo_save(m_cairo);
  // Cairo does not know these colours, so each cairo_save here has one entry in m_saved, and
  // restoreState must pop both together.
  m_saved.push_back(m_colors);
}

void GraphicsContext::restoreState() {
  if (m_saved.empty()) return;  // unbalanced: as on the device, nothing happens
  m_colors = m_saved.back();
  m_saved.pop_back();
  cairo_restore(m_cairo);
}

void GraphicsContext::setFillColor(const Color& color) {
  m_colors.fill = color;
}
void GraphicsContext::setStrokeColor(const Color& color) {
  m_colors.stroke = color;
}
const Color& GraphicsContext::fillColor() const {
  return m_colors.fill;
}
void GraphicsContext::setLineWidth(float width) {
  cairo_set_line_width(m_cairo, width);
}
void GraphicsContext::translate(float dx, float dy) {
  cairo_translate(m_cairo, dx, dy);
}
void GraphicsContext::scale(float sx, float sy) {
  cairo_scale(m_cairo, sx, sy);
}
void GraphicsContext::rotate(float angle) {
  cairo_rotate(m_cairo, angle);
}

void GraphicsContext::concat(const AffineTransform& t) {
  const cairo_matrix_t matrix{t.a, t.b, t.c, t.d, t.tx, t.ty};
  // Takes effect ahead of the transform already in place, so t works in the current coordinates.
  cairo_transform(m_cairo, &matrix);
}

void GraphicsContext::clipToRect(const Rect& rect) {
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  // Narrows the present clip and cannot widen it; restoreState brings back the one that was saved.
  cairo_clip(m_cairo);
}

void GraphicsContext::setSource(const Color& color) {
  cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
}

void GraphicsContext::fillRect(const Rect& rect) {
  setSource(m_colors.fill);
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(m_cairo);
  m_drawn = true;
}

void GraphicsContext::strokeRect(const Rect& rect) {
  setSource(m_colors.stroke);
  // The line lies centred on the edge, half its width outside rect.
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  cairo_stroke(m_cairo);
  m_drawn = true;
}

void GraphicsContext::clearRect(const Rect& rect) {
  // Saved in cairo alone: this undoes the operator without touching m_saved.
  cairo_save(m_cairo);
  cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(m_cairo);
  cairo_restore(m_cairo);
  m_drawn = true;
}

}  // namespace host::ui
