/*
 * Loads a sheet from a file, draws two of its sprites through the GL fixture's context and
 * compares the screen with a colour computed for each position. Each sprite covers one quadrant of
 * a single colour, so a wrong cut or place shows as a wrong colour.
 */
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Texture.h>

#include "GlContextTest.h"
#include "ResourceTestSupport.h"
#include "TestImages.h"

namespace {

const uint32_t QUADRANT_COLORS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// The right and bottom edges are outside: left 47 and width 6 cover 47 to 52.
bool inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

class SpriteSheetGlTest : public GlContextTest {};

}  // namespace

// A 12 x 6 image lives in a 16 x 8 texture: sprites cut from it show exactly their own pixels at their
// anchored places.
TEST_F(SpriteSheetGlTest, SpritesShowTheirRectangleOfTheImage) {
  std::string image =
      testimages::writePng("quadrants.png", 12, 6, testimages::quadrants(12, 6, QUADRANT_COLORS));
  ve3dpack::SpriteSheetData data;
  // Only the file name is stored, because the image is looked up beside the sheet file.
  data.image = image.substr(image.rfind('/') + 1);
  data.sprites = {{"topRight", 6, 0, 6, 3, 3, 1}, {"bottomLeft", 0, 3, 6, 3, 0, 0}};
  std::string path = image + ".dat";
  ve3dpack::writeFile(path, ve3dpack::spriteSheetFile(data));

  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context, path.c_str());
  ASSERT_EQ(16, sheet->getImage()->getTexture()->width());
  context->clear(0xFF000000, true, false, false);
  sheet->getSprite("topRight")
      ->draw(context, 50, 60, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
  sheet->getSprite("bottomLeft")->draw(context, 10, 10, game::Anchor(game::Anchor::TOP, game::Anchor::LEFT));
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    // The pivot 3, 1 is taken from 50, 60, which gives 47, 59.
    if (inside(x, y, 47, 59, 6, 3)) return QUADRANT_COLORS[1];
    if (inside(x, y, 10, 10, 6, 3)) return QUADRANT_COLORS[2];
    return 0xFF000000u;
  }));
}
