// The game's data files (script code and tables under the application's data path, enciphered
// under the content key), the player's persistent tables (in the documents folder, enciphered
// under the save key) and the keys.

#include <GameFiles.h>

#include <Cipher.h>
#include <DataFile.h>
#include <GameHost.h>
#include <GameSettings.h>
#include <UniqueID.h>

#include <framework/OSInterface.h>
#include <host/Paths.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileOutputStream.h>
#include <io/RegularFile.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

const int KEY_SIZE = 32;

// A player's file holds the scores, stars and choices of a game's levels, a few kilobytes; one
// larger than this is not the game's and is set aside unread (read whole, deciphered under two keys
// and run as table text, it would cost several times its size and seconds per megabyte).
const size_t MAX_PLAYER_FILE_BYTES = 1 << 20;

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The stream replaces the old file only once the new one is complete (see io::AtomicFile).
void writeAppData(const lang::String& file, const void* data, int size) {
  io::AppDataOutputStream out(file);
  out.write(data, size);
  out.close();
}

void readTableText(lua::LuaTable& table, const void* text, int size) {
  io::ByteArrayInputStream stream(text, size);
  table.read(&stream);
}

// False when the bytes do not decipher under key or their text does not run as a table.
bool readEncipheredTable(lua::LuaTable& table, const lang::Array<unsigned char>& bytes,
                         const lang::Array<unsigned char>& key) {
  lang::Array<unsigned char> text;
  if (!decrypt(key, bytes, text)) return false;
  try {
    readTableText(table, text.data(), text.size());
    return true;
  } catch (const lua::LuaException&) {
    return false;
  }
}

// The file is named on the standard error, where the player sees it, then the exception says why.
void reportUnloadedFile(const lang::String& file, const lang::Exception& e) {
  fprintf(stderr, "%s: Unable to load lua file %s\n", host::Paths::applicationName().c_str(), file.c_str());
  e.showExceptionDialog();
}

}  // namespace

GameFiles::GameFiles(const Scripts& scripts, GameHost& host)
    : m_scripts(scripts),
      m_host(host),
      m_deviceKeyKept(false),
      m_scriptsCompiled(false),
      m_playerFiles("player's files", MAX_PLAYER_FILE_BYTES) {
  buildKeys();
}

void GameFiles::buildKeys() {
  const GameSettings settings = GameSettings::loadFromBundle(m_host.os()->getDefaultDataPath());
  m_contentKey = settings.contentKey();
  m_saveKey = settings.saveKey();
  m_deviceKey.resize(KEY_SIZE, 0);
  const lang::String id = getUniqueID();
  m_deviceKeyKept = uniqueIDIsKept();
  for (int i = 0; i < std::min(id.length(), m_contentKey.size()); ++i)
    m_deviceKey[i] = static_cast<unsigned char>(id[i]) ^ m_contentKey[i];
}

void GameFiles::checkScriptFileName(const lang::String& file) {
  const char* name = file.c_str();
  bool refused = isSeparator(name[0]);
  for (const char* component = name; !refused && *component;) {
    const char* end = component;
    while (*end && !isSeparator(*end)) ++end;
    refused = end - component == 2 && component[0] == '.' && component[1] == '.';
    component = *end ? end + 1 : end;
  }
  if (refused)
    lang::throwError(lua::LuaException(
        lang::Format("Refused file name \"{0}\": it must be relative and must not contain \"..\"", file)));
}

lang::String GameFiles::dataPath(const lang::String& file) const {
  return m_host.path(file);
}

// The game's own start-up tables run as its scripts do, with the table they fill as their
// environment: an unnamed one sees (and adds to) the globals the files before it set. The player's
// files and levels are outside input and keep the bounded read of lua::LuaTable::read into a table
// of their own, which holds nothing of the globals.
void GameFiles::loadLuaFile(const lang::String& file, const lang::String& global) {
  try {
    lang::Ptr<io::InputStream> entry = openDataFile(dataPath(file));
    if (global.length() == 0) {
      m_scripts.luaState()->compile(entry, entry->available(), entry->toString(), &m_scripts);
      return;
    }
    lua::LuaTable table(m_scripts.luaState());
    m_scripts.luaState()->compile(entry, entry->available(), entry->toString(), &table);
    m_scripts.setTable(global, table);
  } catch (const lang::Exception& e) {
    reportUnloadedFile(file, e);
  }
}

lang::Ptr<io::InputStream> GameFiles::openDataFile(const lang::String& path) const {
  return DataFile::open(path, m_contentKey);
}

bool GameFiles::readDataTable(const lang::String& file, lua::LuaTable& table) {
  try {
    table.read(openDataFile(dataPath(file)));
    return true;
  } catch (const lang::Exception& e) {
    reportUnloadedFile(file, e);
    return false;
  }
}

void GameFiles::compile(const lang::String& path) {
  try {
    lang::Ptr<io::InputStream> entry = openDataFile(path);
    m_scripts.luaState()->compile(entry, entry->available(), path, &m_scripts);
    m_scripts.call("updateValues");
    m_scriptsCompiled = true;
  } catch (const lang::Exception& e) {
    reportUnloadedFile(path, e);
  }
}

// Under the save key, else under the device key, else as plain text, every attempt into the same
// table: the fields a failing text assigned before its error stay. A missing file is an empty
// table. A file that is there but reads in none of these ways still holds what the player earned:
// it is reported and set aside, so that the next save cannot bury it, and the game goes on with
// what was read of it. So is one that is no regular file or larger than MAX_PLAYER_FILE_BYTES,
// unread. One whose read failed (too many open files, an I/O error) may be whole: it is left as it
// is, and not saved over until it has been read (host::KeptFile).
lua::LuaTable GameFiles::loadPersistentFile(const lang::String& file) {
  const std::string path = io::AppDataInputStream::pathOf(file).c_str();
  lua::LuaTable table(m_scripts.luaState());
  const io::ReadResult<std::string> read = m_playerFiles.read(path);
  if (!read.value) return table;
  lang::Array<unsigned char> bytes;
  bytes.resize(int(read.value->size()));
  std::copy(read.value->begin(), read.value->end(), bytes.begin());
  std::string reason;
  try {
    for (const lang::Array<unsigned char>* key : {&m_saveKey, &m_deviceKey}) {
      if (readEncipheredTable(table, bytes, *key)) return table;
    }
    readTableText(table, bytes.data(), bytes.size());
    return table;
  } catch (const lua::LuaException&) {
    reason = "it is no table under any key";
  } catch (const lang::Throwable& e) {
    reason = e.getMessage().format().c_str();
  }
  if (!m_deviceKeyKept) {
    m_playerFiles.leaveUnread(path, reason + ", and the device's identifier did not read");
    return lua::LuaTable(m_scripts.luaState());
  }
  m_playerFiles.setAside(
      path, reason, table.size() > 0 ? "going on with what it held before the damage" : "starting afresh");
  return table;
}

// Enciphered: in the documents folder under the save key (as plain text should the cipher fail);
// a file larger than MAX_PLAYER_FILE_BYTES is a script error, and the old file stays. A file whose
// last read failed is not saved over (its read said so).
// Not enciphered: plain text under the application's data path.
void GameFiles::saveLuaFile(const lang::String& file, const lang::String& tableName, bool enciphered) {
  checkScriptFileName(file);
  if (!m_scripts.isTable(tableName)) return;
  if (!enciphered) {
    writeTextFile(dataPath(file), m_scripts.getTable(tableName));
    return;
  }
  if (m_playerFiles.isUnread(io::AppDataInputStream::pathOf(file).c_str())) return;
  io::ByteArrayOutputStream text;
  m_scripts.getTable(tableName).write(&text, 0, false);
  const lang::Array<char>& plain = text.toByteArray();
  lang::Array<unsigned char> bytes;
  bytes.resize(plain.size());
  std::copy(plain.begin(), plain.end(), bytes.begin());
  lang::Array<unsigned char> cipher;
  const bool ciphered = encrypt(m_saveKey, bytes, cipher);
  const void* const data = ciphered ? static_cast<const void*>(cipher.data()) : plain.data();
  const int size = ciphered ? cipher.size() : plain.size();
  // What is saved is read back: a larger file would be set aside at the next start.
  if (size_t(size) > MAX_PLAYER_FILE_BYTES)
    lang::throwError(lua::LuaException(lang::Format("Cannot save {0}: it would be larger than {1} bytes",
                                                    file, std::to_string(MAX_PLAYER_FILE_BYTES).c_str())));
  writeAppData(file, data, size);
}

// The table as plain table text; the stream replaces the file at path only once written whole.
void GameFiles::writeTextFile(const lang::String& path, const lua::LuaTable& table) {
  io::FileOutputStream out(path);
  table.write(&out, 0, false);
  out.close();
}
