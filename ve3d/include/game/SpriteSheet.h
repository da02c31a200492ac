#ifndef GAME_SPRITESHEET_H
#define GAME_SPRITESHEET_H

#include <game/Anchor.h>
#include <game/Sprite.h>
#include <gr/Image.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace gr {
class Context;
}

namespace game {

class ResourceContainer;

// One image and its sprites by name.
class SpriteSheet : public lang::Object {
 public:
  typedef lang::Hashtable<lang::String, lang::Ptr<Sprite>, lang::Hash<lang::String> > SpriteMap;

  // Reads the SPRT chunks of a resource file (or a file in the older layout): each creates its image
  // through context from the name joined to the file's folder, then adds its sprites. Container,
  // data and image failures propagate.
  SpriteSheet(gr::Context* context, const lang::String& fileName);
  // A sheet around an existing image (referenced), with no sprites.
  explicit SpriteSheet(gr::Image* image);
  ~SpriteSheet() override;

  // Null for a sheet whose file had no sprite chunk.
  gr::Image* getImage() const { return m_image; }
  const SpriteMap& getSprites() const { return m_sprites; }
  // Null for a name the sheet lacks; never adds the name.
  Sprite* getSprite(const lang::String& name) const;
  // Makes a sprite of this sheet and stores it under name, replacing one of that name.
  Sprite* createSprite(const lang::String& name, int x, int y, int width, int height, int pivotX, int pivotY);

  // Draws sprite (one of this sheet) with its anchored top-left corner at (x, y), width x height
  // large; the anchor offsets use the sprite's own size and pivot. A sheet without an image draws
  // nothing.
  void drawSprite(gr::Context* context, const Sprite* sprite, float x, float y, float width, float height,
                  Anchor anchor) const;

 private:
  lang::Ptr<gr::Image> m_image;
  SpriteMap m_sprites;

  void readSprites(gr::Context* context, ResourceContainer& file);
};

}  // namespace game

#endif
