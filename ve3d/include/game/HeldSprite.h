#ifndef GAME_HELDSPRITE_H
#define GAME_HELDSPRITE_H

#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <lang/Ptr.h>

namespace game {

// A sheet sprite kept for later drawing, with a reference to it and to its sheet. The registry may
// release or reload the sheet meanwhile (res.releaseSpriteSheet, res.createSpriteSheet with
// reload): the held sprite and its sheet, image included, then stay alive and draw as before until
// the last holder lets go. Holders that should follow a reload look the name up again. This is how
// composite sprite sets hold their sheets too.
class HeldSprite {
 public:
  HeldSprite() = default;
  // Null holds nothing.
  HeldSprite(Sprite* sprite) : m_sheet(sprite ? sprite->getSheet() : nullptr), m_sprite(sprite) {}

  Sprite* get() const { return m_sprite; }
  Sprite* operator->() const { return m_sprite; }
  explicit operator bool() const { return m_sprite != nullptr; }

 private:
  lang::Ptr<SpriteSheet> m_sheet;
  lang::Ptr<Sprite> m_sprite;
};

}  // namespace game

#endif
