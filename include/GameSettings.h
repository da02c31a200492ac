#ifndef GAMESETTINGS_H
#define GAMESETTINGS_H

#include <lang/Array.h>
#include <lang/String.h>

// The game's build settings that must not be constants scattered in code: the content key the
// data files are enciphered with and the save key of the player's files. The values the build
// ships are the built-in defaults; a settings file beside the data (FILE_NAME in the bundle
// folder) overrides them, so the game and the data packer always agree.
class GameSettings {
 public:
  static const char* const FILE_NAME;

  // The built-in defaults.
  GameSettings();
  // The defaults overridden by the settings file at path; a missing file keeps the defaults, a
  // damaged one (a key that is not 64 hex digits) throws io::IOException naming the file.
  static GameSettings load(const lang::String& path);

  // The text of a settings file that load reads back as these settings.
  lang::String toText() const;

  const lang::Array<unsigned char>& contentKey() const { return m_contentKey; }
  const lang::Array<unsigned char>& saveKey() const { return m_saveKey; }

 private:
  lang::Array<unsigned char> m_contentKey;  // 32 bytes
  lang::Array<unsigned char> m_saveKey;     // 32 bytes
};

#endif
