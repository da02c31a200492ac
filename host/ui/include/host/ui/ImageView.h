#ifndef HOST_UI_IMAGEVIEW_H
#define HOST_UI_IMAGEVIEW_H

#include <host/ui/Image.h>
#include <host/ui/View.h>

namespace host::ui {

// A view showing an image stretched over its bounds. Like the platform's, it takes no touches
// until user interaction is switched on. What it cannot do: content modes other than scaling to
// fill, animated image sequences.
class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect{});
  // Framed at the origin with the image's size.
  explicit ImageView(Ref<Image> image);

  Image* image() const { return m_image.get(); }
  void setImage(Ref<Image> image);

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  // The image's size (zero without one).
  Size sizeThatFits(Size size) const override;

 private:
  Ref<Image> m_image;
};

}  // namespace host::ui

#endif
