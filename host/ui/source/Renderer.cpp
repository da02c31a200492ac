/*
 * Paints a tree of views into a picture with cairo. The render call scales the context from points
 * to pixels, clips it to the damaged area, clears that area and then walks the tree from the
 * window down, parents before their subviews. Each level saves the cairo state and restores it at
 * its end, so a view's transform and clip reach its descendants but not its siblings.
 */
#include <host/ui/BackingStore.h>
#include <host/ui/GameView.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/View.h>

#include <cairo.h>

namespace host::ui {

namespace {

// Views fainter than this draw nothing.
const float MIN_VISIBLE_ALPHA = 1.0f / 512;

// Moves cr from the superview's coordinates into the view's bounds coordinates.
void enterView(cairo_t* cr, const ViewState& state) {
  // These calls apply to a point in reverse order: the middle of the bounds goes to the origin,
  // the transform acts about it, and the result lands on center. With bounds {0, 100, 320, 480},
  // center (160, 240) and no transform, the bounds point (160, 340) lands at (160, 240), which is
  // how a bounds origin scrolls content.
  cairo_translate(cr, state.center.x, state.center.y);
  const AffineTransform& t = state.transform;
  const cairo_matrix_t matrix{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(cr, &matrix);
  cairo_translate(cr, -state.bounds.x - state.bounds.width / 2, -state.bounds.y - state.bounds.height / 2);
}

void drawView(cairo_t* cr, View& view, float parentAlpha, bool isRoot) {
  // Returning here drops the whole subtree, not just this view.
  if (view.isHidden() || dynamic_cast<GameView*>(&view)) return;
  const ViewState& state = view.presentation();
  // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25. It is applied to each drawing
  // by itself, so overlapping subviews of a faint view show through one another.
  const float alpha = parentAlpha * state.alpha;
  if (alpha < MIN_VISIBLE_ALPHA) return;
  cairo_save(cr);
  // The root's bounds are already the picture's coordinates, so its center and transform are not
  // applied.
  if (!isRoot) enterView(cr, state);
  const Rect& b = state.bounds;
  const Color& background = state.backgroundColor;
  if (!background.isClear()) {
    cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha * alpha);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_fill(cr);
  }
  if (const BackingStore* store = view.backingStore()) {
    if (store->pixelWidth() > 0 && store->pixelHeight() > 0) {
      // The cached drawing fills the bounds, stretched when they changed size since it was made.
      cairo_save(cr);
      cairo_translate(cr, b.x, b.y);
      // A store 640 pixels wide in bounds 320 points wide is scaled by 0.5, so the drawing below
      // is measured in store pixels.
      cairo_scale(cr, b.width / store->pixelWidth(), b.height / store->pixelHeight());
      cairo_set_source_surface(cr, store->surface(), 0, 0);
      cairo_rectangle(cr, 0, 0, store->pixelWidth(), store->pixelHeight());
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
    }
  }
  // Clipping starts only after the view's own drawing and limits just the subviews; the final
  // restore lifts it.
  if (view.clipsToBounds()) {
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_clip(cr);
  }
  for (const Ref<View>& subview : view.subviews()) drawView(cr, *subview, alpha, false);
  cairo_restore(cr);
}

}  // namespace

void Renderer::render(View& window, Picture& picture, float scale, const Rect& damage) {
  cairo_t* cr = cairo_create(picture.surface());
  cairo_scale(cr, scale, scale);
  // A null damage rectangle means the whole picture is redrawn. Otherwise the clip must be set
  // before the clearing, which would wipe pixels that are not drawn again.
  if (!damage.isNull()) {
    const Rect area = damage.integral();
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  drawView(cr, window, 1, true);
  cairo_destroy(cr);
}

}  // namespace host::ui
