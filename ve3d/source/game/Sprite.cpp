#include <game/Sprite.h>

#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <gr/Texture.h>

namespace game {

Sprite::Sprite(SpriteSheet* sheet, int x, int y, int width, int height, int pivotX, int pivotY)
    : m_sheet(sheet),
      m_x(static_cast<int16_t>(x)),
      m_y(static_cast<int16_t>(y)),
      m_width(static_cast<int16_t>(width)),
      m_height(static_cast<int16_t>(height)),
      m_pivotX(static_cast<int16_t>(pivotX)),
      m_pivotY(static_cast<int16_t>(pivotY)),
      m_textureCoordinates() {
  computeTextureCoordinates();
}

void Sprite::computeTextureCoordinates() {
  gr::Image* image = m_sheet->getImage();
  gr::Texture* texture = image ? image->getTexture() : nullptr;
  if (!texture) return;
  float textureWidth = static_cast<float>(texture->width());
  float textureHeight = static_cast<float>(texture->height());
  float left = m_x / textureWidth;
  float right = (m_x + m_width) / textureWidth;
  float top = m_y / textureHeight;
  float bottom = (m_y + m_height) / textureHeight;
  m_textureCoordinates[0] = math::float2(left, top);
  m_textureCoordinates[1] = math::float2(right, top);
  m_textureCoordinates[2] = math::float2(left, bottom);
  m_textureCoordinates[3] = math::float2(right, bottom);
}

void Sprite::draw(gr::Context* context, float x, float y, Anchor anchor) const {
  m_sheet->drawSprite(context, this, x, y, static_cast<float>(m_width), static_cast<float>(m_height), anchor);
}

void Sprite::draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const {
  m_sheet->drawSprite(context, this, x, y, width, height, anchor);
}

}  // namespace game
