// The level drawing on a real rendering context: its passes (static low sprites, masked images,
// dynamic low objects, trajectories, birds and the objects drawn with them, high objects,
// particles) under the view, the batches they make, and the sprite particles moving, animating and
// expiring on screen.

#include "GameTestSupport.h"
#include "GlContextTest.h"
#include "PhysicsTestSupport.h"
#include "TestImages.h"

#include <Particles.h>

#include <game/SpriteSheet.h>
#include <lang/Ptr.h>

#include <ve3d_writer.h>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using gametest::GameFixture;

const uint32_t GREY = 0xFF404040;
const uint32_t WHITE = 0xFFFFFFFF;
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t BLUE = 0xFF0000FF;
const uint32_t YELLOW = 0xFFFFFF00;
const uint32_t MAGENTA = 0xFFFF00FF;
const uint32_t CYAN = 0xFF00FFFF;
const uint32_t TEAL = 0xFF008080;
const uint32_t ORANGE = 0xFFFF8000;
const uint32_t PURPLE = 0xFF8000FF;
const uint32_t BROWN = 0xFF804000;
const uint32_t CLEAR = 0x00000000;

// A square of side centred on (x, y).
Box around(int x, int y, int side) {
  return {x - side / 2, y - side / 2, side, side};
}

// A sheet's sprite: a coloured square with its pivot at its centre.
struct SheetSprite {
  const char* name;
  int x, y, side;
  uint32_t color;
};

// The level's sheet, "sprites": squares of every size the tests stack, in cells apart from each
// other so that filtering never reaches a neighbour.
const SheetSprite SPRITES[] = {
    {"s56", 0, 0, 56, RED},
    {"s48", 64, 0, 48, WHITE},
    {"s40", 128, 0, 40, GREEN},
    {"TRAIL_WHITE_1", 192, 0, 32, WHITE},
    {"s24", 0, 64, 24, BLUE},
    {"s16", 32, 64, 16, YELLOW},
    {"s8", 64, 64, 8, MAGENTA},
    {"TRAIL_WHITE_2", 80, 64, 8, ORANGE},
    {"TRAIL_WHITE_3", 96, 64, 8, PURPLE},
    {"BIRD_SPECIAL", 112, 64, 8, BROWN},
    {"f1", 128, 64, 8, RED},
    {"f2", 144, 64, 8, GREEN},
    {"f3", 160, 64, 8, BLUE},
    {"f4", 176, 64, 8, YELLOW},
};

const char* const PARTICLE_SYSTEMS = R"(
particles = {
  spark = { sheet = 'sprites', sprites = { 's8' }, lifeTime = 10, randomizeBirthPosition = false,
            minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,
            angleMinEmitter = 0, angleMaxEmitter = 0 },
  blot = { sheet = 'sprites', sprites = { 's24' }, lifeTime = 10, randomizeBirthPosition = false,
           minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,
           angleMinEmitter = 0, angleMaxEmitter = 0 },
  big = { sheet = 'sprites', sprites = { 's8' }, lifeTime = 10, randomizeBirthPosition = false,
          minScaleBegin = 2, maxScaleBegin = 2, minScaleEnd = 2, maxScaleEnd = 2,
          angleMinEmitter = 0, angleMaxEmitter = 0 },
  blink = { sheet = 'sprites', sprites = { 'f1', 'f2', 'f3', 'f4' }, animation = 'lifeTime', lifeTime = 2,
            randomizeBirthPosition = false, minVel = 20, maxVel = 20,
            minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,
            angleMinEmitter = 0, angleMaxEmitter = 0 },
  swarm = { sheet = 'sprites', sprites = { 'f1', 'f2', 'f3' }, lifeTime = 1, minVel = -30, maxVel = 30,
            gravityY = 50, minAngleVel = -3, maxAngleVel = 3,
            minScaleBegin = 0.5, maxScaleBegin = 1, minScaleEnd = 0.5, maxScaleEnd = 1 },
  flat = { sheet = 'sprites', sprites = { 's8' }, lifeTime = 10, randomizeBirthPosition = false },
  unknown = { sheet = 'sprites', sprites = { 'nothing' }, lifeTime = 10, randomizeBirthPosition = false,
              minScaleBegin = 1, maxScaleBegin = 1 },
  unloaded = { sheet = 'elsewhere', sprites = { 's8' }, lifeTime = 10, randomizeBirthPosition = false,
               minScaleBegin = 1, maxScaleBegin = 1 },
}
)";

class GameLuaLevelDrawingTest : public GameFixture {
 protected:
  GlTestSurface surface{320, 480};
  lang::Ptr<gr::EGL_Context> screen = static_cast<gr::EGL_Context*>(
      gr::EGL_createContext(320, 480, gr::Context::ORIENTATION_0, &GlTestSurface::present));

  void SetUp() override {
    writeGameLogic(gametest::RECORDING_COLLISIONS);
    writeDataFile("scripts/particles.lua", PARTICLE_SYSTEMS);
    writeDataFile("levels/empty.lua", "filename = 'empty.lua'");
    startOn(screen.get());
    ASSERT_EQ(screen->orientation(), gr::Context::ORIENTATION_0);
    writeSheets();
    run("freshLevel()");
  }
  // The game goes before the surface it draws on.
  void TearDown() override { app.reset(); }

  void writeSheets() {
    std::vector<uint32_t> pixels(256 * 128, CLEAR);
    ve3dpack::SpriteSheetData sheet;
    for (const SheetSprite& s : SPRITES) {
      for (int y = s.y; y < s.y + s.side; ++y)
        for (int x = s.x; x < s.x + s.side; ++x) pixels[size_t(y) * 256 + x] = s.color;
      sheet.sprites.push_back({s.name, s.x, s.y, s.side, s.side, s.side / 2, s.side / 2});
    }
    writeSheet("sprites", 256, 128, pixels, sheet);
    // Images for the masked objects: one colour, and stripes 16 units wide.
    ve3dpack::SpriteSheetData plain;
    plain.sprites = {{"plainAll", 0, 0, 32, 32, 0, 0}};
    writeSheet("plain", 32, 32, std::vector<uint32_t>(32 * 32, CYAN), plain);
    std::vector<uint32_t> stripes(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) stripes[i] = i % 32 < 16 ? CYAN : TEAL;
    ve3dpack::SpriteSheetData striped;
    striped.sprites = {{"stripesAll", 0, 0, 32, 32, 0, 0}};
    writeSheet("stripes", 32, 32, stripes, striped);
  }
  void writeSheet(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                  ve3dpack::SpriteSheetData sheet) {
    const std::string image = testimages::writePng(name + ".png", width, height, pixels);
    sheet.image = image.substr(image.rfind('/') + 1);
    const std::string folder = image.substr(0, image.rfind('/'));
    ve3dpack::writeFile(folder + "/" + name + ".dat", ve3dpack::spriteSheetFile(sheet));
    ASSERT_EQ(errorOf("_G.res.setPath('" + folder + "') _G.res.createSpriteSheet('" + name + ".dat')"), "");
  }

  // Clears the screen grey, runs chunk from the default render state with fresh statistics and
  // shows the frame.
  void drawFrame(const std::string& chunk) {
    screen->getRenderState2D() = gr::RenderState2D();
    screen->clear(GREY, true, false, false);
    screen->statistics.reset();
    run(chunk);
    screen->present();
  }
  testing::AssertionResult shows(const std::function<uint32_t(int, int)>& expected) {
    return screenShows(surface, *screen, expected, 2);
  }
  // Squares of the given sides and colours centred on (x, y), the smallest on top; ANY_COLOR along
  // their edges.
  std::function<uint32_t(int, int)> concentric(int x, int y, std::vector<std::pair<int, uint32_t>> squares) {
    return [=](int px, int py) {
      uint32_t color = GREY;
      for (const auto& [side, squareColor] : squares) {
        const Box box = around(x, y, side);
        if (box.nearEdge(px, py)) return ANY_COLOR;
        if (box.contains(px, py)) color = squareColor;
      }
      return color;
    };
  }
  int spriteDraws() const { return screen->statistics.renderedImages; }
  int drawCalls() const { return screen->statistics.renderedPrimitives; }
  Particles& particles() { return scripts().particles(); }
  int liveCount() { return particles().liveParticles().size(); }
};

// Every class of the level stacked on one point, each smaller than the one below: a layer drawn out
// of order would hide the smaller ones above it.
TEST_F(GameLuaLevelDrawingTest, PassesStackInTheirFixedOrder) {
  run("createBox('floor', 's56', 8, 12, 1, 1, 0, 0, 0, true, false, 1)\n"  // static low
      "createBox('wall', 's48', 8, 12, 1, 1, 0, 0, 0, true, false, 2) setTexture('wall', 'plain')\n"  // masked
      "createBox('crate', 's40', 8, 12, 1, 1, 1, 0, 0, true, false, 3)\n"  // dynamic low
      "addToTrajectory(1, 160, 240)\n"                                     // 32 x 32 trajectory point
      "createCircle('pebble', 's24', 8, 12, 0.5, 1, 0, 0, true, 4)\n"      // low bird
      "createBox('roof', 's16', 8, 12, 1, 1, 1, 0, 0, true, false, 5)\n"   // high
      "_G.particles.addParticles('spark', 1, 160, 240, 0, 0, 0, true)");   // particle
  drawFrame("drawGameNative()");
  EXPECT_TRUE(shows(concentric(
      160, 240, {{56, RED}, {48, CYAN}, {40, GREEN}, {32, WHITE}, {24, BLUE}, {16, YELLOW}, {8, MAGENTA}})));
  // The static sprites' batch, the masked quads, then everything after them in one batch.
  EXPECT_EQ(drawCalls(), 3);
  EXPECT_EQ(spriteDraws(), 6);  // the masked object draws no sprite
}

// Objects, textured objects and particles hold what they draw: a sheet released or reloaded
// meanwhile still draws for them.
TEST_F(GameLuaLevelDrawingTest, SheetsReleasedOrReloadedStillDrawForTheirHolders) {
  for (const char* change :
       {"_G.res.releaseSpriteSheet('sprites') _G.res.releaseSpriteSheet('plain')",
        "_G.res.createSpriteSheet('sprites.dat', true) _G.res.createSpriteSheet('plain.dat', true)"}) {
    run("_G.res.createSpriteSheet('sprites.dat') _G.res.createSpriteSheet('plain.dat') freshLevel()\n"
        "createBox('wall', 's48', 8, 12, 1, 1, 0, 0, 0, true, false, 1) setTexture('wall', 'plain')\n"
        "createBox('crate', 's24', 8, 12, 1, 1, 1, 0, 0, true, false, 3)\n"
        "_G.particles.addParticles('spark', 1, 160, 240, 0, 0, 0, true)");
    // Freed memory is overwritten, so that anything drawn from a freed sheet shows.
    mallopt(M_PERTURB, 0xA5);
    run(change);
    drawFrame("drawGameNative()");
    mallopt(M_PERTURB, 0);
    EXPECT_TRUE(shows(concentric(160, 240, {{48, CYAN}, {24, BLUE}, {8, MAGENTA}}))) << change;
  }
}

// The particles hold a released sheet only while one of them shows it: once they are gone, so is
// their hold, and the sheet can go.
TEST_F(GameLuaLevelDrawingTest, ParticlesLetGoOfAReleasedSheetOnceTheyAreGone) {
  run("_G.res.createSpriteSheet('sprites.dat') freshLevel()\n"
      "_G.particles.addParticles('spark', 3, 160, 240, 0, 0, 0, true)");
  ASSERT_EQ(liveCount(), 3);
  const lang::Ptr<game::SpriteSheet> sheet = particles().spriteOf(particles().liveParticles()[0])->getSheet();
  run("_G.res.releaseSpriteSheet('sprites')");
  EXPECT_GT(sheet->referenceCount(), 1);
  particles().update(0.1f);  // below y = 0: every one goes
  EXPECT_EQ(liveCount(), 0);
  EXPECT_EQ(sheet->referenceCount(), 1);
}

// A particle shows the sprite its sheet had when it took it: none while the sheet is not loaded, the
// reloaded sheet's once it is reloaded, while the earlier particles keep theirs.
TEST_F(GameLuaLevelDrawingTest, ParticlesShowTheSheetAsItWasWhenTheyTookTheirSprite) {
  const char* const spark = "_G.particles.addParticles('spark', 1, 160, 240, 0, 0, 0, true)";
  run(std::string("_G.res.releaseSpriteSheet('sprites') freshLevel() ") + spark);
  run(std::string("_G.res.createSpriteSheet('sprites.dat') ") + spark);
  run(std::string("_G.res.createSpriteSheet('sprites.dat', true) ") + spark);
  ASSERT_EQ(liveCount(), 3);
  const std::vector<Particles::ParticleData>& live = particles().liveParticles();
  EXPECT_EQ(particles().spriteOf(live[0]), nullptr);
  ASSERT_NE(particles().spriteOf(live[1]), nullptr);
  ASSERT_NE(particles().spriteOf(live[2]), nullptr);
  EXPECT_NE(particles().spriteOf(live[1])->getSheet(), particles().spriteOf(live[2])->getSheet());
}

// The level point (X, Y) shows at (s (X - x), s (Y - y)); objects stand at 20 times their physics
// position.
TEST_F(GameLuaLevelDrawingTest, ObjectsAreDrawnUnderTheView) {
  run("createBox('roof', 's8', 10, 5, 1, 1, 0, 0, 0, true, false, 1) setTopLeft(100, 50) setWorldScale(2)");
  drawFrame("drawGameNative()");
  EXPECT_TRUE(shows(concentric(200, 100, {{16, MAGENTA}})));
  EXPECT_EQ(app->zoom(), 2.0f);
}

// A circle made with z order 999 ignores the immovable objects and is drawn at twice the size of
// the same sprite on another high object, its pivot where the normal draw would put it.
TEST_F(GameLuaLevelDrawingTest, ObjectIgnoringImmovablesIsDrawnAtTwiceItsSize) {
  run("setTopLeft(10, 20) setWorldScale(1.5)\n"
      "createCircle('ghost', 's8', 4, 6, 0.5, 1, 0, 0, false, 999)\n"
      "createCircle('stone', 's8', 8, 6, 0.5, 1, 0, 0, false, 5)");
  drawFrame("drawGameNative()");
  // Pivots at 1.5 (80 - 10, 120 - 20) and 1.5 (160 - 10, 120 - 20).
  EXPECT_TRUE(shows([](int x, int y) {
    const Box ghost = around(105, 150, 24), stone = around(225, 150, 12);
    if (ghost.nearEdge(x, y) || stone.nearEdge(x, y)) return ANY_COLOR;
    return ghost.contains(x, y) || stone.contains(x, y) ? MAGENTA : GREY;
  }));
  // The view is back for what follows: the render state keeps the view's translation and scale.
  EXPECT_EQ(screen->getRenderState2D().translation[0], -10.0f);
  EXPECT_EQ(screen->getRenderState2D().scale[0], 1.5f);
}

// Truncated z orders: 4.9 and -0.5 are low (under the bird), 5.0 is high (over it). A z order that
// is not a number counts as 0.
TEST_F(GameLuaLevelDrawingTest, ZOrderPicksThePassByTruncation) {
  struct Case {
    const char* zOrder;
    bool low;
  } cases[] = {{"4.9", true}, {"-0.5", true},  {"5.0", false},
               {"0/0", true}, {"1e30", false}, {"-1e30", true}};
  for (const Case& c : cases) {
    run(std::string("freshLevel() createCircle('pebble', 's16', 8, 12, 0.5, 1, 0, 0, true, 1)\n") +
        "createBox('block', 's24', 8, 12, 1, 1, 1, 0, 0, true, false, " + c.zOrder + ")");
    drawFrame("drawGameNative()");
    EXPECT_TRUE(
        shows(c.low ? concentric(160, 240, {{24, BLUE}, {16, YELLOW}}) : concentric(160, 240, {{24, BLUE}})))
        << c.zOrder;
  }
}

// Marked and bird objects are drawn in pass 3 whatever their mass, so a static low one is drawn
// twice (pass 1 and pass 3).
TEST_F(GameLuaLevelDrawingTest, StaticLowObjectsDrawnWithBirdsAreDrawnTwice) {
  run("createBox('sign', 's8', 8, 12, 1, 1, 0, 0, 0, true, false, 1) setObjectParameter('sign', 1, 1)");
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 2);
  run("freshLevel() createCircle('stone', 's8', 8, 12, 0.5, 0, 0, 0, true, 1)");  // a static low bird
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 2);
  run("freshLevel() createBox('crate', 's8', 8, 12, 1, 1, 1, 0, 0, true, false, 1) "
      "setObjectParameter('crate', 1, "
      "1)");  // a dynamic marked object: pass 3 only
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 1);
  EXPECT_TRUE(shows(concentric(160, 240, {{8, MAGENTA}})));
}

// A static low object with a texture shows only as a masked quad above every static sprite; in the
// other passes the texture is not consulted.
TEST_F(GameLuaLevelDrawingTest, TexturedStaticLowObjectsShowOnlyAsMaskedQuadsAboveStaticSprites) {
  run("createBox('wall', 's48', 8, 12, 1, 1, 0, 0, 0, true, false, 1) setTexture('wall', 'plain')\n"
      "createBox('floor', 's16', 8, 12, 1, 1, 0, 0, 0, true, false, 1)\n"  // under the quad, whatever the
                                                                           // order
      "createBox('crate', 's24', 3, 12, 1, 1, 1, 0, 0, true, false, 1) setTexture('crate', 'plain')\n"
      "createBox('roof', 's8', 13, 12, 1, 1, 0, 0, 0, true, false, 5) setTexture('roof', 'plain')");
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 3);  // floor, crate and roof as sprites
  EXPECT_TRUE(shows([this](int x, int y) {
    if (std::function<uint32_t(int, int)> crate = concentric(60, 240, {{24, BLUE}}); crate(x, y) != GREY)
      return crate(x, y);
    if (std::function<uint32_t(int, int)> roof = concentric(260, 240, {{8, MAGENTA}}); roof(x, y) != GREY)
      return roof(x, y);
    return concentric(160, 240, {{48, CYAN}})(x, y);
  }));
}

// Neighbouring masked objects share their image as one texture laid in level units: the stripes
// follow level x, wherever the view puts the objects. All quads go in one draw call.
TEST_F(GameLuaLevelDrawingTest, MaskedObjectsShowTheirImageInLevelSpaceInOneDrawCall) {
  std::string level;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "'wall" + std::to_string(i) + "'";
    level += "createBox(" + name + ", 's48', " + std::to_string(4 + 2.4 * i) +
             ", 12, 1, 1, 0, 0, 0, true, false, 1) "
             "setTexture(" +
             name + ", 'stripes')\n";
  }
  run(level + "setTopLeft(8, 0)");
  drawFrame("drawGameNative()");
  EXPECT_EQ(drawCalls(), 1);
  EXPECT_EQ(spriteDraws(), 0);
  // Quads from level x 56 to 248 (screen 48 to 240) and y 216 to 264.
  EXPECT_TRUE(shows([](int x, int y) {
    const Box quads{48, 216, 192, 48};
    if (quads.nearEdge(x, y)) return ANY_COLOR;
    if (!quads.contains(x, y)) return GREY;
    const int levelX = x + 8;
    if (levelX % 16 == 0 || levelX % 16 == 15) return ANY_COLOR;  // stripe edges are filtered
    return levelX % 32 < 16 ? CYAN : TEAL;
  }));
}

// Points cycle through the three trail sprites, starting again with each list; puffs follow the
// points of their list; both trajectories are drawn.
TEST_F(GameLuaLevelDrawingTest, TrajectoriesCycleTheirTrailSpritesListByList) {
  std::string chunk;
  for (int j = 0; j < 7; ++j) chunk += "addToTrajectory(1, " + std::to_string(20 + 40 * j) + ", 40) ";
  chunk += "addToTrajectory(2, 20, 100) addToTrajectory(2, 60, 100) addPuffToTrajectory(1, 100, 100)\n";
  chunk += "addPuffToTrajectory(1, 20, 40)\n";  // over the first point of its list
  chunk += "startNewTrajectory() addToTrajectory(3, 100, 160) addPuffToTrajectory(1, 140, 160)\n";
  chunk += "addToTrajectory(1, 100, 100)";  // list 3 comes after list 0: over its puff
  run(chunk);
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 14);
  const uint32_t trail[3] = {WHITE, ORANGE, PURPLE};
  for (int j = 1; j < 7; ++j) EXPECT_THAT(surface.pixel(20 + 40 * j, 40), NearColor(trail[j % 3], 2)) << j;
  EXPECT_THAT(surface.pixel(20, 40), NearColor(BROWN, 2));
  EXPECT_THAT(surface.pixel(28, 40), NearColor(WHITE, 2));
  EXPECT_THAT(surface.pixel(20, 100), NearColor(WHITE, 2));
  EXPECT_THAT(surface.pixel(60, 100), NearColor(ORANGE, 2));
  EXPECT_THAT(surface.pixel(100, 100), NearColor(WHITE, 2));
  EXPECT_THAT(surface.pixel(100, 160), NearColor(WHITE, 2));
  EXPECT_THAT(surface.pixel(140, 160), NearColor(BROWN, 2));
  EXPECT_EQ(drawCalls(), 1);
}

// Objects without a sprite (or whose sprite name the registry lacks) are never drawn; an empty
// level draws only its trajectories and particles.
TEST_F(GameLuaLevelDrawingTest, ObjectsWithoutASpriteAreSkipped) {
  run("createBox('plain', '', 8, 12, 1, 1, 0, 0, 0, true, false, 1)\n"
      "createBox('lost', 'nosuch', 8, 12, 1, 1, 1, 0, 0, true, false, 5) setTexture('lost', 'plain')");
  drawFrame("drawGameNative()");
  EXPECT_EQ(spriteDraws(), 0);
  EXPECT_EQ(drawCalls(), 0);
  EXPECT_TRUE(shows([](int, int) { return GREY; }));
}

// A frame of a level: 300 objects of one sheet with 10 masked ones, two trajectories and particles
// come out in three draw calls; without masked objects in one.
TEST_F(GameLuaLevelDrawingTest, ALevelFrameTakesThreeDrawCallsWithMaskedObjectsAndOneWithout) {
  run("for i = 1, 290 do\n"
      "  local kind = i % 4\n"
      "  createBox('o' .. i, 's8', (i % 16) + 0.5, _G.math.floor(i / 16) + 0.5, 0.2, 0.2, kind == 0 and 0 or "
      "1,\n"
      "            0, 0, true, kind == 1, kind == 2 and 5 or 1)\n"
      "end\n"
      "for j = 1, 20 do addToTrajectory(1, j * 10, 300) addPuffToTrajectory(2, j * 10, 320) end\n"
      "startNewTrajectory() for j = 1, 20 do addToTrajectory(1, j * 10, 340) end\n"
      "_G.particles.addParticles('spark', 100, 160, 400, 0, 0, 0, true)");
  drawFrame("drawGameNative()");
  EXPECT_EQ(drawCalls(), 1);
  EXPECT_EQ(spriteDraws(), 290 + 60 + 100);
  run("for i = 1, 10 do createBox('m' .. i, 's8', i, 22, 0.2, 0.2, 0, 0, 0, true, false, 1) setTexture('m' "
      ".. i, "
      "'plain') end");
  drawFrame("drawGameNative()");
  EXPECT_EQ(drawCalls(), 3);
  EXPECT_EQ(spriteDraws(), 290 + 60 + 100);
}

// Particles land with their pivot at s (x - left, y - top), drawn at world scale times their own.
TEST_F(GameLuaLevelDrawingTest, ParticlesAreDrawnUnderTheViewAtTheirScale) {
  run("setTopLeft(20, -400) setWorldScale(1.5) _G.particles.addParticles('big', 1, 100, -300, 0, 0, 0, "
      "true)");
  drawFrame("drawParticlesNative()");
  EXPECT_TRUE(shows(concentric(120, 150, {{24, MAGENTA}})));
  const gr::RenderState2D& state = screen->getRenderState2D();
  EXPECT_EQ(state.scale[0], 3.0f);  // left as the last particle set it
  EXPECT_EQ(state.translation[1], 200.0f);
}

// Older particles are drawn first, so newer ones lie on top.
TEST_F(GameLuaLevelDrawingTest, ParticlesAreDrawnOldestFirst) {
  run("setTopLeft(0, -400) _G.particles.addParticles('blot', 1, 100, -300, 0, 0, 0, true)"
      "_G.particles.addParticles('spark', 1, 100, -300, 0, 0, 0, true)");
  drawFrame("drawParticlesNative()");
  EXPECT_TRUE(shows(concentric(100, 100, {{24, BLUE}, {8, MAGENTA}})));
  particles().clearAll();
  run("_G.particles.addParticles('spark', 1, 100, -300, 0, 0, 0, true)"
      "_G.particles.addParticles('blot', 1, 100, -300, 0, 0, 0, true)");
  drawFrame("drawParticlesNative()");
  EXPECT_TRUE(shows(concentric(100, 100, {{24, BLUE}})));
}

// A particle of scale 0, or whose sprite is not in its sheet or whose sheet is not loaded, is
// skipped; the others still draw.
TEST_F(GameLuaLevelDrawingTest, ParticlesWithoutASpriteOrOfScaleZeroAreSkipped) {
  run("setTopLeft(0, -400)\n"
      "for _, name in _G.ipairs({'flat', 'unknown', 'unloaded'}) do\n"
      "  _G.particles.addParticles(name, 3, 100, -300, 0, 0, 0, true) end\n"
      "_G.particles.addParticles('spark', 1, 200, -300, 0, 0, 0, true)\n"
      "_G.particles.addParticles('flat', 1, 100, -300, 0, 0, 0, true)");
  EXPECT_EQ(liveCount(), 11);
  drawFrame("drawParticlesNative()");
  EXPECT_EQ(spriteDraws(), 1);
  EXPECT_TRUE(shows(concentric(200, 100, {{8, MAGENTA}})));
  EXPECT_TRUE(std::isfinite(screen->getRenderState2D().translation[0]));
}

// An animated burst moves 10 units a half second on both axes and shows f1 to f4 (red, green,
// blue, yellow) over its 2 s; at 2.5 s it is gone. Physics must be on for the frame to move it.
TEST_F(GameLuaLevelDrawingTest, AnimatedParticlesMoveAnimateAndExpireOnScreen) {
  run("setTopLeft(0, -400) setPhysicsEnabled(true) _G.particles.addParticles('blink', 1, 100, -300, 0, 0, 0, "
      "false)");
  const uint32_t colors[4] = {RED, GREEN, BLUE, YELLOW};
  for (int step = 1; step <= 4; ++step) {
    scripts().update(0.5f);
    drawFrame("drawParticlesNative()");
    const int at = 100 + 10 * step;
    EXPECT_TRUE(shows(concentric(at, at, {{8, colors[step - 1]}}))) << "step " << step;
  }
  scripts().update(0.5f);
  EXPECT_EQ(liveCount(), 0);
  drawFrame("drawParticlesNative()");
  EXPECT_EQ(spriteDraws(), 0);
  EXPECT_TRUE(shows([](int, int) { return GREY; }));
}

// Bursts under the limits on screen: 60 asked with none live gives 30; 200 more gives 95 (halved to
// 100, cut at 125); a forced 50 passes the hard limit. They fly, fall and are all gone after their
// second.
TEST_F(GameLuaLevelDrawingTest, BurstsUnderTheSoftAndHardLimitsFlyAndExpire) {
  run("setTopLeft(0, -400) setPhysicsEnabled(true)");
  auto burst = [&](int count, bool force) {
    run("_G.particles.addParticles('swarm', " + std::to_string(count) + ", 160, -160, 60, 60, 0.3, " +
        (force ? "true" : "false") + ")");
  };
  burst(60, false);
  drawFrame("drawParticlesNative()");
  EXPECT_EQ(spriteDraws(), 30);
  burst(200, false);
  drawFrame("drawParticlesNative()");
  EXPECT_EQ(spriteDraws(), 125);
  burst(20, false);
  EXPECT_EQ(liveCount(), 125);
  burst(50, true);
  drawFrame("drawParticlesNative()");
  EXPECT_EQ(spriteDraws(), 175);
  EXPECT_EQ(drawCalls(), 1);  // one sheet: one batch
  // Every particle is drawn around the emitter (screen (160, 240)), within the rectangle's reach.
  EXPECT_TRUE(shows([](int x, int y) { return around(160, 240, 110).contains(x, y) ? ANY_COLOR : GREY; }));
  const std::vector<uint32_t> before = surface.pixels();
  scripts().update(0.4f);
  EXPECT_EQ(liveCount(), 175);
  drawFrame("drawParticlesNative()");
  EXPECT_NE(surface.pixels(), before);  // they moved
  scripts().update(0.4f);
  scripts().update(0.4f);
  EXPECT_EQ(liveCount(), 0);
  drawFrame("drawParticlesNative()");
  EXPECT_TRUE(shows([](int, int) { return GREY; }));
}

}  // namespace
