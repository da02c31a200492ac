/*
 * Loads named composite sprites from a resource file and hands them out by name. The constructor
 * reads the header and then, for a chunk with the composite tag, a count and that many composites,
 * each a list of part names with offsets. Parts are looked up in the SpriteProvider, so their
 * sprites have to be loaded before this set is; one that is not found ends the load with an
 * exception.
 */
#include <game/CompoSpriteSet.h>

#include <game/ResourceContainer.h>
#include <game/SpriteProvider.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace game {

CompoSpriteSet::CompoSpriteSet(const lang::String& fileName, SpriteProvider* provider) {
  ResourceContainer file(fileName);
  file.readRequiredHeader(ResourceContainer::LENGTH_UNSIGNED);
  file.readChunks(ResourceContainer::TAG_COMP, [&] { readCompoSprites(file, provider); });
}

CompoSpriteSet::~CompoSpriteSet() = default;

CompoSprite* CompoSpriteSet::getCompoSprite(const lang::String& name) const {
  return m_compoSprites.get(name);
}

void CompoSpriteSet::add(const lang::String& name, CompoSprite* compoSprite) {
  // A composite read later under the same name takes the place of the earlier one.
  m_compoSprites[name] = compoSprite;
}

void CompoSpriteSet::readCompoSprites(ResourceContainer& file, SpriteProvider* provider) {
  int count = file.in().readShort();
  for (int i = 0; i < count; ++i) {
    lang::String name = file.in().readUTF();
    add(name, readCompoSprite(file, provider));
  }
}

lang::Ptr<CompoSprite> CompoSpriteSet::readCompoSprite(ResourceContainer& file, SpriteProvider* provider) {
  io::DataInputStream& in = file.in();
  lang::Ptr<CompoSprite> compoSprite = new CompoSprite;
  int partCount = in.readShort();
  for (int i = 0; i < partCount; ++i) {
    lang::String spriteName = in.readUTF();
    Sprite* sprite = provider->getSprite(spriteName);
    if (!sprite) {
      lang::throwError(lang::Exception(
          lang::Format("Sprite \"{0}\" not loaded while loading {1}", spriteName, file.fileName())));
    }
    float x = in.readShort();
    float y = in.readShort();
    // Adding at the current count appends, which keeps the parts in file order, and that is the
    // order CompoSprite draws them in.
    compoSprite->addSprite(compoSprite->getSpriteCount(), spriteName, x, y, sprite);
  }
  return compoSprite;
}

}  // namespace game
