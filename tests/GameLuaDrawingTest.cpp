// The scripts' drawing functions on a real rendering context: colours, the extent of rectangles,
// the 2D render state they write or reset, and sheet images laid over rectangles under the view.

#include "GameScreenSupport.h"
#include "TestImages.h"

#include <ve3d_writer.h>

namespace {

using namespace gametest;

class GameLuaDrawingTest : public GameScreenFixture {
 protected:
  void SetUp() override {
    writeGameLogic("");
    startOn(screen.get());
  }
};

TEST_F(GameLuaDrawingTest, ColourComponentsAreTruncatedAndSpillIntoTheirNeighbours) {
  struct Case {
    const char* chunk;
    uint32_t color;  // at (5, 5)
  } cases[] = {
      {"drawRect(1, 0.5, 0, 1, 0, 0, 10, 10, false)", ORANGE},
      {"drawRect(0, 0, 0/0, 1, 0, 0, 10, 10, false)", BLACK},     // NaN counts as 0
      {"drawRect(0, 0, 1e10, 1, 0, 0, 10, 10, false)", WHITE},    // saturated: every bit below alpha
      {"drawLine2D(0, 5, 10, 5, 3, 0, 0, -1, 0)", WHITE},         // -1 sets every bit
      {"drawLine2D(0, 5.9, 10, 5, 3, 255.9, 0, 0, 255)", RED},    // truncated, not rounded
      {"drawRectLines(0, 5, 10, 20, 3, 0, 255, 0, 255)", GREEN},  // its top edge
  };
  for (const Case& c : cases) {
    drawFrame(c.chunk);
    EXPECT_THAT(surface.pixel(5, 5), NearColor(c.color, 1)) << c.chunk;
  }
}

TEST_F(GameLuaDrawingTest, RectangleOutlineHasItsFourEdges) {
  drawFrame("drawRectLines(20, 30, 120, 80, 1, 0, 0, 255, 255)");
  for (auto [x, y] : {std::pair{70, 30}, {20, 55}, {70, 80}, {120, 55}})
    EXPECT_TRUE(showsNear(x, y, BLUE)) << x << ", " << y;
  EXPECT_EQ(surface.pixel(70, 55), GREY);
}

// Without keepState the view is reset, and stays reset for what follows.
TEST_F(GameLuaDrawingTest, FilledRectangleResetsTheRenderStateUnlessKept) {
  drawFrame(
      "setRenderState(100, 100, 3, 3)\n"
      "drawRect(1, 0.5, 0, 1, 10.7, 20.2, 30.1, 40.9, false)\n"
      "drawRect(0, 0, 1, 1, 50, 50, 60, 60, true)");
  EXPECT_TRUE(shows([](int x, int y) {
    if (Box{10, 20, 19, 20}.contains(x, y)) return ORANGE;  // extent truncated from the float difference
    return Box{50, 50, 10, 10}.contains(x, y) ? BLUE : GREY;
  }));
}

TEST_F(GameLuaDrawingTest, KeptRenderStateTranslatesScalesAndTurns) {
  struct Case {
    const char* state;
    Box shown;  // of a 20 x 10 rectangle drawn at the origin
  } cases[] = {
      {"setRenderState(10, 20, 2, 2)", {20, 40, 40, 20}},
      {"setRenderState(10, 20, 2)", {10, 20, 20, 10}},                          // odd count: translation only
      {"setRenderState(100, 100, 1, 1, 1.5707963)", {90, 100, 10, 20}},         // a quarter turn
      {"setRenderState(100, 100, 1, 1, 1.5707963, 10, 5)", {105, 95, 10, 20}},  // about the centre
  };
  for (const Case& c : cases) {
    drawFrame(std::string(c.state) + " drawRect(1, 0, 0, 1, 0, 0, 20, 10, true)");
    EXPECT_TRUE(shows(boxOn(c.shown, RED))) << c.state;
  }
}

TEST_F(GameLuaDrawingTest, LinesAreDrawnUnderTheRenderState) {
  drawFrame("setRenderState(10, 20, 2, 2) drawLine2D(0, 0, 50, 0, 1, 255, 255, 0, 255)");
  EXPECT_TRUE(showsNear(60, 40, YELLOW));
  EXPECT_EQ(surface.pixel(60, 20), GREY);
}

// Parts are written as their values are read: a refused value leaves the earlier parts written.
TEST_F(GameLuaDrawingTest, RenderStatePartsAreWrittenUntilARefusedValue) {
  const gr::RenderState2D& state = screen->getRenderState2D();
  EXPECT_NE(errorOf("setRenderState(5, 6, 2, 'x')").find("Excepted type"), std::string::npos);
  EXPECT_EQ(state.translation[0], 5.0f);
  EXPECT_EQ(state.translation[1], 6.0f);
  EXPECT_EQ(state.scale[0], 1.0f);
  run("setRenderState(1, 2, 3, 4, 0.5) setRenderState(7)");
  EXPECT_EQ(state.translation[0], 1.0f);
  EXPECT_EQ(state.scale[1], 4.0f);
  EXPECT_EQ(state.angle, 0.5f);
  EXPECT_EQ(state.pivot[0], 0.0f);
}

class GameLuaTexturedRectTest : public GameLuaDrawingTest {
 protected:
  const uint32_t quadrantColors[4] = {RED, GREEN, BLUE, YELLOW};

  // A 16 x 8 sheet in four quadrants: "whole" is all of it, "inner" the 4 x 4 square at (4, 4).
  void SetUp() override {
    GameLuaDrawingTest::SetUp();
    const std::string image =
        testimages::writePng("quadrants.png", 16, 8, testimages::quadrants(16, 8, quadrantColors));
    ve3dpack::SpriteSheetData sheet;
    sheet.image = image.substr(image.rfind('/') + 1);
    sheet.sprites = {{"whole", 0, 0, 16, 8, 0, 0}, {"inner", 4, 4, 4, 4, 0, 0}};
    const std::string folder = image.substr(0, image.rfind('/'));
    ve3dpack::writeFile(folder + "/quadrants.dat", ve3dpack::spriteSheetFile(sheet));
    ASSERT_EQ(errorOf("_G.res.setPath('" + folder + "') _G.res.createSpriteSheet('quadrants.dat')"), "");
  }
};

// The sheet is anchored to the screen, shifted by the view offset and by the sprite's place in its
// sheet; the render state is reset first whatever keepState says.
TEST_F(GameLuaTexturedRectTest, SheetIsShiftedByTheViewOffsetAndTheSpritesPlace) {
  struct Case {
    const char* chunk;
    Box drawn;
    uint32_t color;  // filling the drawn box
  } cases[] = {
      {"setTopLeft(0, 0) drawTexturedRect('whole', 0, 0, 8, 4, true)", {0, 0, 8, 4}, RED},
      {"setTopLeft(4, 4) drawTexturedRect('whole', 0, 0, 4, 4, true)", {0, 0, 4, 4}, BLUE},
      {"setTopLeft(0, 0) drawTexturedRect('inner', 8, 4, 12, 8, false)", {8, 4, 4, 4}, RED},
      {"setTopLeft(8, 0) setRenderState(50, 50) drawTexturedRect('whole', 0.5, 0, 8.25, 4, true)",
       {0, 0, 7, 4},  // the width truncated from 7.75
       GREEN},
  };
  for (const Case& c : cases) {
    drawFrame(c.chunk);
    EXPECT_TRUE(shows(boxOn(c.drawn, c.color))) << c.chunk;
  }
}

TEST_F(GameLuaTexturedRectTest, NameWithoutASheetSpriteDrawsNothingButResetsTheState) {
  drawFrame("setRenderState(5, 5) drawTexturedRect('missing', 0, 0, 50, 50, true)");
  EXPECT_TRUE(shows([](int, int) { return GREY; }));
  EXPECT_EQ(screen->getRenderState2D().translation[0], 0.0f);
}

}  // namespace
