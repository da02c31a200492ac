/*
 * Keeps images, titles and title colours by control state and draws those that fit the current
 * one. state() folds the flags of Control into one value, and lookUp uses such a value as a key,
 * falling back to NORMAL's entry. The setters ask for a redraw, and drawRect looks the values up
 * afresh each time it runs.
 */
#include <host/ui/Button.h>

#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>

namespace host::ui {

Button::Button(const Rect& frame) : Control(frame) {}

unsigned Button::state() const {
  unsigned state = NORMAL;
  if (isHighlighted()) state |= HIGHLIGHTED;
  if (!isEnabled()) state |= DISABLED;
  if (isSelected()) state |= SELECTED;
  return state;
}

// Only the exact combination matches: a button both highlighted and selected, with entries for
// HIGHLIGHTED and NORMAL alone, gets NORMAL's. Null means neither entry exists; otherwise the
// pointer leads into the map.
template <class Map>
const typename Map::mapped_type* Button::lookUp(const Map& map, unsigned state) {
  auto found = map.find(state);
  if (found == map.end()) found = map.find(NORMAL);
  return found == map.end() ? nullptr : &found->second;
}

void Button::setImage(Ref<Image> image, unsigned state) {
  m_images[state] = std::move(image);
  setNeedsDisplay();
}

// A null image set for a state is still an entry, so it hides NORMAL's image.
Image* Button::imageForState(unsigned state) const {
  const Ref<Image>* image = lookUp(m_images, state);
  return image ? image->get() : nullptr;
}

void Button::setTitle(const std::string& title, unsigned state) {
  m_titles[state] = title;
  setNeedsDisplay();
}

std::string Button::titleForState(unsigned state) const {
  const std::string* title = lookUp(m_titles, state);
  return title ? *title : std::string();
}

void Button::setTitleColor(const Color& color, unsigned state) {
  m_titleColors[state] = color;
  setNeedsDisplay();
}

Color Button::titleColorForState(unsigned state) const {
  const Color* color = lookUp(m_titleColors, state);
  return color ? *color : Color::white();
}

void Button::setTitleFont(const Font& font) {
  m_titleFont = font;
  setNeedsDisplay();
}

void Button::drawRect(GraphicsContext& context, const Rect& rect) {
  if (const Image* image = currentImage()) image->drawInRect(context, rect);
  const std::string title = currentTitle();
  if (!title.empty()) {
    const float lineHeight = m_titleFont.lineHeight();
    context.setFillColor(titleColorForState(state()));
    TextLayout::drawLine(context, title,
                         {rect.x, rect.y + (rect.height - lineHeight) / 2, rect.width, lineHeight},
                         m_titleFont, TextAlignment::CENTER);
  }
  // Laid on last, so the translucent fill covers image and title alike.
  if (m_showsTouchWhenHighlighted && isHighlighted()) {
    context.setFillColor(Color::gray(1, 0.35f));
    context.fillRect(rect);
  }
}

// The image alone decides when there is one, even if a title is drawn over it.
Size Button::sizeThatFits(Size) const {
  if (const Image* image = currentImage()) return image->size();
  return TextLayout::measure(currentTitle(), m_titleFont);
}

}  // namespace host::ui
