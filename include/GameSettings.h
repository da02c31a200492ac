#ifndef GAMESETTINGS_H
#define GAMESETTINGS_H

#include <lang/Array.h>
#include <lang/String.h>

#include <string>

// The game's build settings that must not be constants scattered in code: the content key the
// data files are enciphered with, the save key of the player's files, the analytics keys of the
// two editions, the rating prompt's store page and network test page, and the game's display name. The values
// the build ships are the built-in defaults; a settings file beside the data (FILE_NAME in the bundle folder)
// overrides them, so the game and the data packer always agree.
class GameSettings {
 public:
  static const char* const FILE_NAME;

  // The built-in defaults.
  GameSettings();
  // The defaults overridden by the settings file at path; a missing file keeps the defaults, a
  // damaged one (a key that is not 64 hex digits, a value of the wrong form) throws
  // io::IOException naming the file and the setting, never a value.
  static GameSettings load(const lang::String& path);
  // The settings file in the bundle folder.
  static GameSettings loadFromBundle(const lang::String& bundleFolder);

  // The text of a settings file that load reads back as these settings.
  lang::String toText() const;

  const lang::Array<unsigned char>& contentKey() const { return m_contentKey; }
  const lang::Array<unsigned char>& saveKey() const { return m_saveKey; }
  // 20 upper-case letters and digits.
  const std::string& analyticsKey(bool liteEdition) const {
    return liteEdition ? m_analyticsKeyLite : m_analyticsKey;
  }
  // A host name, the store's numeric identifier of the game, and an http or https address (empty:
  // none of the build's own).
  const std::string& storeHost() const { return m_storeHost; }
  int storeAppId() const { return m_storeAppId; }
  const std::string& networkTestURL() const { return m_networkTestURL; }
  // The game's name as the player sees it: one line, at most 64 bytes.
  const std::string& displayName() const { return m_displayName; }

 private:
  lang::Array<unsigned char> m_contentKey;  // 32 bytes
  lang::Array<unsigned char> m_saveKey;     // 32 bytes
  std::string m_analyticsKey;
  std::string m_analyticsKeyLite;
  std::string m_storeHost;
  int m_storeAppId;
  std::string m_networkTestURL;
  std::string m_displayName;
};

#endif
