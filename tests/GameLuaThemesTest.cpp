// Themes on a real rendering context: what setTheme reads of the theme table and keeps when a part
// is missing, the layer number space, theme sprites found by name, and the layers, theme sprites,
// ground fill and clear colour as they land on the screen under the view.

#include "GameScreenSupport.h"
#include "TestImages.h"

#include <ve3d_writer.h>

#include <malloc.h>

#include <cmath>
#include <vector>

namespace {

using namespace gametest;

const uint32_t GROUND = 0xFFFF8000;

// Pixels whose centre lies within one pixel of an edge may show either side: where an edge lands
// depends on rasterisation and filtering.
bool near(float a, float b) {
  return std::fabs(a - b) < 1.0f;
}

// The test sprite as it lands on the screen: red over its first half along its length, blue over
// the second; upright when turned a quarter turn, red on top.
struct Tile {
  float left, top, width, height;
  bool upright = false;

  // The colour at a pixel centre, or 0 off the tile.
  uint32_t colorAt(float x, float y) const {
    const float right = left + width, bottom = top + height;
    if (near(x, left) || near(x, right) || near(y, top) || near(y, bottom)) return ANY_COLOR;
    if (x < left || x > right || y < top || y > bottom) return 0;
    const float along = upright ? y - top : x - left, half = (upright ? height : width) / 2;
    if (near(along, half)) return ANY_COLOR;
    return along < half ? RED : BLUE;
  }
};

// Copies of a tile side by side across the 320 pixels of the screen, one of them at first.left.
std::vector<Tile> row(Tile first) {
  std::vector<Tile> tiles;
  for (float left = std::fmod(first.left, first.width) - first.width; left < 320; left += first.width)
    tiles.push_back({left, first.top, first.width, first.height});
  return tiles;
}

// The tiles over the ground colour from groundTop down, over grey.
struct Picture {
  std::vector<Tile> tiles;
  float groundTop = 1e9f;

  uint32_t operator()(int x, int y) const {
    const float cx = x + 0.5f, cy = y + 0.5f;
    for (const Tile& tile : tiles)
      if (const uint32_t color = tile.colorAt(cx, cy)) return color;
    if (near(cy, groundTop)) return ANY_COLOR;
    return cy > groundTop ? GROUND : GREY;
  }
};

// A theme table's text: background and foreground layer entries, and its colours.
std::string theme(const std::string& bgLayers, const std::string& fgLayers,
                  const std::string& ground = "{r = 255, g = 128, b = 0}") {
  return "{color = {r = 1, g = 2, b = 3}, groundColor = " + ground + ", bgLayers = {" + bgLayers +
         "}, fgLayers = {" + fgLayers + "}}";
}

class GameLuaThemesTest : public GameScreenFixture {
 protected:
  // The theme the blocks file holds, set when blockTable is missing.
  const std::string blocksFile = "themes = {fromFile = " + theme("{'sky', 'tile', 0.5}", "") + "}";

  // One 20 x 10 image, red on its left half and blue on its right, as four sprites that differ in
  // their pivot.
  void SetUp() override {
    writeGameLogic("");
    writeDataFile("scripts/blocks.lua", blocksFile);
    startOn(screen.get());
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 20 * 10; ++i) pixels.push_back(i % 20 < 10 ? RED : BLUE);
    const std::string image = testimages::writePng("tile.png", 20, 10, pixels);
    ve3dpack::SpriteSheetData sheet;
    sheet.image = image.substr(image.rfind('/') + 1);
    sheet.sprites = {{"tile", 0, 0, 20, 10, 0, 0},
                     {"ground", 0, 0, 20, 10, 0, 4},
                     {"bar", 0, 0, 20, 10, 0, 5},
                     {"shifted", 0, 0, 20, 10, 6, 0}};
    const std::string folder = image.substr(0, image.rfind('/'));
    ve3dpack::writeFile(folder + "/tile.dat", ve3dpack::spriteSheetFile(sheet));
    ASSERT_EQ(errorOf("_G.res.setPath('" + folder + "') _G.res.createSpriteSheet('tile.dat')"), "");
  }

  // Makes the theme text the scripts' theme "t" and sets the view back to its start.
  void useTheme(const std::string& text) {
    ASSERT_EQ(
        errorOf("blockTable = {themes = {t = " + text + "}} setTheme('t') setTopLeft(0, 0) setWorldScale(1)"),
        "");
  }
  const Theme::Layer& background(int i) { return scripts().theme().backgroundLayers()[i]; }
  const Theme::Layer& foreground(int i) { return scripts().theme().foregroundLayers()[i]; }
};

TEST_F(GameLuaThemesTest, LayerEntriesAreReadByPositionUpToTheFirstGap) {
  useTheme(theme(
      "[1] = {'sky', 'tile'}, [2] = {'hills', 'shifted', '0.25', {}, 'no', 7.5}, [4] = {'lost', 'tile'}",
      "{'grass', 'ground', 2, 3, false, 9}, {nil, 'missing'}"));
  ASSERT_EQ(scripts().theme().backgroundLayers().size(), 2);
  ASSERT_EQ(scripts().theme().foregroundLayers().size(), 2);
  struct Expected {
    const Theme::Layer& layer;
    const char *name, *spriteName;
    float height, width, pivotX, pivotY, parallax, scale;
    bool tiled;
    float x;
  } cases[] = {
      // Defaults; the height and vertical pivot are kept for foreground layers only.
      {background(0), "sky", "tile", 0, 20, 0, 0, 1, 1, true, 4},
      // A numeric string is a number; a table and a string where a number and a boolean belong are not.
      {background(1), "hills", "shifted", 0, 20, 6, 0, 0.25f, 1, true, 7.5f},
      // Whether it tiles and where it stands are not read for a foreground layer.
      {foreground(0), "grass", "ground", 10, 20, 0, 4, 2, 3, true, 4},
      {foreground(1), "", "missing", 0, 0, 0, 0, 1, 1, true, 4},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(e.layer.name.c_str(), e.name);
    EXPECT_STREQ(e.layer.spriteName.c_str(), e.spriteName);
    EXPECT_EQ(e.layer.height, e.height);
    EXPECT_EQ(e.layer.width, e.width);
    EXPECT_EQ(e.layer.pivotX, e.pivotX);
    EXPECT_EQ(e.layer.pivotY, e.pivotY);
    EXPECT_EQ(e.layer.parallax, e.parallax);
    EXPECT_EQ(e.layer.scale, e.scale);
    EXPECT_EQ(e.layer.scroll, 0.0f);
    EXPECT_EQ(e.layer.tiled, e.tiled);
    EXPECT_EQ(e.layer.x, e.x);
  }
  // The theme's colour waits for the background to be drawn.
  EXPECT_EQ(scripts().getBGColor(), -1);
}

TEST_F(GameLuaThemesTest, BlocksFileIsReadWhenBlockTableIsMissing) {
  ASSERT_EQ(errorOf("blockTable = nil setTheme('fromFile')"), "");
  ASSERT_EQ(scripts().theme().backgroundLayers().size(), 1);
  EXPECT_EQ(background(0).parallax, 0.5f);
  EXPECT_TRUE(scripts().isTable("blockTable"));
}

// Each step that finds no table fails the call; what the steps before it set stays set.
TEST_F(GameLuaThemesTest, FailingThemeKeepsWhatWasSetBefore) {
  const std::string newColor = "color = {r = 7, g = 8, b = 9}",
                    newGround = "groundColor = {r = 10, g = 11, b = 12}";
  const std::string newLayers = "bgLayers = {{'a', 'tile'}, {'b', 'tile'}}", fgLayers = "fgLayers = {}";
  const int OLD_COLOR = 0x010203, NEW_COLOR = 0x070809;
  const uint32_t OLD_GROUND = 0xFF040506, NEW_GROUND = 0xFF0A0B0C;
  struct Case {
    std::string blockTable, error;
    int themeColor;
    uint32_t groundColor;
    int backgroundCount, foregroundCount;
  } cases[] = {
      {"{}", "themes", OLD_COLOR, OLD_GROUND, 1, 1},
      {"{themes = {}}", "t", OLD_COLOR, OLD_GROUND, 1, 1},
      {"{themes = {t = {" + newGround + ", " + newLayers + ", " + fgLayers + "}}}", "color", OLD_COLOR,
       OLD_GROUND, 1, 1},
      {"{themes = {t = {" + newColor + ", " + newLayers + ", " + fgLayers + "}}}", "groundColor", NEW_COLOR,
       OLD_GROUND, 1, 1},
      {"{themes = {t = {" + newColor + ", " + newGround + ", bgLayers = 5, " + fgLayers + "}}}", "bgLayers",
       NEW_COLOR, NEW_GROUND, 0, 0},
      {"{themes = {t = {" + newColor + ", " + newGround + ", " + newLayers + "}}}", "fgLayers", NEW_COLOR,
       NEW_GROUND, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockTable);
    useTheme(
        "{color = {r = 1, g = 2, b = 3}, groundColor = {r = 4, g = 5, b = 6}, bgLayers = {{'a', 'tile'}}, "
        "fgLayers = {{'b', 'ground'}}}");
    const std::string error = errorOf("blockTable = " + c.blockTable + " setTheme('t')");
    const std::string found = c.error == "bgLayers" ? "NUMBER" : "NIL";
    EXPECT_EQ(error,
              "Tried to get value " + c.error + " from table, but type was " + found + " instead of TABLE");
    EXPECT_EQ(scripts().theme().backgroundLayers().size(), c.backgroundCount);
    EXPECT_EQ(scripts().theme().foregroundLayers().size(), c.foregroundCount);
    run("drawBackgroundNative()");
    EXPECT_EQ(scripts().getBGColor(), c.themeColor);
    drawFrame("drawForegroundNative()");
    EXPECT_EQ(surface.pixel(0, 479), c.groundColor);
  }
}

TEST_F(GameLuaThemesTest, ClearColourIsLimitedAndPackedWhenTheBackgroundIsDrawn) {
  const int EARLIER = 0x090909;
  struct Case {
    const char* color;
    const char* chunk;
    int clearColor;
  } cases[] = {
      {"{r = 300, g = -5, b = 12.9}", "drawBackgroundNative()", 0xFF000C},
      {"{r = 0/0, g = 1e30, b = -1e30}", "drawBackgroundNative()", 0xFFFF00},  // NaN counts as above 255
      {"{g = 'x', b = '16'}", "drawBackgroundNative()", 0x000010},             // missing or not a number: 0
      {"{r = 1, g = 2, b = 3}", "drawLayer(0)", 0x010203},                     // a background layer sets it
      {"{r = 1, g = 2, b = 3}", "drawLayer(1)", EARLIER},                      // a foreground layer does not
      {"{r = 1, g = 2, b = 3}", "drawForegroundNative()", EARLIER},
      {"{r = 1, g = 2, b = 3}", "", EARLIER},  // nor does setting the theme
  };
  for (const Case& c : cases) {
    run("setBGColor(9, 9, 9)");
    useTheme("{color = " + std::string(c.color) +
             ", groundColor = {}, bgLayers = {{'a', 'missing'}}, fgLayers = {{'b', 'missing'}}}");
    drawFrame(c.chunk);
    EXPECT_EQ(scripts().getBGColor(), c.clearColor) << c.color << " " << c.chunk;
  }
}

// B = 2 background layers are numbers 0 and 1, the F = 3 foreground layers 2 to 4; numbers are
// truncated toward zero, and one that names no layer changes nothing.
TEST_F(GameLuaThemesTest, LayerNumbersCountBackgroundThenForegroundLayers) {
  struct Case {
    const char* number;
    const char* layer;  // where the sprite went: "b0", "f2", or "" for nowhere
  } cases[] = {
      {"0", "b0"}, {"1.9", "b1"}, {"2", "f0"},  {"2.7", "f0"}, {"4.0", "f2"}, {"-0.5", "b0"},
      {"-1", ""},  {"5", ""},     {"1e30", ""}, {"-1e30", ""}, {"0/0", ""},   {"1/0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    useTheme(theme("{'b0', 'missing'}, {'b1', 'missing'}",
                   "{'f0', 'missing'}, {'f1', 'missing'}, {'f2', 'missing'}"));
    const std::string number = c.number;
    ASSERT_EQ(errorOf("createThemeSprite('s', 'bar', 1, 2, 1, 1, 0, " + number + ")"), "");
    std::string found;
    for (const auto* layers : {&scripts().theme().backgroundLayers(), &scripts().theme().foregroundLayers()})
      for (const Theme::Layer& layer : *layers)
        if (layer.sprites.size()) found += layer.name.c_str();
    EXPECT_EQ(found, c.layer);
    if (*c.layer) continue;
    // The other functions taking a layer number ignore it as well: nothing is drawn.
    drawFrame("modifyThemeSprite('s', 1, 2, 1, 1, 0, " + number + ") removeThemeSprite('s', " + number +
              ") drawLayer(" + number + ")");
    EXPECT_TRUE(shows(Picture{}));
  }
}

TEST_F(GameLuaThemesTest, ModifyAndRemoveTakeTheFirstSpriteOfThatName) {
  useTheme(theme("{'a', 'missing'}, {'b', 'missing'}", ""));
  run("createThemeSprite('s', 'bar', 1, 0, 1, 1, 0, 1) createThemeSprite('t', 'bar', 3, 0, 1, 1, 0, 1) "
      "createThemeSprite('s', 'tile', 2, 0, 1, 1, 0, 1) createThemeSprite('s', 'bar', 4, 0, 1, 1, 0, 0)");
  const lang::Array<Theme::LayerSprite>& sprites = background(1).sprites;
  const game::Sprite* bar = sprites[0].sprite.get();
  ASSERT_NE(bar, nullptr);
  // Names match by length and bytes; another layer's sprites are not looked at.
  run("modifyThemeSprite('S', 9, 9, 9, 9, 9, 1) modifyThemeSprite('s2', 9, 9, 9, 9, 9, 1) "
      "modifyThemeSprite('t', 9, 9, 9, 9, 9, 0)");
  run("modifyThemeSprite('s', 10, 11, 2, 3, 0.5, 1)");
  auto describe = [&sprites] {
    std::string text;
    for (const Theme::LayerSprite& s : sprites)
      text += std::string(s.name.c_str()) + "@" + std::to_string(int(s.x)) + " ";
    return text;
  };
  EXPECT_EQ(describe(), "s@10 t@3 s@2 ");
  EXPECT_EQ(sprites[0].y, 11.0f);
  EXPECT_EQ(sprites[0].scaleX, 2.0f);
  EXPECT_EQ(sprites[0].scaleY, 3.0f);
  EXPECT_EQ(sprites[0].angle, 0.5f);
  EXPECT_EQ(sprites[0].sprite.get(), bar);  // the sprite stays
  run("removeThemeSprite('s', 1)");
  EXPECT_EQ(describe(), "t@3 s@2 ");
  run("removeThemeSprite('s', 1) removeThemeSprite('s', 1)");
  EXPECT_EQ(describe(), "t@3 ");
  EXPECT_EQ(background(0).sprites.size(), 1);
}

TEST_F(GameLuaThemesTest, SettingTheThemeAgainDropsItsSprites) {
  useTheme(theme("{'a', 'tile'}", "{'b', 'tile'}"));
  run("createThemeSprite('s', 'bar', 1, 0, 1, 1, 0, 0) createThemeSprite('s', 'bar', 1, 0, 1, 1, 0, 1)");
  run("setTheme('t')");
  EXPECT_EQ(background(0).sprites.size(), 0);
  EXPECT_EQ(foreground(0).sprites.size(), 0);
}

// The copies stand every sprite width, scaled by the layer's scale and the view's, from left of the
// screen's left edge to past its right edge; their phase is the view's horizontal offset times the
// parallax factor (1 for drawLayer on a background layer, whose copies also stand on whole units:
// the fraction of their start is left out of the translation, which is checked where filtering
// blurs the edges).
TEST_F(GameLuaThemesTest, TiledLayersFollowTheViewAtTheirParallax) {
  const std::string sky = "{'sky', 'tile', 0.5}", grass = "{'grass', 'ground', 0.5}";
  struct Case {
    std::string bgLayers, fgLayers, chunk;
    Picture picture;
    float translationX;
  } cases[] = {
      {sky, "", "drawBackgroundNative()", {row({0, 0, 20, 10})}, 0},
      // Phase 30 x 0.5: the copies start at -35.
      {sky, "", "setTopLeft(30, 0) drawBackgroundNative()", {row({-35, 0, 20, 10})}, 0},
      // Phase 1.75: start -21.75 in whole units -21 and a translation of -0.75, twice on screen.
      {sky,
       "",
       "setTopLeft(3.5, 0) setWorldScale(2) drawBackgroundNative()",
       {row({-43.5f, 0, 40, 20})},
       -0.75f},
      // Phase 3.5 without parallax: start -23.5 drawn at -23.
      {sky, "", "setTopLeft(3.5, 0) setWorldScale(2) drawLayer(0)", {row({-46, 0, 40, 20})}, 0},
      // Layer scale 2: the pivots' line at -ty x s.
      {"{'sky', 'tile', 1, 2}", "", "setTopLeft(0, -50) drawBackgroundNative()", {row({0, 50, 40, 20})}, 0},
      // The pivot 6 from the left: the row reaches the right edge all the same.
      {"{'sky', 'shifted'}", "", "drawBackgroundNative()", {row({-6, 0, 20, 10})}, 0},
      // A foreground layer, over the ground from the bottom of its sprite (pivot 4 of 10 high).
      {"", grass, "setTopLeft(30, -100) drawForegroundNative()", {row({-35, 96, 20, 10}), 106}, 0},
      {"", grass, "setTopLeft(30, -100) drawLayer(0)", {row({-35, 96, 20, 10}), 106}, 0},
      {"",
       grass,
       "setTopLeft(3.5, -100) setWorldScale(2) drawLayer(0)",
       {row({-43.5f, 192, 40, 20}), 212},
       -0.75f},
      // Each background layer starts unturned, whatever was turned before it.
      {"{'b', 'missing'}, {'sky', 'tile'}",
       "",
       "createThemeSprite('s', 'bar', 100, 200, 1, 1, 1.5707963, 0) drawBackgroundNative()",
       {[] {
         std::vector<Tile> tiles = row({0, 0, 20, 10});
         tiles.push_back({95, 200, 10, 20, true});
         return tiles;
       }()},
       0},
      {sky, "", "setRenderState(0, 0, 1, 1, 1.5707963, 0, 5) drawLayer(0)", {row({0, 0, 20, 10})}, 0},
      // An empty background draws nothing, whatever the foreground holds.
      {"", grass, "drawBackgroundNative()", {}, 0},
  };
  for (const Case& c : cases) {
    useTheme(theme(c.bgLayers, c.fgLayers));
    drawFrame(c.chunk);
    EXPECT_TRUE(shows(c.picture)) << c.bgLayers << c.fgLayers << " " << c.chunk;
    EXPECT_EQ(screen->getRenderState2D().translation[0], c.translationX) << c.chunk;
  }
}

// One copy, at the layer's x less the view's offset times the parallax factor.
TEST_F(GameLuaThemesTest, UntiledBackgroundLayerIsDrawnOnce) {
  struct Case {
    const char* layer;
    const char* view;
    Tile tile;
  } cases[] = {
      {"{'u', 'tile', 1, 1, false}", "", {4, 0, 20, 10}},  // x 4 by default
      {"{'u', 'tile', 0.5, 1, false, 30}", "setTopLeft(40, 0)", {10, 0, 20, 10}},
      {"{'u', 'tile', 0.5, 2, false, 30}", "setTopLeft(40, -30)", {40, 30, 40, 20}},
      {"{'u', 'tile', 1, 2, false, 30.5}", "", {62, 0, 40, 20}},  // the fraction counts twice
      {"{'u', 'tile', 1, 1, false, 10}", "setWorldScale(2)", {20, 0, 40, 20}},
  };
  for (const Case& c : cases) {
    useTheme(theme(c.layer, ""));
    drawFrame(std::string(c.view) + " drawBackgroundNative()");
    EXPECT_TRUE(shows(Picture{{c.tile}})) << c.layer << " " << c.view;
  }
}

// A row that would never reach the right edge, or whose copies are narrower than a pixel, is
// skipped instead of being tiled for ever.
TEST_F(GameLuaThemesTest, LayersThatCannotTileAreSkipped) {
  const std::string layers =
      "{'a', 'missing'}, {'b', 'tile', 1, 0}, {'c', 'tile', 1, -1}, {'d', 'tile', 1, 0/0}";
  for (const char* chunk : {"drawBackgroundNative()", "drawLayer(0) drawLayer(1) drawLayer(2) drawLayer(3)",
                            "drawForegroundNative()"}) {
    useTheme(theme(layers, layers, "{r = 64, g = 64, b = 64}"));
    drawFrame(chunk);
    EXPECT_TRUE(shows(Picture{})) << chunk;
  }
  // The view's scale: none, mirrored (even with a mirrored layer), or too small to show a copy.
  const std::pair<const char*, const char*> views[] = {
      {"{'sky', 'tile'}", "0"},    {"{'sky', 'tile'}", "-1"},  {"{'sky', 'tile', 1, -1}", "-1"},
      {"{'sky', 'tile'}", "0.04"}, {"{'sky', 'tile'}", "0/0"},
  };
  for (const auto& [layer, scale] : views) {
    useTheme(theme(layer, ""));
    drawFrame(std::string("setWorldScale(") + scale + ") drawBackgroundNative()");
    EXPECT_TRUE(shows(Picture{})) << layer << " " << scale;
  }
}

// A theme sprite's pivot lands at its physics position times the physics scale (10 here) under the
// view; it is scaled on top of the view's scale and turned about its pivot (0, 5).
TEST_F(GameLuaThemesTest, ThemeSpritesStandAtTheirPhysicsPositionTurnedAndScaledAboutTheirPivot) {
  struct Case {
    const char* sprite;  // createThemeSprite's arguments from the sprite's name
    const char* chunk;
    Picture picture;
  } cases[] = {
      {"'bar', 5, 8, 1, 1, 0, 0", "drawBackgroundNative()", {{{50, 75, 20, 10}}}},
      {"'bar', 5, 8, 1, 1, 1.5707963, 0", "drawBackgroundNative()", {{{45, 80, 10, 20, true}}}},
      {"'bar', 5, 8, 2, 3, 0, 0", "drawBackgroundNative()", {{{50, 65, 40, 30}}}},
      {"'bar', 5, 8, 1, 1, 0, 0", "setWorldScale(2) drawBackgroundNative()", {{{100, 150, 40, 20}}}},
      // The view's horizontal offset counts times the layer's parallax here, once in drawLayer.
      {"'bar', 5, 8, 1, 1, 0, 0", "setTopLeft(20, -10) drawBackgroundNative()", {{{40, 85, 20, 10}}}},
      {"'bar', 5, 8, 1, 1, 0, 0", "setTopLeft(20, -10) drawLayer(0)", {{{30, 85, 20, 10}}}},
      {"'bar', 5, 8, 2, 1, 0, 0", "setTopLeft(20, 0) drawLayer(0)", {{{30, 75, 40, 10}}}},
      {"'bar', 5, 8, 1, 1, 0, 1", "setTopLeft(20, -10) drawLayer(1)", {{{30, 85, 20, 10}}}},
      // Foreground layers draw without their sprites; a name that is not a sheet sprite is not drawn.
      {"'bar', 5, 8, 1, 1, 0, 1", "drawForegroundNative()", {}},
      {"'missing', 5, 8, 1, 1, 0, 0", "drawBackgroundNative() drawLayer(0)", {}},
  };
  for (const Case& c : cases) {
    useTheme(theme("{'b', 'missing', 0.5}", "{'f', 'missing'}", "{r = 64, g = 64, b = 64}"));
    drawFrame(std::string("setPhysicsSimulationScale(10) createThemeSprite('s', ") + c.sprite + ") " +
              c.chunk);
    EXPECT_TRUE(shows(c.picture)) << c.sprite << " " << c.chunk;
  }
}

// A theme sprite holds its sprite: a sheet released or reloaded meanwhile still draws it.
TEST_F(GameLuaThemesTest, ThemeSpritesOutliveTheirSheetsInTheRegistry) {
  for (const char* change :
       {"_G.res.releaseSpriteSheet('tile')", "_G.res.createSpriteSheet('tile.dat', true)"}) {
    ASSERT_EQ(errorOf("_G.res.createSpriteSheet('tile.dat')"), "");
    useTheme(theme("{'b', 'missing', 0.5}", "", "{r = 64, g = 64, b = 64}"));
    run("setPhysicsSimulationScale(10) createThemeSprite('s', 'bar', 5, 8, 1, 1, 0, 0)");
    // Freed memory is overwritten, so that a sprite drawn from a freed sheet shows.
    mallopt(M_PERTURB, 0xA5);
    run(change);
    drawFrame("drawBackgroundNative()");
    mallopt(M_PERTURB, 0);
    EXPECT_TRUE(shows(Picture{{{50, 75, 20, 10}}})) << change;
  }
}

// In screen pixels from the bottom of the first foreground layer's sprite (its height less its
// pivot, times its scale) under the view, whichever layer is drawn.
TEST_F(GameLuaThemesTest, GroundFillsBelowTheFirstForegroundLayer) {
  struct Case {
    const char* fgLayers;
    const char* chunk;
    Picture picture;
  } cases[] = {
      {"{'grass', 'ground', 1, 2}",
       "setTopLeft(0, -100) drawForegroundNative()",
       {row({0, 92, 40, 20}), 112}},
      {"{'top', 'tile'}, {'grass', 'ground'}",
       "setTopLeft(0, -100) drawLayer(1)",
       {row({0, 96, 20, 10}), 110}},
      {"{'grass', 'ground', 1, 2}, {'bare', 'missing'}", "setTopLeft(0, -100) drawLayer(1)", {{}, 112}},
      {"", "setTopLeft(0, -100.7) setRenderState(50, 50, 2, 2) drawForegroundNative()", {{}, 100}},
      {"", "setTopLeft(0, -50.6) setWorldScale(2) drawForegroundNative()", {{}, 101}},
  };
  for (const Case& c : cases) {
    useTheme(theme("", c.fgLayers));
    drawFrame(c.chunk);
    EXPECT_TRUE(shows(c.picture)) << c.fgLayers << " " << c.chunk;
  }
  EXPECT_EQ(surface.pixel(0, 479), GROUND);
  EXPECT_EQ(screen->getRenderState2D().scale[0], 1.0f);  // the fill reset the render state
}

}  // namespace
