// The scripts' functions of the data files and the player's persistent files.

#include <FilesBinding.h>

#include <GameFiles.h>

#include <io/FileInputStream.h>
#include <lua/LuaState.h>

FilesBinding::FilesBinding(const Scripts& scripts, GameFiles& files) : m_scripts(scripts), m_files(files) {}

ScriptFunctionList FilesBinding::scriptFunctions() {
  return {{"saveLuaFile", this, &FilesBinding::saveLuaFile},
          {"createDirectory", this, &FilesBinding::createDirectory},
          {"checkDirectory", this, &FilesBinding::checkDirectory},
          {"loadLuaFileToObject", this, &FilesBinding::loadLuaFileToObject},
          {"checkForLuaFile", this, &FilesBinding::checkForLuaFile}};
}

void FilesBinding::saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered) {
  m_files.saveLuaFile(file, tableName, enciphered);
}

// loadLuaFileToObject(file, target, key): target[key] = the file's table, made the way native
// objects make theirs and holding gamelua = the scripts' global table.
int FilesBinding::loadLuaFileToObject(lua::LuaState* state) {
  const lang::String file(state->toString(1));
  lua::LuaTable target = state->toTable(2);
  const lang::String key(state->toString(3));
  GameFiles::checkScriptFileName(file);
  lua::LuaTable object(state);
  object.setTable("_G", state->globals());
  object.setTable("this", object);
  object.setTable("gamelua", m_scripts);
  if (m_files.readDataTable(file, object)) target.setTable(key, object);
  return 0;
}

// Whether the file (or bundle member) opens; nothing is read.
bool FilesBinding::checkForLuaFile(const lang::String& file) {
  GameFiles::checkScriptFileName(file);
  try {
    io::FileInputStream in(m_files.dataPath(file));
    return true;
  } catch (const lang::Exception&) {
    return false;
  }
}

void FilesBinding::createDirectory(const lang::String&) {}

bool FilesBinding::checkDirectory(const lang::String&) {
  return false;
}
