/*
 * Loads a sheet, one image plus named rectangles in it, and draws single sprites anchored to a
 * point. The constructor hands readSprites to the container, which makes the image first and then
 * a Sprite for each record. Sprites come back to drawSprite for drawing, where the anchor is
 * turned into a top-left corner.
 */
#include <game/SpriteSheet.h>

#include <game/ResourceContainer.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <io/PathName.h>

namespace game {

namespace {

// Offset from the anchored point to the quad's top-left corner along one axis; a value without a
// meaning leaves the coordinate as it is.
int verticalOffset(int anchor, int height, int pivotY) {
  switch (anchor) {
    case Anchor::VCENTER:
      // Centring uses Anchor::half, here and for the width, so both axes round alike.
      return Anchor::half(height);
    case Anchor::BOTTOM:
      return height;
    case Anchor::BASELINE:
    case Anchor::VPIVOT:
      return pivotY;
    default:
      return 0;
  }
}

int horizontalOffset(int anchor, int width, int pivotX) {
  switch (anchor) {
    case Anchor::HCENTER:
      return Anchor::half(width);
    case Anchor::RIGHT:
      return width;
    case Anchor::HPIVOT:
      return pivotX;
    default:
      return 0;
  }
}

}  // namespace

SpriteSheet::SpriteSheet(gr::Context* context, const lang::String& fileName) {
  ResourceContainer file(fileName);
  file.readBodiesOrOlderLayout(ResourceContainer::TAG_SPRT, [&] { readSprites(context, file); });
}

SpriteSheet::SpriteSheet(gr::Image* image) : m_image(image) {}

SpriteSheet::~SpriteSheet() = default;

void SpriteSheet::readSprites(gr::Context* context, ResourceContainer& file) {
  io::DataInputStream& in = file.in();
  lang::String imageName = in.readUTF();
  io::PathName folder = io::PathName(file.fileName()).parent();
  // The image name is relative to the sheet file's own folder. This must precede the loop, since
  // each Sprite takes its region from the image when constructed.
  m_image = context->createImage(io::PathName(folder.path(), imageName).path());
  // A count of zero or below creates no sprites.
  int count = in.readShort();
  for (int i = 0; i < count; ++i) {
    lang::String name = in.readUTF();
    int x = in.readShort();
    int y = in.readShort();
    int width = in.readShort();
    int height = in.readShort();
    int pivotX = in.readShort();
    int pivotY = in.readShort();
    createSprite(name, x, y, width, height, pivotX, pivotY);
  }
}

Sprite* SpriteSheet::getSprite(const lang::String& name) const {
  return m_sprites.get(name);
}

Sprite* SpriteSheet::createSprite(const lang::String& name, int x, int y, int width, int height, int pivotX,
                                  int pivotY) {
  lang::Ptr<Sprite> sprite = new Sprite(this, x, y, width, height, pivotX, pivotY);
  // A repeated name replaces the earlier sprite. The map's reference keeps the new one alive for
  // the plain pointer returned.
  m_sprites[name] = sprite;
  return sprite;
}

void SpriteSheet::drawSprite(gr::Context* context, const Sprite* sprite, float x, float y, float width,
                             float height, Anchor anchor) const {
  // A context that made no image (or a file without a sprite chunk) leaves nothing to draw.
  if (!m_image) return;
  // The offset is subtracted: a sprite 32 wide, anchored RIGHT at x 100, starts at 68 and at its
  // own size ends at 100.
  float left =
      x - static_cast<float>(horizontalOffset(anchor.horizontal, sprite->getWidth(), sprite->getPivotX()));
  float top =
      y - static_cast<float>(verticalOffset(anchor.vertical, sprite->getHeight(), sprite->getPivotY()));
  // With a texture, the region prepared by the sprite is enough; without one, the image is given
  // the source rectangle in sheet pixels.
  if (m_image->getTexture()) {
    m_image->draw(context, left, top, width, height, sprite->getRegion());
  } else {
    m_image->draw(context, left, top, sprite->getPositionInSheetX(), sprite->getPositionInSheetY(),
                  sprite->getWidth(), sprite->getHeight(), width, height);
  }
}

}  // namespace game
