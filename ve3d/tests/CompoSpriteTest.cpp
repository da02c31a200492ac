/*
 * Checks sprites composed of several sheet sprites: the box and pivot worked out from the parts,
 * placement by anchor, and loading of whole sets from a file. Geometry tests build a composite by
 * hand with addSprite. Loading tests write a composites file and let the set look its parts up in
 * the fixture's provider, which must be filled first. Drawing goes to a recording context, so
 * positions are compared as corners.
 */
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>

#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace resourcetest;
using recording2d::Corners;
using recording2d::Recording2DContext;

namespace {

// Sheet sprites by name, as the registry offers them while a set loads.
class MapProvider : public game::SpriteProvider {
 public:
  std::map<std::string, game::Sprite*> sprites;
  std::vector<std::string> asked;

  // The name is noted before the lookup, so failed questions show up in asked too. Using find
  // keeps an unknown name from being added to the map.
  game::Sprite* getSprite(const lang::String& name) override {
    asked.push_back(name.c_str());
    auto found = sprites.find(name.c_str());
    return found == sprites.end() ? nullptr : found->second;
  }
};

class CompoSpriteTest : public ::testing::Test {
 protected:
  Recording2DContext context;
  lang::Ptr<game::SpriteSheet> sheet;
  game::Sprite* box = nullptr;  // 20 x 10, pivot (5, 5)
  MapProvider provider;

  void SetUp() override {
    sheet = new game::SpriteSheet(context.createImage("sheet.png"));
    box = sheet->createSprite("box", 0, 0, 20, 10, 5, 5);
    provider.sprites["box"] = box;
    // With pivot (0, 0), unlike box, its left and top lie right at the offset it is given.
    provider.sprites["wide"] = sheet->createSprite("wide", 0, 0, 40, 4, 0, 0);
  }

  lang::Ptr<game::CompoSpriteSet> load(const std::vector<ve3dpack::CompositeRecord>& composites) {
    std::string path = writeTestFile("compo.dat", ve3dpack::compositesFile(composites));
    return new game::CompoSpriteSet(path.c_str(), &provider);
  }

  Corners drawnCorners(const game::CompoSprite* compo, game::Anchor anchor) {
    context.draws.clear();
    compo->draw(&context, 100, 100, anchor);
    return context.drawnCorners();
  }
};

}  // namespace

TEST_F(CompoSpriteTest, OnePartTakesTheSpritesBoxAndPivot) {
  game::CompoSprite compo;
  compo.addSprite(0, "box", 0, 0, box);
  EXPECT_EQ(20, compo.getWidth());
  EXPECT_EQ(10, compo.getHeight());
  EXPECT_EQ(5, compo.getPivotX());
  EXPECT_EQ(5, compo.getPivotY());
  EXPECT_EQ(Corners({{100, 100}}), drawnCorners(&compo, game::Anchor(game::Anchor::TOP, game::Anchor::LEFT)));
  EXPECT_EQ(Corners({{95, 95}}),
            drawnCorners(&compo, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT)));
}

// Seen from the origin the first box spans -5 to 15 by -5 to 5, the second 25 to 45 by -17 to -7.
// Together they span -5 to 45 by -17 to 5, hence 50 by 22. The pivot is the origin's distance from
// the left and top edges, (5, 17).
TEST_F(CompoSpriteTest, BoundsCoverAllPartsAroundTheOrigin) {
  game::CompoSprite compo;
  compo.addSprite(0, "box", 0, 0, box);
  compo.addSprite(1, "box", 30, -12, box);
  EXPECT_EQ(50, compo.getWidth());
  EXPECT_EQ(22, compo.getHeight());
  EXPECT_EQ(5, compo.getPivotX());
  EXPECT_EQ(17, compo.getPivotY());
  // Origin at (100 + PX - W, 100 + PY - H / 2) = (55, 106): parts at their pivots from there.
  EXPECT_EQ(Corners({{50, 101}, {80, 89}}),
            drawnCorners(&compo, game::Anchor(game::Anchor::VCENTER, game::Anchor::RIGHT)));
}

// The origin is the drawing point plus the pivot for TOP and LEFT, less half the size when centred
// and the whole size for BOTTOM and RIGHT. Centred, that is 100 + 5 - 25 = 80 and 100 + 17 - 11 =
// 106. The bare pair 7, 9 places the pivot on the point.
TEST_F(CompoSpriteTest, AnchorPlacementTable) {
  game::CompoSprite compo;
  compo.addSprite(0, "box", 0, 0, box);
  compo.addSprite(1, "box", 30, -12, box);  // W 50, H 22, pivot (5, 17)
  struct Case {
    int vertical, horizontal;
    float originX, originY;
  } cases[] = {
      {game::Anchor::TOP, game::Anchor::LEFT, 105, 117},
      {game::Anchor::VCENTER, game::Anchor::HCENTER, 80, 106},
      {game::Anchor::BOTTOM, game::Anchor::RIGHT, 55, 95},
      {game::Anchor::BASELINE, game::Anchor::HPIVOT, 100, 100},
      {game::Anchor::VPIVOT, game::Anchor::HPIVOT, 100, 100},
      {7, 9, 100, 100},
  };
  for (const Case& c : cases) {
    // The first part's pivot sits on the origin, so its corner is origin - (5, 5).
    Corners corners = drawnCorners(&compo, game::Anchor(c.vertical, c.horizontal));
    ASSERT_EQ(2u, corners.size());
    EXPECT_EQ(c.originX - 5, corners[0].first) << c.vertical << "/" << c.horizontal;
    EXPECT_EQ(c.originY - 5, corners[0].second) << c.vertical << "/" << c.horizontal;
  }
}

// Bounds use the offset cut toward zero: -2.9 becomes -2, where rounding down would give -3 and a
// pivot of 8. Drawing keeps the fraction: 100 + 2.9 - 5 = 97.9 and 100 - 2.9 - 5 = 92.1.
TEST_F(CompoSpriteTest, OffsetsTruncateInBoundsButDrawExactly) {
  game::CompoSprite compo;
  compo.addSprite(0, "box", 2.9f, -2.9f, box);
  EXPECT_EQ(3, compo.getPivotX());  // left = 2 - 5
  EXPECT_EQ(7, compo.getPivotY());  // top = -2 - 5
  Corners corners = drawnCorners(&compo, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
  ASSERT_EQ(1u, corners.size());
  EXPECT_FLOAT_EQ(97.9f, corners[0].first);
  EXPECT_FLOAT_EQ(92.1f, corners[0].second);
}

TEST_F(CompoSpriteTest, InsertingAPartMovesLaterOnesUp) {
  game::CompoSprite compo;
  compo.addSprite(0, "box", 0, 0, box);
  // Index 0 is taken, so box moves to entry 1 and is not overwritten. This part spans 1 to 41
  // across, which stretches box's -5 to 15 to 46 in all.
  compo.addSprite(0, "wide", 1, 2, provider.sprites["wide"]);
  ASSERT_EQ(2, compo.getSpriteCount());
  EXPECT_EQ(lang::String("wide"), compo.getSpriteEntry(0).name);
  EXPECT_EQ(box, compo.getSpriteEntry(1).sprite);
  EXPECT_EQ(46, compo.getWidth());  // from -5 to 41
}

TEST_F(CompoSpriteTest, WithoutPartsItHasNoSizeAndDrawsNothing) {
  lang::Ptr<game::CompoSpriteSet> set = load({{"empty", {}}});
  game::CompoSprite* empty = set->getCompoSprite("empty");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, empty->getSpriteCount());
  EXPECT_EQ(0, empty->getWidth());
  EXPECT_EQ(0, empty->getHeight());
  EXPECT_EQ(0, empty->getPivotX());
  EXPECT_EQ(0, empty->getPivotY());
  EXPECT_TRUE(drawnCorners(empty, game::Anchor(game::Anchor::VCENTER, game::Anchor::HCENTER)).empty());
}

TEST_F(CompoSpriteTest, SetReadsCompositesInFileOrderAndLaterNamesWin) {
  lang::Ptr<game::CompoSpriteSet> set = load(
      {{"house", {{"box", 0, 0}, {"wide", 30, -12}}}, {"dup", {{"box", 0, 0}}}, {"dup", {{"wide", 0, 0}}}});
  // Three records but two names: the second dup takes the place of the first.
  EXPECT_EQ(2, set->getCompoSprites().size());
  game::CompoSprite* house = set->getCompoSprite("house");
  ASSERT_NE(nullptr, house);
  ASSERT_EQ(2, house->getSpriteCount());
  EXPECT_EQ(lang::String("wide"), house->getSpriteEntry(1).name);
  EXPECT_EQ(30.0f, house->getSpriteEntry(1).x);
  EXPECT_EQ(-12.0f, house->getSpriteEntry(1).y);
  EXPECT_EQ(provider.sprites["wide"], set->getCompoSprite("dup")->getSpriteEntry(0).sprite);
  EXPECT_EQ(nullptr, set->getCompoSprite("missing"));
}

TEST_F(CompoSpriteTest, PartsTheProviderLacksFailTheSet) {
  std::string path =
      writeTestFile("compo.dat", ve3dpack::compositesFile({{"c", {{"box", 0, 0}, {"ghost", 1, 1}}}}));
  // The message names both the missing part and the file. Ptr takes the new set at once, so one
  // that loaded after all would still be released.
  EXPECT_EQ("Sprite \"ghost\" not loaded while loading " + path, failureOf([&] {
              lang::Ptr<game::CompoSpriteSet>(new game::CompoSpriteSet(path.c_str(), &provider));
            }));
  // Parts are asked for in file order, each name once.
  EXPECT_EQ((std::vector<std::string>{"box", "ghost"}), provider.asked);
}
