#ifndef GAME_RESOURCECONTAINER_H
#define GAME_RESOURCECONTAINER_H

#include <io/ByteArrayInputStream.h>
#include <io/DataInputStream.h>
#include <lang/String.h>

namespace game {

// Four ASCII characters as one big-endian int32, the first in the most significant byte.
constexpr int resourceTag(char a, char b, char c, char d) {
  return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(a)) << 24) |
                          (static_cast<unsigned>(static_cast<unsigned char>(b)) << 16) |
                          (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8) |
                          static_cast<unsigned>(static_cast<unsigned char>(d)));
}

// The chunked big-endian "VE3D" resource file as its readers see it: the whole file copied into
// memory, the header checked, then chunk after chunk to the end of the data. Each reader walks the
// chunks itself with nextChunk() and reads the bodies of its own tag from in().
class ResourceContainer {
 public:
  enum : int {
    MAGIC = resourceTag('V', 'E', '3', 'D'),
    TAG_SPRT = resourceTag('S', 'P', 'R', 'T'),
    TAG_FONT = resourceTag('F', 'O', 'N', 'T'),
    TAG_COMP = resourceTag('C', 'O', 'M', 'P'),
    TAG_TEXT = resourceTag('T', 'E', 'X', 'T'),
    TAG_LDAT = resourceTag('L', 'D', 'A', 'T'),
    TAG_LIDS = resourceTag('L', 'I', 'D', 'S'),
    TAG_TXGP = resourceTag('T', 'X', 'G', 'P'),
    // The only version word the readers take.
    CHUNK_VERSION = 1,
  };

  // How the header's length is compared with the bytes after it: as unsigned numbers (sheets,
  // fonts, composites: a length with the top bit set is too large) or as signed ones (texts).
  enum LengthCheck { LENGTH_UNSIGNED, LENGTH_SIGNED };

  struct ChunkHeader {
    int tag;
    int size;
  };

  // Opens fileName (a bundle member or a file) and copies all of it into memory; the file is closed
  // again before this returns. Failures are the file stream's io::IOException.
  explicit ResourceContainer(const lang::String& fileName);

  ResourceContainer(const ResourceContainer&) = delete;
  ResourceContainer& operator=(const ResourceContainer&) = delete;

  // Reads the magic. Without it, rewinds to offset 0 and answers false: the older layout follows.
  // With it, checks the length and answers true; a length beyond the rest of the data throws
  // io::IOException "Malformed VE3D file: {0}".
  bool readHeader(LengthCheck check);
  // As readHeader, but a file without the magic is malformed too.
  void readRequiredHeader(LengthCheck check);

  // Walks the chunks after the header to the end of the data: calls readBody() with in() at the
  // fields of every chunk of ownTag whose version word is 1 (each body must end exactly where its
  // fields do) and steps over every other chunk by its size.
  template <class ReadBody>
  void readChunks(int ownTag, ReadBody readBody) {
    ChunkHeader chunk;
    while (nextChunk(chunk)) {
      if (chunk.tag != ownTag)
        skip(chunk.size);
      else if (m_in.readShort() == CHUNK_VERSION)
        readBody();
      else
        skipRestOfChunk(chunk);
    }
  }

  // Sheets and fonts: the chunks of ownTag, or for a file without the magic the one body of the
  // older layout from offset 0.
  template <class ReadBody>
  void readBodiesOrOlderLayout(int ownTag, ReadBody readBody) {
    if (readHeader(LENGTH_UNSIGNED))
      readChunks(ownTag, readBody);
    else
      readBody();
  }

  // Reads the next chunk header into header; false once no bytes remain. A negative size is a
  // malformed file.
  bool nextChunk(ChunkHeader& header);
  // Steps over count bytes (to the end of the data at most); a negative count is a malformed file.
  void skip(int count);

  // Throws io::IOException "Malformed VE3D file: {0}" naming the file.
  [[noreturn]] void malformed() const;

  io::DataInputStream& in() { return m_in; }
  const lang::String& fileName() const { return m_fileName; }
  int available() const { return m_bytes.available(); }

 private:
  lang::String m_fileName;
  io::ByteArrayInputStream m_bytes;
  io::DataInputStream m_in;

  void checkLength(LengthCheck check);
  // Steps over the rest of a taken chunk whose version word has been read.
  void skipRestOfChunk(const ChunkHeader& header);
};

}  // namespace game

#endif
