#ifndef FILESBINDING_H
#define FILESBINDING_H

#include <lang/Array.h>
#include <lang/String.h>
#include <lua/LuaTable.h>

class GameHost;

namespace lua {
class LuaObject;
class LuaState;
}  // namespace lua

// The game's data files (enciphered under the content key) and the player's persistent files (in
// the documents folder, enciphered under the save key), for the game and its scripts. File names
// from scripts must be relative and stay below their folder: "..", or a leading '/', is refused
// with lua::LuaException.
class FilesBinding {
 public:
  // scripts is the scripts' table: the data files run with it as their environment and the tables
  // are read from and published into it. It, host and the three 32-byte keys must outlive the
  // object.
  FilesBinding(lua::LuaObject& scripts, GameHost& host, const lang::Array<unsigned char>& contentKey,
               const lang::Array<unsigned char>& saveKey, const lang::Array<unsigned char>& deviceKey);

  void loadLuaFile(const lang::String& file, const lang::String& global);
  void compile(const lang::String& path);
  // Whether a compiled data file has run and its updateValues was called.
  bool scriptsCompiled() const { return m_scriptsCompiled; }
  lua::LuaTable loadPersistentFile(const lang::String& file);
  // The table as plain table text at path (a full path).
  void writeTextFile(const lang::String& path, const lua::LuaTable& table);
  // The asset path of a file name in the data folder.
  lang::String dataPath(const lang::String& file) const;
  // A file name from a script must stay inside the folder it is joined to: absolute names and
  // ".." components are refused with lua::LuaException before anything is opened.
  static void checkScriptFileName(const lang::String& file);

  // Script functions.
  void saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered);
  int loadLuaFileToObject(lua::LuaState* state);
  bool checkForLuaFile(const lang::String& file);
  void createDirectory(const lang::String& path);
  bool checkDirectory(const lang::String& path);

 private:
  lua::LuaObject& m_scripts;
  GameHost& m_host;
  const lang::Array<unsigned char>& m_contentKey;
  const lang::Array<unsigned char>& m_saveKey;
  const lang::Array<unsigned char>& m_deviceKey;
  bool m_scriptsCompiled;

  lua::LuaTable newDataTable();
};

#endif
