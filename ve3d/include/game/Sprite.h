#ifndef GAME_SPRITE_H
#define GAME_SPRITE_H

#include <game/Anchor.h>
#include <gr/ImageRegion.h>
#include <lang/Object.h>
#include <math/float2.h>

#include <cstdint>

namespace gr {
class Context;
}

namespace game {

class SpriteSheet;

// A named rectangle of a sheet's image with a pivot point. Owned by its sheet.
class Sprite : public lang::Object {
 public:
  // The sheet must already hold its image: the region is made here, against its texture. Every value
  // is kept as a 16-bit integer.
  Sprite(SpriteSheet* sheet, int x, int y, int width, int height, int pivotX, int pivotY);

  SpriteSheet* getSheet() const { return m_sheet; }
  int getPositionInSheetX() const { return m_x; }
  int getPositionInSheetY() const { return m_y; }
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  // Measured from the rectangle's top-left corner.
  int getPivotX() const { return m_pivotX; }
  int getPivotY() const { return m_pivotY; }
  // The rectangle's corners in the image's texture: top-left, top-right, bottom-left,
  // bottom-right. All zero when the image has no texture.
  const math::float2* getTextureCoordinates() const { return m_region.textureCoordinates(); }
  // The rectangle of the sheet's image as it is drawn, made when the sprite is.
  const gr::ImageRegion& getRegion() const { return m_region; }

  // At the sprite's own size.
  void draw(gr::Context* context, float x, float y, Anchor anchor) const;
  // Stretched to width x height from the anchored corner; the anchor offsets use the own size.
  void draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const;

 private:
  SpriteSheet* m_sheet;
  int16_t m_x;
  int16_t m_y;
  int16_t m_width;
  int16_t m_height;
  int16_t m_pivotX;
  int16_t m_pivotY;
  gr::ImageRegion m_region;
};

}  // namespace game

#endif
