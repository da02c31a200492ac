// Levels: loadLevel clears the running level and publishes a level data file's table as
// loadedObjects, from which the scripts build the level; saveLevel writes the editor's level as
// plain table text.

#include <GameLua.h>
#include <WorldSettings.h>

#include <DataFile.h>
#include <FilesBinding.h>
#include <WorldBinding.h>

#include <io/PathName.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include "WorldLock.h"

namespace {

// Marks the level as loading for its lifetime, so that no way out of a level load leaves contacts
// ignored.
class LoadingWhileAlive {
 public:
  explicit LoadingWhileAlive(WorldBinding& world) : m_world(world) { m_world.setLoadingLevel(true); }
  ~LoadingWhileAlive() { m_world.setLoadingLevel(false); }
  LoadingWhileAlive(const LoadingWhileAlive&) = delete;
  LoadingWhileAlive& operator=(const LoadingWhileAlive&) = delete;

 private:
  WorldBinding& m_world;
};

// The placement of one object as a level keeps it.
lua::LuaTable levelEntryOf(const lua::LuaTable& object) {
  lua::LuaTable entry(object.luaState());
  entry.setNumber("angle", object.getNumber("angle"));
  entry.setNumber("x", object.getNumber("x"));
  entry.setNumber("y", object.getNumber("y"));
  entry.setString("name", object.getString("name"));
  entry.setString("definition", object.getString("definition"));
  for (const char* key : {"owner", "startNumber"})
    if (object.isNumber(key)) entry.setNumber(key, object.getNumber(key));
  return entry;
}

void copyTable(const lua::LuaTable& from, lua::LuaTable& to, const char* key) {
  if (from.isTable(key)) to.setTable(key, from.getTable(key));
}

}  // namespace

void GameLua::loadLevel(const lang::String& name) {
  checkWorldUnlocked(world(), "Loading a level");
  m_worldBinding->forgetRollingSounds();
  const LoadingWhileAlive loading(*m_worldBinding);

  lang::Debug::printf("Loading blocks...\n");
  const lang::String scriptPath = getString("scriptPath");
  loadLuaFile(scriptPath + "/blocks.lua", "blockTable");
  loadLuaFile(scriptPath + "/particles.lua", "particleTable");
  // All three are taken before any is kept, so a missing one leaves the level tables as they were.
  const lua::LuaTable worldTable = m_objectsTable.getTable("world");
  const lua::LuaTable deadBlocks = getTable("deadBlocks");
  const lua::LuaTable blocks = getTable("blockTable");
  m_worldBinding->takeLevelTables(worldTable, deadBlocks, blocks);

  lang::Debug::printf("Removing physics objects...\n");
  world().clear();
  m_particles->clearAll();
  m_particles->setSoftLimit(WorldSettings::DEFAULT_SOFT_LIMIT, WorldSettings::DEFAULT_SOFT_LIMIT_RATIO);
  m_particles->setHardLimit(WorldSettings::DEFAULT_HARD_LIMIT);
  m_trajectories.clear();

  lang::Debug::printf("Loading level from file...\n");
  try {
    FilesBinding::checkScriptFileName(name);
    lua::LuaTable level(luaState());
    const io::PathName path(m_filesBinding->dataPath(name + ".lua"));
    lang::Ptr<io::InputStream> entry = DataFile::open(path.path(), m_contentKey);
    level.read(entry);
    // A level is only taken under the name it was made for.
    if (!level.isString("filename") || !(level.getString("filename") == path.filename()))
      lang::throwError(lang::Exception());
    setTable("loadedObjects", level);
  } catch (...) {
    lang::Debug::printf("Unable to load level.\n");
  }
}

// The level's settings and object placements from objects, as plain table text under the data
// path; the file is replaced only once the new text is all written.
void GameLua::saveLevel(const lang::String& name) {
  FilesBinding::checkScriptFileName(name);
  lua::LuaTable level(luaState());
  if (m_objectsTable.isString("theme")) level.setString("theme", m_objectsTable.getString("theme"));
  copyTable(m_objectsTable, level, "birdCameraData");
  copyTable(m_objectsTable, level, "castleCameraData");
  if (m_objectsTable.isNumber("physicsToWorld"))
    level.setNumber("physicsToWorld", m_objectsTable.getNumber("physicsToWorld"));
  copyTable(m_objectsTable, level, "joints");
  copyTable(m_objectsTable, level, "counts");
  if (m_objectsTable.isBoolean("doNotWaitForMovingObjects"))
    level.setBoolean("doNotWaitForMovingObjects", m_objectsTable.getBoolean("doNotWaitForMovingObjects"));
  copyTable(m_objectsTable, level, "themeSprites");

  lua::LuaTable entries(luaState());
  if (m_objectsTable.isTable("world")) {
    const lua::LuaTable world = m_objectsTable.getTable("world");
    lua::LuaState* state = luaState();
    lua::LuaStackRestore guard(state);
    lua::LuaState::pushTable(state->interpreter(), &world);
    state->pushNil();
    while (state->next(-2)) {
      if (state->type(-1) == lua::LuaState::TYPE_TABLE) {
        // Strict: a key that is not a string is refused before anything is written.
        const lang::String key(state->toString(-2));
        entries.setTable(key, levelEntryOf(state->toTable(-1)));
      }
      state->pop(1);
    }
  }
  level.setTable("world", entries);
  m_filesBinding->writeTextFile(m_filesBinding->dataPath(name + ".lua"), level);
}
