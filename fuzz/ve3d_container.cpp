// Feeds the input, as a resource file, to each reader of the VE3D container: sprite sheet, bitmap
// font, composite sprite set and text group set. Whatever a reader accepts is then drawn, measured
// or looked up, so that bad bodies that pass the reader are exercised too. Engine exceptions are
// the expected refusals.
#include <game/BitmapFont.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroup.h>
#include <game/TextGroupSet.h>
#include <lang/Throwable.h>

#include "Recording2DContext.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Answers one sprite for every name, so composite bodies are read to their end.
class AnySprite : public game::SpriteProvider {
 public:
  explicit AnySprite(game::Sprite* sprite) : m_sprite(sprite) {}
  game::Sprite* getSprite(const lang::String&) override { return m_sprite; }

 private:
  game::Sprite* m_sprite;
};

template <class Run>
void guarded(Run run) {
  try {
    run();
  } catch (const lang::Throwable&) {
  }
}

void readSheet(recording2d::Recording2DContext& context, const lang::String& path) {
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path);
  for (const auto& pair : sheet->getSprites()) pair.value->draw(&context, 10, 10, game::Anchor(1, 1));
}

void readFont(recording2d::Recording2DContext& context, const lang::String& path) {
  lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, path);
  const char* text = "Ag \xC3\xA9\xF0\x9F\x98\x80 0123";
  font->drawString(&context, text, 5, 5, game::Anchor(1, 1));
  font->drawString(&context, text, 2, 3, 5, 5, game::Anchor(2, 2));
  font->getStringWidth(font->filter(text), -1, INT_MAX);
}

void readComposites(recording2d::Recording2DContext& context, const lang::String& path) {
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.createImage("parts.png"));
  AnySprite provider(sheet->createSprite("part", 0, 0, 16, 8, 4, 4));
  lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(path, &provider);
  for (const auto& pair : set->getCompoSprites()) pair.value->draw(&context, 10, 10, game::Anchor(1, 1));
}

void readTexts(const lang::String& path) {
  lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(path);
  set->loadLocaleCodes();
  if (game::TextGroup* group = set->loadTextGroup("ALL")) group->get("id");
  for (const lang::String& locale : set->getLocales()) guarded([&] { set->getTextGroup(locale); });
  set->releaseTextGroup("ALL");
}

std::string inputPath() {
  return "/tmp/fuzz-ve3d_container-" + std::to_string(::getpid()) + ".dat";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = inputPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  recording2d::Recording2DContext context;
  const lang::String name(path.c_str());
  guarded([&] { readSheet(context, name); });
  guarded([&] { readFont(context, name); });
  guarded([&] { readComposites(context, name); });
  guarded([&] { readTexts(name); });
  std::remove(path.c_str());
  return 0;
}
