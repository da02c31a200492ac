#ifndef GAME_TEXTGROUPSET_H
#define GAME_TEXTGROUPSET_H

#include <game/TextGroup.h>
#include <lang/Array.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace game {

class ResourceContainer;

// One localized text file: its locale codes and the text groups of the locales loaded so far. Every
// load reads the file again.
class TextGroupSet : public lang::Object {
 public:
  typedef lang::Hashtable<lang::String, lang::Ptr<TextGroup>, lang::Hash<lang::String> > GroupMap;

  // An empty set for the file; reads nothing.
  explicit TextGroupSet(const lang::String& fileName);
  ~TextGroupSet() override;

  // Replaces the locale list with the file's (kept when the file lists none).
  void loadLocaleCodes();
  // Reads the group of locale and stores it under that code, or answers null when the file has no
  // group for it. "ALL" loads every listed locale and answers the first one's group. A locale not
  // listed throws lang::Exception; a TXGP before LIDS io::IOException.
  TextGroup* loadTextGroup(const lang::String& locale);
  // Drops the group of locale ("ALL": every group); a locale not listed throws lang::Exception.
  void releaseTextGroup(const lang::String& locale);
  // The loaded group of locale; throws lang::Exception when there is none.
  TextGroup* getTextGroup(const lang::String& locale) const;
  const lang::Array<lang::String>& getLocales() const { return m_locales; }
  const lang::String& getFileName() const { return m_fileName; }

 private:
  lang::Array<lang::String> m_locales;
  GroupMap m_groups;
  lang::String m_fileName;

  // Position of locale in m_locales, or -1.
  int indexOfLocale(const lang::String& locale) const;
  TextGroup* loadOneTextGroup(const lang::String& locale);
  // Walks to the sub-chunks of the first TEXT chunk of version 1; false when there is none.
  static bool enterTextChunk(ResourceContainer& file);
  void readContainerLocales(ResourceContainer& file);
  void readLegacyLocales(ResourceContainer& file);
  lang::Ptr<TextGroup> readContainerGroup(ResourceContainer& file, int localeIndex) const;
  lang::Ptr<TextGroup> readLegacyGroup(ResourceContainer& file, int localeIndex) const;
  static lang::Array<lang::String> readStrings(ResourceContainer& file, int count);
  static lang::Ptr<TextGroup> readGroup(ResourceContainer& file, const lang::Array<lang::String>& ids);
};

}  // namespace game

#endif
