// Level files: a packed level into a cleared world and loadedObjects, the editor's saved text, and
// the sample game's level from the built bundle.

#include "PhysicsTestSupport.h"

#include <GameSettings.h>

namespace {

using gametest::PhysicsFixture;

// Runs level loading and saving through the scripts: a test writes level text, has the scripts
// load it, then compares loadedObjects, the Box2D bodies and the error text with what it expects.
// A body called anchor, made before a load, shows whether the world was cleared, and a marker
// field shows whose table loadedObjects holds. The sample levels go further: the shared
// BUILD_LEVEL script loads the global levelFile, creates each placed object and only then the
// joints, which refer to the objects by name. Frames are then stepped to see whether the
// structures stand.
class GameLuaLevelTest : public PhysicsFixture {};

TEST_F(GameLuaLevelTest, ALevelLoadsIntoAClearedWorld) {
  writeDataFile("levels/castle.lua",
                "filename = 'castle.lua'\ntheme = 'meadow'\nworld = { gate = { x = 1 } }");
  // Gives the load something of each kind to remove: two bodies, two joints of different types and
  // a translation limit of 7, where 2 is expected afterwards. oldBlocks keeps hold of the present
  // blockTable so that its replacement can be noticed.
  run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)\n"
      "createCircle('pebble', '', 3, 0, 0.5, 1, 0, 0, true, 1)\n"
      "createJoint({ name = 'rope', type = 1, end1 = 'anchor', end2 = 'pebble' })\n"
      "createJoint({ name = 'link', type = 5, end1 = 'anchor', end2 = 'pebble' })\n"
      "setMaxTranslation(7) oldBlocks = blockTable");
  scripts().update(0.05f);  // time left in the accumulator
  run("freshLevel('levels/castle')");
  EXPECT_STREQ(text("loadedObjects.theme").c_str(), "meadow");
  EXPECT_EQ(body("anchor"), nullptr);
  EXPECT_EQ(body("pebble"), nullptr);
  EXPECT_EQ(b2_maxTranslation, 2.0f);
  // Lua compares tables by identity, so this gives 1 only when blockTable is a new table that
  // already has its damageFactors.
  EXPECT_EQ(number("(oldBlocks ~= blockTable and blockTable.damageFactors) and 1 or 0"), 1.0f);
  // The accumulator starts again: 0.02 is no step.
  scripts().update(0.02f);
  // Time kept from the 0.05 frame before the load could have added up with this 0.02 to a full
  // step.
  EXPECT_EQ(scripts().getNumber("removeBlocksCalls"), 0.0f);
  // The old name is free again, and the count of 1 shows that neither former body lingers under
  // another entry.
  run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)");
  EXPECT_EQ(bodyCount(), 1);
  EXPECT_EQ(body("anchor")->GetJointList(), nullptr);
  // No joint record survives: removing the old objects' names touches no joint table.
  run("objects.joints = nil removeObject('pebble')");
  // Loading the same file twice must build a new table each time. The variable first keeps the
  // earlier one alive, so the comparison cannot be fooled by reused memory.
  run("first = loadedObjects freshLevel('levels/castle') fresh = first ~= loadedObjects");
  EXPECT_TRUE(scripts().getBoolean("fresh"));
}

// Each level is wrong in one way: copy carries another file's name, nameless has none, numbered
// has a number for it, broken does not parse, plain is not packed, missing does not exist, and the
// last path climbs out of the levels directory.
TEST_F(GameLuaLevelTest, ALevelWithoutItsOwnFileNameIsRefused) {
  writeDataFile("levels/castle.lua", "filename = 'castle.lua' marker = 'castle'");
  writeDataFile("levels/copy.lua", "filename = 'castle.lua' marker = 'copy'");
  writeDataFile("levels/nameless.lua", "marker = 'nameless'");
  writeDataFile("levels/numbered.lua", "filename = 5 marker = 'numbered'");
  writeDataFile("levels/broken.lua", "filename = = 'broken.lua'");
  // The name inside is right, so the unpacked text is the only ground for refusing it.
  gametest::writeFile(data + "/levels/plain.lua", "filename = 'plain.lua'");
  // This file exists, is packed and names itself correctly, which leaves the path as the reason
  // for the refusal.
  writeDataFile("outside.lua", "filename = 'outside.lua'");
  for (const char* level : {"levels/copy", "levels/nameless", "levels/numbered", "levels/broken",
                            "levels/plain", "levels/missing", "levels/../outside"}) {
    // Every round begins from a good level and a fresh body, so no result can carry over from the
    // level before.
    run("freshLevel('levels/castle') createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)");
    run(std::string("loadLevel('") + level + "')");
    // loadedObjects keeps the last level that was accepted; a refused file that had got its table
    // in would show its own marker here.
    EXPECT_STREQ(text("loadedObjects.marker").c_str(), "castle") << level;
    EXPECT_EQ(body("anchor"), nullptr) << level;  // the world is cleared all the same
  }
  // A missing level table is the script's error, before anything is cleared.
  run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1) deadBlocks = nil");
  EXPECT_NE(errorOf("loadLevel('levels/castle')").find("Tried to get value"), std::string::npos);
  EXPECT_NE(body("anchor"), nullptr);
}

// A level that fails while it runs, or runs on too long or too large, is refused like any other,
// and the scripts that asked for it go on.
TEST_F(GameLuaLevelTest, ALevelFailingWhileItRunsIsRefusedAndTheScriptsGoOn) {
  writeDataFile("levels/castle.lua", "filename = 'castle.lua' marker = 'castle'");
  // The entries fail by a raised error, an index into nil, an endless loop, a huge table, one
  // string of 192 MiB, a string doubled 30 times from 1000 bytes, recursion that is no tail call
  // and so grows the stack, and a slow pattern search. That last one finds no y in 3000 characters
  // and tries some 3000^3 / 6, or 4.5 billion, splits inside a single library call, where no Lua
  // instruction runs that could be counted.
  const char* failing[] = {
      "error('stop')",
      "x = nothing.field",
      "while true do end",
      "t = {} for i = 1, 1e8 do t[i] = i end",
      "s = ('x'):rep(192 * 2^20)",
      "s = ('x'):rep(1000) for i = 1, 30 do s = s:gsub('x', 'xx') end",
      "function f() return 1 + f() end x = f()",
      "x = ('x'):rep(3000):find('.-.-y')",
  };
  // The load sits inside a script function, so the test can see that its caller resumes right
  // after the failed call and still returns its value.
  run("function nested() loadLevel('levels/bad') return 'after' end");
  for (const char* level : failing) {
    writeDataFile("levels/bad.lua", std::string("filename = 'bad.lua' ") + level);
    // Clearing result keeps the previous round's text from passing for this one's.
    run("freshLevel('levels/castle') result = nil");
    run("result = nested() .. '!'");
    EXPECT_STREQ(text("result").c_str(), "after!") << level;
    EXPECT_STREQ(text("loadedObjects.marker").c_str(), "castle") << level;
    // A frame and a new object after the failure show that the script state and the world are
    // still usable.
    scripts().update(0.05f);
    run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)");
    EXPECT_NE(body("anchor"), nullptr) << level;
  }
}

TEST_F(GameLuaLevelTest, ASavedLevelLoadsBackOnceItIsPacked) {
  // The values are picked for what the trip does to them: owner '2' and physicsToWorld '20' return
  // as numbers, theme 7 returns as text, and a plain string is dropped where a table belongs, as
  // with note and birdCameraData. The pebble has no definition or owner, to show what an absent
  // field becomes.
  run("createBox('crate', '', 1.5, 2, 1, 1, 1, 0, 0, true, false, 1) setRotation('crate', 0.5)\n"
      "objects.world.crate.definition = 'wood_box' objects.world.crate.owner = '2'\n"
      "createCircle('pebble', '', 3, 4, 0.5, 1, 0, 0, true, 1) objects.world.pebble.startNumber = 1\n"
      "objects.world.note = 'not an object'\n"
      "objects.theme = 7 objects.physicsToWorld = '20' objects.doNotWaitForMovingObjects = false\n"
      "objects.counts = { pebble = 3 } objects.birdCameraData = 'not a table'\n"
      "createJoint({ name = 'link', type = 5, end1 = 'crate', end2 = 'pebble' })\n"
      "saveLevel('levels/saved')");
  const std::string saved = gametest::readFile(data + "/levels/saved.lua");
  EXPECT_EQ(saved.find("filename"), std::string::npos);
  EXPECT_EQ(saved.find("not an object"), std::string::npos);
  // Plain text, not a data file: refused as it stands.
  run("freshLevel('levels/saved')");
  // Still the earlier name, so the refused text replaced nothing.
  EXPECT_STREQ(text("loadedObjects.filename").c_str(), "empty.lua");

  // The saver writes no filename, and a level without one is refused, so the test adds it before
  // packing. The line break in front keeps it apart from the last saved line.
  writeDataFile("levels/packed.lua", saved + "\nfilename = 'packed.lua'\n");
  run("freshLevel('levels/packed') level = loadedObjects crate = level.world.crate");
  EXPECT_EQ(number("crate.x"), 1.5f);
  EXPECT_NEAR(number("crate.angle"), 0.5f, 1e-6f);
  EXPECT_STREQ(text("crate.definition").c_str(), "wood_box");
  EXPECT_EQ(number("crate.owner"), 2.0f);
  EXPECT_EQ(number("level.world.pebble.startNumber"), 1.0f);
  EXPECT_STREQ(text("level.world.pebble.definition").c_str(), "");
  // A missing owner stays nil, whereas the missing definition above came back as an empty string.
  EXPECT_EQ(text("_G.tostring(level.world.pebble.owner)"), "nil");
  EXPECT_STREQ(text("level.theme").c_str(), "7");
  EXPECT_EQ(number("level.physicsToWorld"), 20.0f);
  // As text, a saved false differs from a key that was never written, which would read nil; a
  // plain truth test would take both for false.
  EXPECT_EQ(text("_G.tostring(level.doNotWaitForMovingObjects)"), "false");
  EXPECT_EQ(number("level.counts.pebble"), 3.0f);
  EXPECT_EQ(number("level.joints.link.destroyTimer"), 1.0f);
  EXPECT_EQ(text("_G.tostring(level.birdCameraData)"), "nil");
  EXPECT_EQ(text("_G.tostring(level.world.note)"), "nil");

  // Nothing to copy: only an empty world.
  run("objects.theme = nil objects.physicsToWorld = nil objects.doNotWaitForMovingObjects = nil "
      "objects.counts = nil"
      " objects.joints = nil objects.world = nil saveLevel('levels/empty_save')");
  // The first and the last equals sign are at the same place, so the text holds no second
  // assignment.
  EXPECT_EQ(gametest::readFile(data + "/levels/empty_save.lua").find('='),
            gametest::readFile(data + "/levels/empty_save.lua").rfind('='));
  // A key that is not a name is refused before the file is touched.
  run("objects.world = { [5] = {} }");
  EXPECT_NE(errorOf("saveLevel('levels/saved')").find("Excepted type"), std::string::npos);
  EXPECT_EQ(gametest::readFile(data + "/levels/saved.lua"), saved);
  EXPECT_NE(errorOf("saveLevel('../saved')").find("Refused file name"), std::string::npos);
}

// A sample game's level (the global levelFile), built the way a game script builds one from
// loadedObjects.
const char* const BUILD_LEVEL = R"(
objects.world = {} objects.joints = {} deadBlocks = {}
scoreTable = { blocks = { score = 0 } }
loadLevel(levelFile)
local level = loadedObjects
for name, placed in _G.pairs(level.world) do
  local shape = level.definitions[placed.definition]
  local material = shape.material and blockTable.materials[shape.material]
  local density = shape.density or material.density
  local friction = shape.friction or material.friction
  local restitution = shape.restitution or material.restitution
  local bird = shape.bird or false
  if shape.shape == 'box' then
    createBox(name, '', placed.x, placed.y, shape.width, shape.height, density, friction, restitution, true, bird, 1)
  elseif shape.shape == 'circle' then
    createCircle(name, '', placed.x, placed.y, shape.radius, density, friction, restitution, bird, 1)
  else
    clearVertices()
    for i = 1, #shape.vertices, 2 do addVertex(shape.vertices[i], shape.vertices[i + 1]) end
    createPolygon(name, '', placed.x, placed.y, 0, 0, density, friction, restitution, true, bird, 1)
  end
  local object = objects.world[name]
  object.material = shape.material
  if material then object.strength = material.strength object.defence = material.defence end
  if bird then object.damageFactors = 'pebble' end
end
for name, joint in _G.pairs(level.joints) do createJoint(joint) end
)";

// These tests read the built bundle instead of files they write, so each sets os.dataPath before
// calling start().
class SampleLevelTest : public gametest::GameFixture {};

TEST_F(SampleLevelTest, TheSampleLevelLoadsFromTheBundleAndStands) {
  os.dataPath = VE_BUNDLE_DIR;
  start();
  // BUILD_LEVEL runs as a chunk of its own and could not see a local, so the level's name has to
  // be a global set beforehand.
  run("levelFile = 'levels/meadow1'");
  // A definition's own density, friction and restitution win over its material's. Zero is true in
  // Lua, so a density of 0 stays 0 and the body static. A definition without a material must give
  // all three itself, or the lookup indexes nil and the script stops.
  run(BUILD_LEVEL);
  EXPECT_STREQ(scripts().getTable("loadedObjects").getString("filename").c_str(), "meadow1.lua");
  // kinds is keyed by material, so several blocks of one material count once, and objects without
  // a strength are left out.
  run("count = 0 kinds = {} for name, object in _G.pairs(objects.world) do count = count + 1\n"
      "  if object.strength then kinds[object.material] = object.defence end end\n"
      "materialCount = 0 for k in _G.pairs(kinds) do materialCount = materialCount + 1 end");
  EXPECT_EQ(scripts().getNumber("count"), 12.0f);
  EXPECT_EQ(scripts().getNumber("materialCount"), 4.0f);
  // Stops the test here if the body is absent, since the next line dereferences it.
  ASSERT_NE(LevelWorldProbe::body(scripts().world(), "pebble1"), nullptr);
  EXPECT_NE(LevelWorldProbe::body(scripts().world(), "pebble1")->GetJointList(), nullptr);
  EXPECT_NE(LevelWorldProbe::body(scripts().world(), "roof")->GetJointList(), nullptr);
  EXPECT_TRUE(scripts().getTable("objects").getTable("joints").isTable("ice_link"));
  // Left alone, the hut stands: a second of frames breaks nothing. The title screen's drawing is
  // left out: the test context makes no images.
  run("setPhysicsEnabled(true) function update() end");
  for (int frame = 0; frame < 30; ++frame) scripts().update(1.0f / 30);
  EXPECT_EQ(scripts().getTable("deadBlocks").size(), 0);
  // The beam may settle by up to 0.3 in height, while the roof may drift only 0.1 sideways.
  EXPECT_NEAR(LevelWorldProbe::body(scripts().world(), "beam_high")->GetPosition().y, -4.6f, 0.3f);
  EXPECT_NEAR(LevelWorldProbe::body(scripts().world(), "roof")->GetPosition().x, 24.0f, 0.1f);
}

// The towers of the other levels stand as well: two seconds alone break no block, not even the
// brittle gems.
TEST_F(SampleLevelTest, TheOtherSampleLevelsStandWhenLeftAlone) {
  os.dataPath = VE_BUNDLE_DIR;
  start();
  // An empty removeBlocks cannot take entries out of deadBlocks before they are counted.
  run("setPhysicsEnabled(true) function update() end function removeBlocks() end");
  for (const char* level : {"levels/meadow2", "levels/meadow3"}) {
    run(std::string("levelFile = '") + level + "'");
    // The script also replaces objects and deadBlocks, so the second level starts with an empty
    // count although both share one script state.
    run(BUILD_LEVEL);
    for (int frame = 0; frame < 60; ++frame) scripts().update(1.0f / 30);
    EXPECT_EQ(scripts().getTable("deadBlocks").size(), 0) << level;
  }
}

}  // namespace
