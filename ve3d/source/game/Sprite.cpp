/*
 * Describes one rectangle of a sheet with its pivot and passes drawing on to the sheet, at its own
 * size or at a given one.
 */
#include <game/Sprite.h>

#include <game/SpriteSheet.h>
#include <gr/Image.h>

namespace game {

Sprite::Sprite(SpriteSheet* sheet, int x, int y, int width, int height, int pivotX, int pivotY)
    : m_sheet(sheet),
      m_x(static_cast<int16_t>(x)),
      m_y(static_cast<int16_t>(y)),
      m_width(static_cast<int16_t>(width)),
      m_height(static_cast<int16_t>(height)),
      m_pivotX(static_cast<int16_t>(pivotX)),
      m_pivotY(static_cast<int16_t>(pivotY)) {
  // The region is worked out here, once, so the sheet must have its image before its sprites are
  // created.
  if (gr::Image* image = sheet->getImage()) m_region = gr::ImageRegion(*image, m_x, m_y, m_width, m_height);
}

void Sprite::draw(gr::Context* context, float x, float y, Anchor anchor) const {
  m_sheet->drawSprite(context, this, x, y, static_cast<float>(m_width), static_cast<float>(m_height), anchor);
}

void Sprite::draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const {
  m_sheet->drawSprite(context, this, x, y, width, height, anchor);
}

}  // namespace game
