// Levels: loadLevel clears the running level and publishes a level data file's table as
// loadedObjects, from which the scripts build the level; saveLevel writes the editor's level as
// plain table text.

#include <LevelFilesBinding.h>

#include <GameFiles.h>
#include <LevelLoading.h>
#include <LevelWorld.h>
#include <Particles.h>
#include <Trajectories.h>
#include <WorldSettings.h>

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
  explicit LoadingWhileAlive(LevelLoading& loading) : m_loading(loading) { m_loading.startLevelLoad(); }
  ~LoadingWhileAlive() { m_loading.endLevelLoad(); }
  LoadingWhileAlive(const LoadingWhileAlive&) = delete;
  LoadingWhileAlive& operator=(const LoadingWhileAlive&) = delete;

 private:
  LevelLoading& m_loading;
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

LevelFilesBinding::LevelFilesBinding(const Scripts& scripts, const lua::LuaTable& objects, GameFiles& files,
                                     LevelWorld& world, LevelLoading& loading, Particles& particles,
                                     Trajectories& trajectories)
    : m_scripts(scripts),
      m_objectsTable(objects),
      m_files(files),
      m_world(world),
      m_loading(loading),
      m_particles(particles),
      m_trajectories(trajectories) {}

ScriptFunctionList LevelFilesBinding::scriptFunctions() {
  return {{"loadLevel", this, &LevelFilesBinding::loadLevel},
          {"saveLevel", this, &LevelFilesBinding::saveLevel}};
}

void LevelFilesBinding::loadLevel(const lang::String& name) {
  checkWorldUnlocked(m_world, "Loading a level");
  const LoadingWhileAlive loading(m_loading);

  lang::Debug::printf("Loading blocks...\n");
  const lang::String scriptPath = m_scripts.getString("scriptPath");
  m_files.loadLuaFile(scriptPath + "/blocks.lua", "blockTable");
  m_files.loadLuaFile(scriptPath + "/particles.lua", "particleTable");
  // All three are taken before any is kept, so a missing one leaves the level tables as they were.
  const lua::LuaTable worldTable = m_objectsTable.getTable("world");
  const lua::LuaTable deadBlocks = m_scripts.getTable("deadBlocks");
  const lua::LuaTable blocks = m_scripts.getTable("blockTable");
  m_loading.takeLevelTables(worldTable, deadBlocks, blocks);

  lang::Debug::printf("Removing physics objects...\n");
  m_world.clear();
  m_particles.clearAll();
  m_particles.setSoftLimit(WorldSettings::DEFAULT_SOFT_LIMIT, WorldSettings::DEFAULT_SOFT_LIMIT_RATIO);
  m_particles.setHardLimit(WorldSettings::DEFAULT_HARD_LIMIT);
  m_trajectories.clear();

  lang::Debug::printf("Loading level from file...\n");
  try {
    GameFiles::checkScriptFileName(name);
    lua::LuaTable level(m_scripts.luaState());
    const io::PathName path(m_files.dataPath(name + ".lua"));
    level.read(m_files.openDataFile(path.path()));
    // A level is only taken under the name it was made for.
    if (!level.isString("filename") || !(level.getString("filename") == path.filename()))
      lang::throwError(lang::Exception());
    m_scripts.setTable("loadedObjects", level);
  } catch (...) {
    lang::Debug::printf("Unable to load level.\n");
  }
}

// The level's settings and object placements from objects, as plain table text under the data
// path; the file is replaced only once the new text is all written.
void LevelFilesBinding::saveLevel(const lang::String& name) {
  GameFiles::checkScriptFileName(name);
  lua::LuaTable level(m_scripts.luaState());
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

  lua::LuaTable entries(m_scripts.luaState());
  if (m_objectsTable.isTable("world")) {
    const lua::LuaTable world = m_objectsTable.getTable("world");
    lua::LuaState* state = m_scripts.luaState();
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
  m_files.writeTextFile(m_files.dataPath(name + ".lua"), level);
}
