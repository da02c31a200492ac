#ifndef GAME_COMPOSPRITESET_H
#define GAME_COMPOSPRITESET_H

#include <game/CompoSprite.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace game {

class ResourceContainer;
class SpriteProvider;

// Named composite sprites read from the COMP chunks of a resource file.
class CompoSpriteSet : public lang::Object {
 public:
  typedef lang::Hashtable<lang::String, lang::Ptr<CompoSprite>, lang::Hash<lang::String> > CompoSpriteMap;

  // Reads the set, resolving every part through provider. A part whose sprite the provider lacks
  // throws lang::Exception "Sprite \"{0}\" not loaded while loading {1}"; a file without the magic
  // io::IOException "Malformed VE3D file: {0}"; other container failures propagate.
  CompoSpriteSet(const lang::String& fileName, SpriteProvider* provider);
  ~CompoSpriteSet() override;

  const CompoSpriteMap& getCompoSprites() const { return m_compoSprites; }
  // Null for a name the set lacks; never adds the name.
  CompoSprite* getCompoSprite(const lang::String& name) const;
  // Stores compoSprite (referenced) under name, releasing one stored there before.
  void add(const lang::String& name, CompoSprite* compoSprite);

 private:
  CompoSpriteMap m_compoSprites;

  void readCompoSprites(ResourceContainer& file, SpriteProvider* provider);
  lang::Ptr<CompoSprite> readCompoSprite(ResourceContainer& file, SpriteProvider* provider);
};

}  // namespace game

#endif
