#ifndef HOST_UI_BUTTON_H
#define HOST_UI_BUTTON_H

#include <host/ui/Control.h>
#include <host/ui/Font.h>
#include <host/ui/Image.h>

#include <map>
#include <string>

namespace host::ui {

// A custom button: per state an image (stretched over the bounds), a title and a title colour,
// each falling back to the normal state's. The title is one line, centred. What it cannot do:
// the platform's rounded-rectangle and system types, edge insets, background images apart from
// the image; showsTouchWhenHighlighted only lightens the button while it is highlighted.
class Button : public Control {
 public:
  enum State : unsigned { NORMAL = 0, HIGHLIGHTED = 1 << 0, DISABLED = 1 << 1, SELECTED = 1 << 2 };

  explicit Button(const Rect& frame = Rect{});

  // The state shown now.
  unsigned state() const;

  void setImage(Ref<Image> image, unsigned state);
  Image* imageForState(unsigned state) const;
  void setTitle(const std::string& title, unsigned state);
  std::string titleForState(unsigned state) const;
  void setTitleColor(const Color& color, unsigned state);
  Color titleColorForState(unsigned state) const;
  // The image, title and colour shown now.
  Image* currentImage() const { return imageForState(state()); }
  std::string currentTitle() const { return titleForState(state()); }

  const Font& titleFont() const { return m_titleFont; }
  void setTitleFont(const Font& font);
  bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; }
  void setShowsTouchWhenHighlighted(bool shows) { m_showsTouchWhenHighlighted = shows; }

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  // The current image's size, or the title's when there is no image.
  Size sizeThatFits(Size size) const override;

 private:
  std::map<unsigned, Ref<Image>> m_images;
  std::map<unsigned, std::string> m_titles;
  std::map<unsigned, Color> m_titleColors;
  Font m_titleFont = Font::boldSystemFont(15);
  bool m_showsTouchWhenHighlighted = false;

  // The entry for state, else the normal state's, else null.
  template <class Map>
  static const typename Map::mapped_type* lookUp(const Map& map, unsigned state);
};

}  // namespace host::ui

#endif
