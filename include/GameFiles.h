#ifndef GAMEFILES_H
#define GAMEFILES_H

#include <Scripts.h>

#include <host/KeptFile.h>
#include <io/InputStream.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <lua/LuaTable.h>

#include <string>

class GameHost;

// The game's data files (script code and tables under the application's data path, enciphered
// under the content key), run into the scripts' tables, and the player's persistent files (in the
// documents folder, enciphered under the save key), for the game and its bindings. It builds the
// keys. File names from scripts must be relative and stay below their folder: "..", or a leading
// '/', is refused with lua::LuaException.
class GameFiles {
 public:
  // The keys are built here, before any file is read: the content and save keys are the game's
  // settings (built-in values, or the settings file in the bundle folder); the device key mixes
  // the device's identifier into the content key. host must outlive the object.
  GameFiles(const Scripts& scripts, GameHost& host);

  // The data file's table under the global's name, or into the scripts' table itself when the
  // name is empty; a file that does not load is reported, and the scripts go on.
  void loadLuaFile(const lang::String& file, const lang::String& global);
  // Runs the data file at path (a full path) as the scripts' code, then their updateValues.
  void compile(const lang::String& path);
  // Whether a compiled data file has run and its updateValues was called.
  bool scriptsCompiled() const { return m_scriptsCompiled; }
  // The data file's first entry, deciphered under the content key.
  lang::Ptr<io::InputStream> openDataFile(const lang::String& path) const;
  // The data file's table text read into table (see lua::LuaTable::read); a file that does not
  // load is reported and answers false.
  bool readDataTable(const lang::String& file, lua::LuaTable& table);

  // The player's file in the documents folder (see the source for how it is read); an empty table
  // when there is none, or when it does not read.
  lua::LuaTable loadPersistentFile(const lang::String& file);
  // The scripts' table named tableName (nothing when there is none): enciphered, as a persistent
  // file; otherwise as plain table text under the data path.
  void saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered);
  // The table as plain table text at path (a full path).
  void writeTextFile(const lang::String& path, const lua::LuaTable& table);

  // The asset path of a file name in the data folder.
  lang::String dataPath(const lang::String& file) const;
  // A file name from a script must stay inside the folder it is joined to: absolute names and
  // ".." components are refused with lua::LuaException before anything is opened.
  static void checkScriptFileName(const lang::String& file);

 private:
  Scripts m_scripts;
  GameHost& m_host;
  lang::Array<unsigned char> m_contentKey;
  lang::Array<unsigned char> m_saveKey;
  lang::Array<unsigned char> m_deviceKey;
  // False when the device key is made from an identifier for this run alone: a file that reads
  // under no key may then be one the kept identifier would read.
  bool m_deviceKeyKept;
  bool m_scriptsCompiled;
  // How the player's files read: one whose last read failed is not saved over.
  host::KeptFile m_playerFiles;

  void buildKeys();
};

#endif
