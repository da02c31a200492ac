#ifndef GAME_SPRITEPROVIDER_H
#define GAME_SPRITEPROVIDER_H

#include <lang/String.h>

namespace game {

class Sprite;

// Resolves sheet sprites by name for composite sprite sets while they load.
class SpriteProvider {
 public:
  // The sheet sprite of that name, or null.
  virtual Sprite* getSprite(const lang::String& name) = 0;

 protected:
  // Not deleted through this face.
  ~SpriteProvider() = default;
};

}  // namespace game

#endif
