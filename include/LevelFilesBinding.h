#ifndef LEVELFILESBINDING_H
#define LEVELFILESBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/String.h>
#include <lua/LuaTable.h>

class GameFiles;
class LevelLoading;
class LevelWorld;
class Particles;
class Trajectories;

// Levels as the scripts load and save them: loadLevel clears the running level and publishes a
// level data file's table as loadedObjects, from which the scripts build the level; saveLevel
// writes the editor's level as plain table text.
class LevelFilesBinding {
 public:
  // objects is the scripts' table objects; the others must outlive the object. loading is the
  // world step's part in a load.
  LevelFilesBinding(const Scripts& scripts, const lua::LuaTable& objects, GameFiles& files, LevelWorld& world,
                    LevelLoading& loading, Particles& particles, Trajectories& trajectories);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  Scripts m_scripts;
  lua::LuaTable m_objectsTable;
  GameFiles& m_files;
  LevelWorld& m_world;
  LevelLoading& m_loading;
  Particles& m_particles;
  Trajectories& m_trajectories;

  void loadLevel(const lang::String& name);
  void saveLevel(const lang::String& name);
};

#endif
