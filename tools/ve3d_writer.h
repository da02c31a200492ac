// Writing side of the engine's "VE3D" resource container: big-endian chunked files holding sprite
// sheets (SPRT), bitmap fonts (FONT), composite sprites (COMP) and localized texts (TEXT with the
// sub-chunks LDAT, LIDS and TXGP), plus the older layouts without the container header. Used by
// the ve3dpack tool, the engine's tests and the sample game's data build; the engine itself only
// reads these files.
#ifndef TOOLS_VE3D_WRITER_H
#define TOOLS_VE3D_WRITER_H

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ve3dpack {

typedef std::vector<uint8_t> Bytes;

// Four ASCII characters as a big-endian int32 tag.
constexpr uint32_t tag(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// A value the format cannot hold (a number outside its field, a string over 32767 bytes).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends big-endian fields. Range checks throw FormatError.
class BigEndianWriter {
 public:
  BigEndianWriter& int8(int value);
  BigEndianWriter& int16(int value);
  BigEndianWriter& uint16(unsigned value);
  BigEndianWriter& int32(int64_t value);
  // An int16 byte count, then the UTF-8 bytes.
  BigEndianWriter& utf(const std::string& text);
  BigEndianWriter& bytes(const Bytes& data);

  const Bytes& data() const { return m_data; }

 private:
  Bytes m_data;

  BigEndianWriter& unsignedBytes(uint64_t value, int count);
};

struct SpriteRecord {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0, pivotX = 0, pivotY = 0;
};

struct SpriteSheetData {
  // Relative to the folder of the container file.
  std::string image;
  std::vector<SpriteRecord> sprites;
};

struct GlyphRecord {
  unsigned code = 0;  // UTF-16 code unit
  int x = 0, y = 0, width = 0, height = 0;
  int baseline = 0;  // from the glyph's top down to the baseline
};

struct FontData {
  std::string image;
  int leading = 0;
  int tracking = 0;
  std::vector<GlyphRecord> glyphs;
};

struct PartRecord {
  std::string sprite;
  int x = 0, y = 0;  // where the part's pivot lies, from the composite's origin
};

struct CompositeRecord {
  std::string name;
  std::vector<PartRecord> parts;
};

struct TextTable {
  std::vector<std::string> locales;
  std::vector<std::string> ids;
  // texts[locale index][id index]
  std::vector<std::vector<std::string>> texts;
};

// Chunk bodies without the version word, exactly the fields the readers take. The sprite and font
// bodies are also the whole content of a file in the older layout.
Bytes spriteSheetBody(const SpriteSheetData& sheet);
Bytes fontBody(const FontData& font);
Bytes compositesBody(const std::vector<CompositeRecord>& composites);
// The LDAT, LIDS and TXGP sub-chunks of a TEXT chunk.
Bytes textBody(const TextTable& table);

// An 8-byte chunk header (tag, size of body) and the body.
Bytes chunk(uint32_t chunkTag, const Bytes& body);
// The same with an int16 version word in front of the body (counted in the size).
Bytes versionedChunk(uint32_t chunkTag, int version, const Bytes& body);
// The magic "VE3D", the length of everything after it, and the chunks in order.
Bytes container(const std::vector<Bytes>& chunks);

// Whole files, each a container with one version-1 chunk.
Bytes spriteSheetFile(const SpriteSheetData& sheet);
Bytes fontFile(const FontData& font);
Bytes compositesFile(const std::vector<CompositeRecord>& composites);
Bytes textFile(const TextTable& table);
// A text file in the older layout without the container header.
Bytes legacyTextFile(const TextTable& table);

// What one description file asks for; every part present becomes one chunk of the output.
struct Description {
  std::vector<SpriteSheetData> sheets;
  std::vector<FontData> fonts;
  std::vector<CompositeRecord> composites;
  TextTable texts;
};

// Reads the line-based description (see tools/README.md). Errors throw FormatError naming the line:
// a number outside its field's range, a string or a count the format cannot hold, an unreadable
// stream; a description without any statement is an error too.
Description parseDescription(std::istream& in);
// Reads the description file at path whole, then parses it. A file that cannot be opened or read (a
// missing file, a folder, no permission) throws std::runtime_error "cannot open: <reason>" or
// "cannot read: <reason>", the reason being the system's (strerror).
Description readDescriptionFile(const std::string& path);
// The container for a description: SPRT, FONT, COMP and TEXT chunks in that order.
Bytes pack(const Description& description);

// Writes data as the whole file at path (see io::AtomicFile: the old file stays as it was unless
// every byte reached the disk); throws std::runtime_error "cannot write <path>: <reason>".
void writeFile(const std::string& path, const Bytes& data);

}  // namespace ve3dpack

#endif
