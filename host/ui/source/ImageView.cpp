/*
 * Draws one optional image into the view's rectangle, ignores touches unless they are switched on
 * again, and gives the image's size, or zero without one, as the size that fits.
 */
#include <host/ui/ImageView.h>

namespace host::ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
}

ImageView::ImageView(Ref<Image> image) : ImageView(Rect{}) {
  setImage(std::move(image));
  sizeToFit();
}

void ImageView::setImage(Ref<Image> image) {
  m_image = std::move(image);
  setNeedsDisplay();
}

void ImageView::drawRect(GraphicsContext& context, const Rect& rect) {
  if (m_image) m_image->drawInRect(context, rect);
}

Size ImageView::sizeThatFits(Size) const {
  return m_image ? m_image->size() : Size{};
}

}  // namespace host::ui
