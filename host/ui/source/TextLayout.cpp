/*
 * Measures and draws text with Pango on cairo. Each call builds its own layouts; measuring uses
 * one shared context and drawing a context made from the picture's cairo_t, and both get the same
 * font options so that measured and drawn sizes agree. Drawing ends in show, which uses the
 * context's fill colour, so callers set that first. Widths are multiplied by PANGO_SCALE on their
 * way into Pango and sizes divided by it on their way out.
 */
#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace host::ui {

namespace {

// Shrinking steps down by this much at a time.
const float SHRINK_STEP = 0.5f;

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Unhinted metrics and glyph positions, so that a layout measures the same in every picture.
void setFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  // Pango keeps its own copy of the options, so these can be freed.
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
}

PangoContext* measuringContext() {
  static PangoContext* context = [] {
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    setFontOptions(c);
    return c;
  }();
  return context;
}

// A layout of text in font; width < 0 for one line.
LayoutPtr makeLayout(PangoContext* context, const std::string& text, const Font& font, float width) {
  LayoutPtr layout(pango_layout_new(context));
  PangoFontDescription* description = font.description();
  pango_layout_set_font_description(layout.get(), description);
  // The layout has copied the description, so this one can go.
  pango_font_description_free(description);
  pango_layout_set_text(layout.get(), text.data(), int(text.size()));
  // A width of 0 still means wrapping; only a negative one asks for a single line. A width of 100
  // becomes 102400 Pango units, and a word wider than that is broken inside.
  if (width >= 0) {
    pango_layout_set_width(layout.get(), int(std::lround(width * PANGO_SCALE)));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  } else {
    // Keeps line breaks in the text from starting new lines.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  }
  return layout;
}

Size layoutSize(PangoLayout* layout) {
  PangoRectangle logical;
  // The logical extents, not the inked ones: they cover the full line height and the advance of
  // spaces.
  pango_layout_get_extents(layout, nullptr, &logical);
  return {float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::CENTER:
      return PANGO_ALIGN_CENTER;
    case TextAlignment::RIGHT:
      return PANGO_ALIGN_RIGHT;
    case TextAlignment::LEFT:
      break;
  }
  return PANGO_ALIGN_LEFT;
}

// A layout for drawing into context, with the measuring context's options.
LayoutPtr drawingLayout(GraphicsContext& context, const std::string& text, const Font& font, float width) {
  PangoContext* pango = pango_cairo_create_context(context.cairo());
  setFontOptions(pango);
  LayoutPtr layout = makeLayout(pango, text, font, width);
  // The layout holds its own reference to the Pango context.
  g_object_unref(pango);
  return layout;
}

void show(GraphicsContext& context, PangoLayout* layout, Point at) {
  cairo_t* cr = context.cairo();
  const Color& color = context.fillColor();
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, at.x, at.y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  // Without a mark View::display keeps no picture.
  context.markDrawn();
}

// One line in rect's width, ellipsized at its end when too wide.
Size drawOneLine(GraphicsContext& context, const std::string& text, const Rect& rect, const Font& font,
                 TextAlignment alignment, float dy) {
  LayoutPtr layout = drawingLayout(context, text, font, -1);
  // Ellipsizing and aligning need a width, which makeLayout sets only together with wrapping.
  pango_layout_set_width(layout.get(), int(std::lround(rect.width * PANGO_SCALE)));
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout.get(), pangoAlignment(alignment));
  show(context, layout.get(), {rect.x, rect.y + dy});
  return layoutSize(layout.get());
}

}  // namespace

Size TextLayout::measure(const std::string& text, const Font& font) {
  return layoutSize(makeLayout(measuringContext(), text, font, -1).get());
}

Size TextLayout::measure(const std::string& text, const Font& font, float width) {
  return layoutSize(makeLayout(measuringContext(), text, font, width).get());
}

Size TextLayout::drawLine(GraphicsContext& context, const std::string& text, const Rect& rect,
                          const Font& font, TextAlignment alignment) {
  return drawOneLine(context, text, rect, font, alignment, 0);
}

float TextLayout::drawShrinkingLine(GraphicsContext& context, const std::string& text, const Rect& rect,
                                    const Font& font, float minimumSize) {
  float size = font.pointSize();
  // Stops at the first size that fits, or when another step would go under the minimum: from 12
  // with a minimum of 10.8 it may go to 11.5 and 11 but not to 10.5. Text still too wide at 11 is
  // ellipsized.
  while (size - SHRINK_STEP >= minimumSize && measure(text, font.withSize(size)).width > rect.width)
    size -= SHRINK_STEP;
  const Font used = font.withSize(size);
  // Centres the smaller line in the full font's line: heights of 20 and 16 move it down by 2.
  const float dy = (font.lineHeight() - used.lineHeight()) / 2;
  drawOneLine(context, text, rect, used, TextAlignment::LEFT, dy);
  return size;
}

Size TextLayout::drawWrapped(GraphicsContext& context, const std::string& text, const Rect& rect,
                             const Font& font, TextAlignment alignment) {
  LayoutPtr layout = drawingLayout(context, text, font, rect.width);
  pango_layout_set_alignment(layout.get(), pangoAlignment(alignment));
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  // Text may wrap to more lines than rect holds: what falls outside is cut, while the returned
  // size is that of the whole layout.
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  show(context, layout.get(), rect.origin());
  cairo_restore(cr);
  return layoutSize(layout.get());
}

}  // namespace host::ui
