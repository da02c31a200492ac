// Trajectories: the current one recorded in three lists chosen by kind, the previous one kept
// beside it, the two alternating at each new trajectory.

#include "PhysicsTestSupport.h"

#include <string>

namespace {

using gametest::PhysicsFixture;

class GameLuaTrajectoriesTest : public PhysicsFixture {
 protected:
  // List number list of points and of puffs, as "x,y;" items.
  std::string pointsOf(int list) { return listText(scripts().trajectories().points(list)); }
  std::string puffsOf(int list) { return listText(scripts().trajectories().puffs(list)); }
  std::string listText(const lang::Array<math::float2>& points) {
    std::string items;
    for (const math::float2& p : points)
      items += std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ";";
    return items;
  }
  // Every point and puff list, "points|puffs" list by list.
  std::string allLists() {
    std::string lists;
    for (int list = 0; list < 6; ++list) lists += pointsOf(list) + "|" + puffsOf(list) + " ";
    return lists;
  }
};

TEST_F(GameLuaTrajectoriesTest, KindsPickTheCurrentTrajectorysListsWhichAlternate) {
  run("addToTrajectory(2, 10, 20) addToTrajectory(1.0, 1, 2) addPuffToTrajectory(3, 5, 6)");
  EXPECT_EQ(allLists(), "1,2;| 10,20;| |5,6; | | | ");
  // The first trajectory stays as the previous one while lists 3 to 5 record.
  run("startNewTrajectory() addToTrajectory(2.9, 30, 40) addToTrajectory(2, 30, 40) addPuffToTrajectory(1, "
      "7, 8)");
  EXPECT_EQ(allLists(), "1,2;| 10,20;| |5,6; |7,8; 30,40;30,40;| | ");
  // Lists 0 to 2 are current again, and emptied.
  run("startNewTrajectory() addToTrajectory(3, 9, 9)");
  EXPECT_EQ(allLists(), "| | 9,9;| |7,8; 30,40;30,40;| | ");
  run("startNewTrajectory() startNewTrajectory()");
  EXPECT_EQ(allLists(), "| | | | | | ");
}

// A kind outside 1 to 3 would reach the previous trajectory or no list at all.
TEST_F(GameLuaTrajectoriesTest, KindsOutsideOneToThreeStoreNothing) {
  run("startNewTrajectory() startNewTrajectory()");  // back at lists 0 to 2, which leaves 4 to 6 in reach
  for (const char* kind : {"0", "0.9", "-1", "4", "6", "1e10", "0/0", "-1/0"}) {
    run(std::string("addToTrajectory(") + kind + ", 1, 1) addPuffToTrajectory(" + kind + ", 1, 1)");
    EXPECT_EQ(allLists(), "| | | | | | ") << kind;
  }
  EXPECT_NE(errorOf("addToTrajectory(1, 'x', 2)").find("Excepted type"), std::string::npos);
  EXPECT_NE(errorOf("addPuffToTrajectory(1, 2)").find("Excepted type"), std::string::npos);
  EXPECT_EQ(allLists(), "| | | | | | ");
}

TEST_F(GameLuaTrajectoriesTest, VertexListAndTrajectoriesAreClearedApart) {
  run("addToTrajectory(1, 1, 1) clearVertices() addVertex(0, -1) addVertex(1, 1) startNewTrajectory()\n"
      "addVertex(-1, 1) createPolygon('wedge', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)");
  const auto* wedge = static_cast<b2PolygonShape*>(body("wedge")->GetFixtureList()->GetShape());
  EXPECT_EQ(wedge->m_count, 3);
  EXPECT_EQ(pointsOf(0), "1,1;");
}

TEST_F(GameLuaTrajectoriesTest, LevelLoadEmptiesEveryListAndKeepsTheCurrentTrajectory) {
  writeDataFile("levels/castle.lua", "filename = 'castle.lua'");
  run("addToTrajectory(1, 1, 1) startNewTrajectory() addPuffToTrajectory(1, 2, 2) "
      "freshLevel('levels/castle')");
  EXPECT_EQ(allLists(), "| | | | | | ");
  run("addToTrajectory(1, 3, 3)");
  EXPECT_EQ(pointsOf(3), "3,3;");
}

}  // namespace
