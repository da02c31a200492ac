/*
 * Reads the texts of several locales from one data file, laid out either as chunks or in an older
 * flat form. loadLocaleCodes must run first: later calls check codes against its list, and a
 * code's position there selects its text group in the file. Each load opens the file anew and
 * keeps just the strings. Groups stay in m_groups until released, and getTextGroup throws for one
 * that is not there.
 */
#include <game/TextGroupSet.h>

#include <game/ResourceContainer.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace game {

namespace {

const char ALL_LOCALES[] = "ALL";

[[noreturn]] void throwLocaleError(const char* pattern, const lang::String& locale) {
  lang::throwError(lang::Exception(lang::Format(pattern, locale)));
}

}  // namespace

TextGroupSet::TextGroupSet(const lang::String& fileName) : m_fileName(fileName) {}

TextGroupSet::~TextGroupSet() = default;

void TextGroupSet::loadLocaleCodes() {
  ResourceContainer file(m_fileName);
  if (file.readHeader(ResourceContainer::LENGTH_SIGNED))
    readContainerLocales(file);
  else
    readLegacyLocales(file);
}

void TextGroupSet::readContainerLocales(ResourceContainer& file) {
  // Without a usable TEXT chunk the code list stays as it was; on a first load that is empty, so
  // each code then counts as not present.
  if (!enterTextChunk(file)) return;
  ResourceContainer::ChunkHeader chunk;
  while (file.nextChunk(chunk)) {
    if (chunk.tag == ResourceContainer::TAG_LDAT)
      m_locales = readStrings(file, file.in().readShort());
    else
      file.skip(chunk.size);
  }
}

void TextGroupSet::readLegacyLocales(ResourceContainer& file) {
  io::DataInputStream& in = file.in();
  in.readByte();
  in.readInt();  // the locale block's length; the codes are read right away
  // The count is taken as a signed byte: 200 would become -56, and readStrings then reads nothing.
  m_locales = readStrings(file, static_cast<signed char>(in.readChar()));
}

// On success the read position is at the first sub-chunk, so the caller goes on with nextChunk.
// The TEXT chunk's size is not kept, and that walk runs to the end of the data.
bool TextGroupSet::enterTextChunk(ResourceContainer& file) {
  ResourceContainer::ChunkHeader chunk;
  while (file.nextChunk(chunk)) {
    if (chunk.tag != ResourceContainer::TAG_TEXT)
      file.skip(chunk.size);
    else if (file.in().readShort() == ResourceContainer::CHUNK_VERSION)
      return true;
    // A TEXT chunk of another version goes on right after its version word: its sub-chunks pass
    // as top-level chunks of foreign tags.
  }
  return false;
}

TextGroup* TextGroupSet::loadTextGroup(const lang::String& locale) {
  if (locale != ALL_LOCALES) return loadOneTextGroup(locale);
  // Each listed code is loaded as itself, so a code spelled "ALL" cannot recurse.
  for (int i = 0; i < m_locales.size(); ++i) loadOneTextGroup(m_locales[i]);
  // For "ALL" the result is the group of the first listed code, or null if no codes are listed.
  return m_locales.isEmpty() ? nullptr : m_groups.get(m_locales[0]).get();
}

TextGroup* TextGroupSet::loadOneTextGroup(const lang::String& locale) {
  int localeIndex = indexOfLocale(locale);
  // Checked before the file is opened, since the index is what finds the group in either layout.
  if (localeIndex < 0)
    throwLocaleError("Trying to load TextGroup for language not present in data file. Language: \"{0}\"",
                     locale);
  ResourceContainer file(m_fileName);
  lang::Ptr<TextGroup> group = file.readHeader(ResourceContainer::LENGTH_SIGNED)
                                   ? readContainerGroup(file, localeIndex)
                                   : readLegacyGroup(file, localeIndex);
  // A container may end without a group at this index; a group loaded earlier then stays, and the
  // caller gets null.
  if (group) m_groups[locale] = group;
  return group;
}

lang::Ptr<TextGroup> TextGroupSet::readContainerGroup(ResourceContainer& file, int localeIndex) const {
  if (!enterTextChunk(file)) return nullptr;
  lang::Array<lang::String> ids;
  int groupIndex = 0;
  ResourceContainer::ChunkHeader chunk;
  while (file.nextChunk(chunk)) {
    if (chunk.tag == ResourceContainer::TAG_LIDS) {
      ids = readStrings(file, file.in().readShort());
    } else if (chunk.tag != ResourceContainer::TAG_TXGP) {
      file.skip(chunk.size);
    } else if (ids.isEmpty()) {
      // The texts carry no ids of their own, so the id list must have been read before any group.
      lang::throwError(
          io::IOException(lang::Format("Missing LIDS chunk before TXGP chunk in file {0}", m_fileName)));
    } else if (groupIndex++ != localeIndex) {
      file.skip(chunk.size);
    } else {
      return readGroup(file, ids);
    }
  }
  return nullptr;
}

lang::Ptr<TextGroup> TextGroupSet::readLegacyGroup(ResourceContainer& file, int localeIndex) const {
  io::DataInputStream& in = file.in();
  in.readByte();
  // Here the locale block is jumped over by its length, where readLegacyLocales reads into it.
  file.skip(in.readInt());
  lang::Array<lang::String> ids = readStrings(file, in.readShort());
  // Each group offset counts from the byte after its own entry.
  file.skip(4 * localeIndex);
  // For index 2, the 8 bytes of entries 0 and 1 have been passed, and entry 2 gives the distance
  // to its group.
  file.skip(in.readInt());
  return readGroup(file, ids);
}

lang::Array<lang::String> TextGroupSet::readStrings(ResourceContainer& file, int count) {
  lang::Array<lang::String> strings;
  for (int i = 0; i < count; ++i) strings.add(file.in().readUTF());
  return strings;
}

lang::Ptr<TextGroup> TextGroupSet::readGroup(ResourceContainer& file, const lang::Array<lang::String>& ids) {
  lang::Ptr<TextGroup> group = new TextGroup;
  // Texts are matched to ids by position alone, one text for each id in the same order. A repeated
  // id keeps its last text.
  for (const lang::String& id : ids) group->set(id, file.in().readUTF());
  return group;
}

void TextGroupSet::releaseTextGroup(const lang::String& locale) {
  if (locale == ALL_LOCALES) {
    m_groups.clear();
    return;
  }
  if (indexOfLocale(locale) < 0)
    throwLocaleError("Trying to release TextGroup for language not present in data file. Language: \"{0}\"",
                     locale);
  m_groups.remove(locale);
}

TextGroup* TextGroupSet::getTextGroup(const lang::String& locale) const {
  if (TextGroup* group = m_groups.get(locale)) return group;
  // Tells a code that is listed but not loaded from one the file does not have. Both calls throw,
  // so no return is needed after them.
  if (indexOfLocale(locale) >= 0)
    throwLocaleError("Trying to get TextGroup for language which is not loaded. Language: \"{0}\"", locale);
  throwLocaleError("Trying to get TextGroup for language not present in data file. Language: \"{0}\"",
                   locale);
}

int TextGroupSet::indexOfLocale(const lang::String& locale) const {
  for (int i = 0; i < m_locales.size(); ++i) {
    if (m_locales[i] == locale) return i;
  }
  return -1;
}

}  // namespace game
