#ifndef FILESBINDING_H
#define FILESBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/String.h>

class GameFiles;

namespace lua {
class LuaState;
}

// The scripts' functions of the data files and the player's persistent files (see GameFiles).
class FilesBinding {
 public:
  // files must outlive the object.
  FilesBinding(const Scripts& scripts, GameFiles& files);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  Scripts m_scripts;
  GameFiles& m_files;

  void saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered);
  void createDirectory(const lang::String& path);
  bool checkDirectory(const lang::String& path);
  int loadLuaFileToObject(lua::LuaState* state);
  bool checkForLuaFile(const lang::String& file);
};

#endif
