// The theme on its own, without scripts: where a tiled layer's copies stand and how many reach across
// the screen, the layers that cannot tile, the ground fill's edge and colour, and the sprites held
// on their layers while the registry lets their sheet go.

#include "Recording2DContext.h"

#include <Theme.h>

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/RenderState2D.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using recording2d::DrawCall;

// The recording context, which also keeps the rectangles filled.
class ThemeContext : public recording2d::Recording2DContext {
 public:
  struct Fill {
    unsigned int color;
    int x, y, width, height;
  };
  std::vector<Fill> fills;

  void fillRect2D(unsigned int color, int x, int y, int width, int height) override {
    fills.push_back({color, x, y, width, height});
  }
};

class ThemeTest : public testing::Test {
 protected:
  // 480 x 320 on screen.
  ThemeContext context;
  // Outlives the registry, which names its sprites.
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.createImage("sheet"));
  game::Resources resources{&context};
  Theme theme{resources, &context};

  // Four 20 x 10 sprites of one sheet that differ in their pivot.
  void SetUp() override {
    sheet->createSprite("tile", 0, 0, 20, 10, 0, 0);
    sheet->createSprite("ground", 0, 0, 20, 10, 0, 4);
    sheet->createSprite("bar", 0, 0, 20, 10, 0, 5);
    sheet->createSprite("shifted", 0, 0, 20, 10, 6, 0);
    resources.addSpritesToRegistry(sheet, "sheet");
  }

  static Theme::Layer layer(const char* spriteName, float parallax = 1, float scale = 1) {
    Theme::Layer layer;
    layer.name = spriteName;
    layer.spriteName = spriteName;
    layer.parallax = parallax;
    layer.scale = scale;
    return layer;
  }
  // Draws with the context's draw list and render state emptied first.
  template <class Draw>
  const std::vector<DrawCall>& drawn(Draw draw) {
    context.draws.clear();
    context.fills.clear();
    context.getRenderState2D() = gr::RenderState2D();
    draw();
    return context.draws;
  }
};

// The copies stand a sprite width apart, the first left of the screen's left edge and the last
// before the edge scaled back to layer units (its pivot added), none past it; their phase is the
// view's offset times the parallax (1 for drawLayer on a background layer, which also leaves out
// the fraction of the start).
TEST_F(ThemeTest, TiledCopiesReachAcrossTheScreenAtTheirPhase) {
  struct Case {
    const char* what;
    Theme::Layer layer;
    Theme::View view;
    bool asLayer;
    float firstLeft;  // where the first copy's left edge is drawn, in layer units
    int copies;
    float translationX, translationY, scale;
  } cases[] = {
      {"parallax", layer("tile", 0.5f), {30, 0, 1, 1}, false, -35, 26, 0, 0, 1},
      {"fraction kept", layer("tile", 0.5f), {3.5f, 0, 2, 1}, false, -21, 14, -0.75f, 0, 2},
      {"whole units", layer("tile", 0.5f), {3.5f, 0, 2, 1}, true, -23, 14, 0, 0, 2},
      {"pivot", layer("shifted"), {0, 0, 1, 1}, false, -26, 26, 0, 0, 1},
      {"layer scale", layer("tile", 1, 2), {0, -50, 1, 1}, false, -20, 13, 0, 25, 2},
      // 20 units at 0.05 make one screen pixel: the smallest copies still drawn.
      {"one pixel", layer("tile"), {0, 0, 0.05f, 1}, false, -20, 481, 0, 0, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    theme.clearLayers();
    theme.addBackgroundLayer(c.layer);
    const std::vector<DrawCall>& draws =
        drawn([&] { c.asLayer ? theme.drawLayer(0, c.view) : theme.drawBackground(c.view); });
    ASSERT_EQ(int(draws.size()), c.copies);
    for (int i = 0; i < c.copies; ++i) EXPECT_EQ(draws[i].x, c.firstLeft + 20.0f * i) << i;
    const gr::RenderState2D& state = context.getRenderState2D();
    EXPECT_EQ(state.translation[0], c.translationX);
    EXPECT_EQ(state.translation[1], c.translationY);
    EXPECT_EQ(state.scale[0], c.scale);
    EXPECT_EQ(state.scale[1], c.scale);
  }
}

// A row that would never reach the right edge, or whose copies are narrower than a screen pixel,
// is skipped instead of being tiled for ever.
TEST_F(ThemeTest, LayersThatCannotTileDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Theme::Layer layer;
    float viewScale;
  } cases[] = {
      {"no sprite", layer("missing"), 1},       {"scale 0", layer("tile", 1, 0), 1},
      {"mirrored", layer("tile", 1, -1), 1},    {"scale NaN", layer("tile", 1, nan), 1},
      {"view scale 0", layer("tile"), 0},       {"mirrored view", layer("tile", 1, -1), -1},
      {"below a pixel", layer("tile"), 0.049f}, {"view scale NaN", layer("tile"), nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    theme.clearLayers();
    theme.addBackgroundLayer(c.layer);
    theme.addForegroundLayer(c.layer);
    const Theme::View view{0, 0, c.viewScale, 1};
    EXPECT_TRUE(drawn([&] {
                  theme.drawBackground(view);
                  theme.drawLayer(0, view);
                  theme.drawLayer(1, view);
                  theme.drawForeground(view);
                }).empty());
  }
}

// From the bottom of the first foreground layer's sprite (its height less its pivot, times its
// scale) under the view, to the screen's bottom, across the screen, in the ground colour; the
// render state is left at its default.
TEST_F(ThemeTest, GroundFillsBelowTheFirstForegroundLayer) {
  theme.setGroundColor({255, 128, 0});
  struct Case {
    const char* what;
    std::vector<Theme::Layer> foreground;
    Theme::View view;
    int top;
  } cases[] = {
      {"no layers", {}, {0, -100.7f, 1, 1}, 100},
      {"view scale", {}, {0, -50.6f, 2, 1}, 101},
      {"first layer", {layer("ground", 1, 2), layer("tile")}, {0, -100, 1, 1}, 112},
      {"first layer scaled", {layer("ground", 1, 2)}, {0, -100, 1.5f, 1}, 168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    theme.clearLayers();
    for (const Theme::Layer& each : c.foreground) theme.addForegroundLayer(each);
    drawn([&] {
      context.getRenderState2D().scale[0] = 3;
      theme.drawForeground(c.view);
    });
    ASSERT_EQ(context.fills.size(), 1u);
    const ThemeContext::Fill& fill = context.fills[0];
    EXPECT_EQ(fill.color, 0xFFFF8000u);
    EXPECT_EQ(fill.x, 0);
    EXPECT_EQ(fill.y, c.top);
    EXPECT_EQ(fill.width, 480);
    EXPECT_EQ(fill.height, 321 - c.top);
    if (c.foreground.empty()) {
      EXPECT_EQ(context.getRenderState2D().scale[0], 1.0f);
    }
  }
}

// A layer sprite keeps its sprite and sheet: once the registry has let the sheet go and nothing
// else holds it, the sprite still draws, and the others on the layer are found by name as before.
TEST_F(ThemeTest, LayerSpritesHoldTheirSheetAfterTheRegistryLetsItGo) {
  theme.addBackgroundLayer(layer("missing"));
  theme.createSprite("s", "bar", 5, 8, 1, 1, 0, 0);
  theme.createSprite("t", "bar", 6, 8, 1, 1, 0, 0);
  theme.createSprite("s", "tile", 7, 8, 1, 1, 0, 0);
  resources.removeSpritesFromRegistry(sheet);
  sheet = nullptr;
  theme.removeSprite("s", 0);
  theme.modifySprite("s", 9, 8, 1, 1, 0, 0);
  const std::vector<DrawCall>& draws = drawn([&] { theme.drawBackground({0, 0, 1, 10}); });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].image, "sheet");
  EXPECT_EQ(draws[0].x, 60.0f);  // "t" at 6 physics units, 10 level units each
  EXPECT_EQ(draws[1].x, 90.0f);  // the second "s", moved
  EXPECT_EQ(draws[1].y, 80.0f);  // "tile" has its pivot at its top
}

}  // namespace
