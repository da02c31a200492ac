/*
 * Loads a whole file into memory and reads it as an optional magic word and length followed by
 * tagged chunks. readHeader comes first, then nextChunk and skip walk the chunks until the data
 * runs out, all moving one shared read position. Bad lengths and sizes end in an io::IOException
 * that names the file.
 */
#include <game/ResourceContainer.h>

#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>

namespace game {

ResourceContainer::ResourceContainer(const lang::String& fileName)
    : m_fileName(fileName), m_bytes(), m_in(&m_bytes) {
  io::FileInputStream file(fileName);
  int size = file.available();
  m_bytes.reset(nullptr, size);
  file.read(m_bytes.data(), size);
}

bool ResourceContainer::readHeader(LengthCheck check) {
  if (m_in.readInt() != MAGIC) {
    // Rewinds so that the caller can read a file without the magic word from its first byte, as
    // the older layout.
    m_in.seek(0, io::InputStream::SEEKMODE_SET);
    return false;
  }
  checkLength(check);
  return true;
}

void ResourceContainer::readRequiredHeader(LengthCheck check) {
  if (!readHeader(check)) malformed();
}

void ResourceContainer::checkLength(LengthCheck check) {
  int length = m_in.readInt();
  int remaining = available();
  bool tooLong = check == LENGTH_UNSIGNED ? static_cast<unsigned>(length) > static_cast<unsigned>(remaining)
                                          : length > remaining;
  if (tooLong) malformed();
}

bool ResourceContainer::nextChunk(ChunkHeader& header) {
  if (available() <= 0) return false;
  header.tag = m_in.readInt();
  header.size = m_in.readInt();
  // A negative size would step backwards or stand still: the walk could loop.
  if (header.size < 0) malformed();
  return true;
}

void ResourceContainer::skip(int count) {
  if (count < 0) malformed();
  m_in.skip(count);
}

void ResourceContainer::skipRestOfChunk(const ChunkHeader& header) {
  // The size includes the two-byte version word already read: 10 leaves 8 to skip, and a size
  // below 2 turns negative and is rejected by skip.
  skip(header.size - static_cast<int>(sizeof(short)));
}

void ResourceContainer::malformed() const {
  lang::throwError(io::IOException(lang::Format("Malformed VE3D file: {0}", m_fileName)));
}

}  // namespace game
