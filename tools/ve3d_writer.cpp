/*
 * Turns a line-based description into the bytes of a big-endian chunked container and writes them
 * to disk. DescriptionParser collects records line by line into a Description, and pack serialises
 * each part into a body, wraps it in a versioned chunk and joins the chunks behind the file
 * header. Lengths stand before what they measure, so the code builds from the inside out: the body
 * first, then its chunk, then the container. The parser checks sizes and ranges so that errors
 * name a line; BigEndianWriter checks them again for callers that fill the structs themselves.
 */
#include "ve3d_writer.h"

#include <io/AtomicFile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace ve3dpack {

namespace {

const uint32_t MAGIC = tag("VE3D");
// Goes in front of the SPRT, FONT, COMP and TEXT bodies; the sub-chunks inside TEXT carry no
// version.
const int CHUNK_VERSION = 1;
// Strings and counts are stored as int16 values.
const size_t MAX_STRING_BYTES = 32767;
const size_t MAX_ENTRIES = 32767;

// The parameters are 64 bits wide so that int, unsigned and int64_t arguments all arrive unchanged
// and are compared before any narrowing.
void checkRange(int64_t value, int64_t low, int64_t high, const char* field) {
  if (value < low || value > high)
    throw FormatError(std::string(field) + " out of range: " + std::to_string(value));
}

}  // namespace

BigEndianWriter& BigEndianWriter::unsignedBytes(uint64_t value, int count) {
  // Highest byte first: for count 2 the shifts are 8 and 0, so 0x1234 gives 12 34. Bits above
  // count bytes are dropped, so callers check the range beforehand.
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) m_data.push_back(uint8_t(value >> shift));
  return *this;
}

BigEndianWriter& BigEndianWriter::int8(int value) {
  checkRange(value, -128, 127, "int8");
  // The cast extends the sign, so the low byte is the two's complement form: -2 is written as FE.
  return unsignedBytes(uint64_t(value), 1);
}

BigEndianWriter& BigEndianWriter::int16(int value) {
  checkRange(value, -32768, 32767, "int16");
  return unsignedBytes(uint64_t(value), 2);
}

BigEndianWriter& BigEndianWriter::uint16(unsigned value) {
  checkRange(value, 0, 65535, "uint16");
  return unsignedBytes(value, 2);
}

BigEndianWriter& BigEndianWriter::int32(int64_t value) {
  // Takes signed and unsigned 32-bit values alike, since tags and sizes pass through here too. -1
  // and 4294967295 both become FF FF FF FF.
  checkRange(value, INT32_MIN, UINT32_MAX, "int32");
  return unsignedBytes(uint64_t(value), 4);
}

BigEndianWriter& BigEndianWriter::utf(const std::string& text) {
  // Checked before the cast to int below. The limit counts bytes, not characters: a two-byte UTF-8
  // letter uses up two.
  if (text.size() > 32767) throw FormatError("string longer than 32767 bytes");
  int16(int(text.size()));
  m_data.insert(m_data.end(), text.begin(), text.end());
  return *this;
}

BigEndianWriter& BigEndianWriter::bytes(const Bytes& data) {
  m_data.insert(m_data.end(), data.begin(), data.end());
  return *this;
}

Bytes spriteSheetBody(const SpriteSheetData& sheet) {
  BigEndianWriter out;
  // The count comes before the records, and int16 refuses a list of, say, 40000. A sprite named
  // "hero" then takes 2 + 4 + 12 = 18 bytes.
  out.utf(sheet.image).int16(int(sheet.sprites.size()));
  for (const SpriteRecord& s : sheet.sprites)
    out.utf(s.name).int16(s.x).int16(s.y).int16(s.width).int16(s.height).int16(s.pivotX).int16(s.pivotY);
  return out.data();
}

Bytes fontBody(const FontData& font) {
  BigEndianWriter out;
  out.utf(font.image).int16(font.leading).int16(font.tracking).int16(int(font.glyphs.size()));
  // Each glyph takes 12 bytes. The code needs uint16 because code units run to 65535, past the top
  // of int16.
  for (const GlyphRecord& g : font.glyphs)
    out.uint16(g.code).int16(g.x).int16(g.y).int16(g.width).int16(g.height).int16(g.baseline);
  return out.data();
}

Bytes compositesBody(const std::vector<CompositeRecord>& composites) {
  BigEndianWriter out;
  out.int16(int(composites.size()));
  for (const CompositeRecord& c : composites) {
    out.utf(c.name).int16(int(c.parts.size()));
    // A part refers to its sprite by name, so reordering the sprites in a sheet does not disturb
    // it.
    for (const PartRecord& p : c.parts) out.utf(p.sprite).int16(p.x).int16(p.y);
  }
  return out.data();
}

namespace {

// Pass counted as false only where another field already gives the length: a locale's texts number
// as many as the ids, and the older layout puts its own int8 count before the locales.
Bytes stringList(const std::vector<std::string>& strings, bool counted) {
  BigEndianWriter out;
  if (counted) out.int16(int(strings.size()));
  for (const std::string& s : strings) out.utf(s);
  return out.data();
}

// The text groups are written without a count, so a list of the wrong length would go out
// unnoticed and shift the texts after it. Two locales and three ids need exactly two lists of
// three.
void checkTable(const TextTable& table) {
  if (table.texts.size() != table.locales.size()) throw FormatError("one text list per locale needed");
  for (const std::vector<std::string>& texts : table.texts) {
    if (texts.size() != table.ids.size()) throw FormatError("one text per id needed in every locale");
  }
}

}  // namespace

Bytes textBody(const TextTable& table) {
  checkTable(table);
  BigEndianWriter out;
  out.bytes(chunk(tag("LDAT"), stringList(table.locales, true)));
  out.bytes(chunk(tag("LIDS"), stringList(table.ids, true)));
  // One TXGP per locale, in the order of LDAT, with its texts in the order of LIDS; position alone
  // ties a text to its locale and id.
  for (const std::vector<std::string>& texts : table.texts)
    out.bytes(chunk(tag("TXGP"), stringList(texts, false)));
  return out.data();
}

Bytes chunk(uint32_t chunkTag, const Bytes& body) {
  BigEndianWriter out;
  // The size leaves out the 8 header bytes: a 10-byte body gives size 10 and a chunk of 18 bytes.
  out.int32(chunkTag).int32(int64_t(body.size())).bytes(body);
  return out.data();
}

Bytes versionedChunk(uint32_t chunkTag, int version, const Bytes& body) {
  BigEndianWriter versioned;
  // The version becomes part of the body before chunk measures it, so a 10-byte body gives size 12
  // and 20 bytes in all.
  versioned.int16(version).bytes(body);
  return chunk(chunkTag, versioned.data());
}

Bytes container(const std::vector<Bytes>& chunks) {
  Bytes all;
  // The chunks are joined first because their total length stands ahead of them. With no chunks
  // the result is just the 8-byte header with length 0.
  for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
  BigEndianWriter out;
  out.int32(MAGIC).int32(int64_t(all.size())).bytes(all);
  return out.data();
}

Bytes spriteSheetFile(const SpriteSheetData& sheet) {
  return container({versionedChunk(tag("SPRT"), CHUNK_VERSION, spriteSheetBody(sheet))});
}

Bytes fontFile(const FontData& font) {
  return container({versionedChunk(tag("FONT"), CHUNK_VERSION, fontBody(font))});
}

Bytes compositesFile(const std::vector<CompositeRecord>& composites) {
  return container({versionedChunk(tag("COMP"), CHUNK_VERSION, compositesBody(composites))});
}

// Writes its TEXT chunk even for an empty table, whereas pack leaves the chunk out when there are
// no locales.
Bytes textFile(const TextTable& table) {
  return container({versionedChunk(tag("TEXT"), CHUNK_VERSION, textBody(table))});
}

Bytes legacyTextFile(const TextTable& table) {
  checkTable(table);
  // The locale count is a single signed byte here, unlike the int16 count in LDAT.
  if (table.locales.size() > 127) throw FormatError("the older text layout holds at most 127 locales");
  BigEndianWriter localeBlock;
  localeBlock.int8(int(table.locales.size())).bytes(stringList(table.locales, false));
  // The groups are serialised up front because the offset table, which precedes them, depends on
  // their sizes.
  std::vector<Bytes> groups;
  for (const std::vector<std::string>& texts : table.texts) groups.push_back(stringList(texts, false));
  BigEndianWriter out;
  out.int8(0).int32(int64_t(localeBlock.data().size())).bytes(localeBlock.data());
  out.bytes(stringList(table.ids, true));
  // Entry i counts from the byte after itself to the start of group i.
  int64_t groupStart = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    // For groups of 10, 20 and 30 bytes the entries are 8 + 0 = 8, 4 + 10 = 14 and 0 + 30 = 30.
    // The table is 12 bytes long, so entry 1 ends at 8 and 8 + 14 = 22 is where group 1 starts,
    // right after the 10 bytes of group 0.
    int64_t entriesAfter = int64_t(groups.size() - i - 1) * 4;
    out.int32(entriesAfter + groupStart);
    groupStart += int64_t(groups[i].size());
  }
  for (const Bytes& group : groups) out.bytes(group);
  return out.data();
}

namespace {

// One description line split into whitespace-separated words, with the rest of the line kept for
// texts that contain spaces.
class Line {
 public:
  Line(const std::string& text, int number) : m_text(text), m_number(number) {}

  // The next word; empty at the end.
  std::string word() {
    skipSpaces();
    size_t start = m_pos;
    while (m_pos < m_text.size() && !isSpace(m_text[m_pos])) ++m_pos;
    // The position stays on the separator after the word; rest() relies on this to skip exactly
    // one character.
    return m_text.substr(start, m_pos - start);
  }

  std::string requiredWord(const char* what) {
    std::string w = word();
    if (w.empty()) fail(std::string("missing ") + what);
    return w;
  }

  // A decimal integer that must lie within [low, high], the range of its field.
  int number(const char* what, long long low = INT16_MIN, long long high = INT16_MAX) {
    std::string w = requiredWord(what);
    long long value = 0;
    try {
      size_t used = 0;
      value = std::stoll(w, &used, 10);
      // stoll stops at the first character it cannot use, so "12abc" gives 12 with used at 2 and
      // is refused here. The FormatError passes the handlers below, which catch only the two logic
      // errors stoll throws.
      if (used != w.size()) fail(std::string("bad ") + what + " \"" + w + "\"");
    } catch (const std::invalid_argument&) {
      fail(std::string("bad ") + what + " \"" + w + "\"");
    } catch (const std::out_of_range&) {
      // A number too big even for long long gets the same message as one that merely misses its
      // field.
      failRange(what, w, low, high);
    }
    if (value < low || value > high) failRange(what, w, low, high);
    return int(value);
  }

  // A UTF-16 code unit: decimal, 0x hex or U+ hex.
  unsigned codeUnit() {
    std::string w = requiredWord("glyph code");
    bool unicode = w.size() > 2 && (w[0] == 'U' || w[0] == 'u') && w[1] == '+';
    try {
      size_t used = 0;
      std::string digits = unicode ? w.substr(2) : w;
      // Base 0 lets stoul recognise the 0x prefix itself; after U+ the digits are read as hex, so
      // "U+0041" and "0x41" both give 65.
      unsigned long value = std::stoul(digits, &used, unicode ? 16 : 0);
      if (used == digits.size() && value <= 0xFFFF) return unsigned(value);
    } catch (const std::exception&) {
    }
    // Bad digits, trailing characters, exceptions from stoul and values above 0xFFFF all end here.
    // U+1F600, for one, is refused because it does not fit one code unit.
    fail("bad glyph code \"" + w + "\"");
  }

  // Everything after one separating space, with \n, \t and \\ unescaped.
  std::string rest() {
    // Further spaces belong to the text, and so do trailing ones. With nothing left the result is
    // an empty string, which counts as a valid text.
    if (m_pos < m_text.size()) ++m_pos;
    std::string out;
    for (; m_pos < m_text.size(); ++m_pos) {
      char c = m_text[m_pos];
      // A backslash that ends the line has nothing to escape and is kept as it is.
      if (c != '\\' || m_pos + 1 == m_text.size()) {
        out += c;
        continue;
      }
      char e = m_text[++m_pos];
      // Any other escaped character stands for itself, which is also how a double backslash
      // becomes a single one.
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    return out;
  }

  // Only blanks may remain. A # after a statement does not start a comment and fails here.
  void end() {
    if (!word().empty()) fail("unexpected words at the end of the line");
  }

  [[noreturn]] void fail(const std::string& message) const {
    throw FormatError("line " + std::to_string(m_number) + ": " + message);
  }

  // A text the format stores with an int16 byte count.
  const std::string& checkedText(const std::string& text, const char* what) const {
    // Returns its argument by reference, often a temporary from requiredWord, so callers must copy
    // the result within the same statement.
    if (text.size() > MAX_STRING_BYTES)
      fail(std::string(what) + " longer than " + std::to_string(MAX_STRING_BYTES) + " bytes");
    return text;
  }

  int number() const { return m_number; }

 private:
  std::string m_text;
  int m_number;
  size_t m_pos = 0;

  // A carriage return is no separator; parse removes the one at the end of a line before building
  // the Line.
  static bool isSpace(char c) { return c == ' ' || c == '\t'; }
  [[noreturn]] void failRange(const char* what, const std::string& word, long long low,
                              long long high) const {
    fail(std::string(what) + " out of range: " + word + " (" + std::to_string(low) + " to " +
         std::to_string(high) + ")");
  }
  void skipSpaces() {
    while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
  }
};

// Holds the state of one parse, and its members are never reset, so each description needs a new
// object. parseLine adds records as the lines come; texts are gathered in maps first and reach the
// description only in finishTexts, since whether they are complete is known only at the end.
class DescriptionParser {
 public:
  Description parse(std::istream& in) {
    std::string text;
    int number = 1;
    int statements = 0;
    // The number rises for blank and comment lines too, so messages match what an editor shows.
    for (; std::getline(in, text); ++number) {
      // Strips the carriage return of CRLF files; otherwise it would stick to the last word and
      // make its number invalid.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      Line line(text, number);
      std::string keyword = line.word();
      if (keyword.empty() || keyword[0] == '#') continue;
      parseLine(keyword, line);
      ++statements;
    }
    // getline stops the same way at the end of the input and on a read error; only bad() tells
    // them apart.
    if (in.bad()) throw FormatError("line " + std::to_string(number) + ": the description cannot be read");
    if (statements == 0) throw FormatError("the description holds no statement");
    finishTexts();
    return m_description;
  }

 private:
  Description m_description;
  int m_localesLine = 0;
  // Texts by id, then by locale, in the order the ids first appear, and the line of each id's first text.
  std::vector<std::string> m_ids;
  // A map sorts its keys, so m_ids alone keeps the order of the file.
  std::map<std::string, std::map<std::string, std::string>> m_texts;
  std::map<std::string, int> m_idLines;

  template <class T>
  static void checkRoom(const Line& line, const std::vector<T>& entries, const char* what) {
    // Called before the new entry is added: the 32767th still fits and the 32768th is refused.
    if (entries.size() >= MAX_ENTRIES) line.fail("more than " + std::to_string(MAX_ENTRIES) + " " + what);
  }

  // Sprites, glyphs and parts join the last sheet, font or composite, even if other statements
  // stand in between. Sheets and fonts have no limit on their number because each becomes a chunk
  // of its own and no count is stored.
  void parseLine(const std::string& keyword, Line& line) {
    if (keyword == "sheet") {
      m_description.sheets.push_back({line.checkedText(line.requiredWord("image name"), "image name"), {}});
    } else if (keyword == "sprite") {
      if (m_description.sheets.empty()) line.fail("sprite before any sheet");
      std::vector<SpriteRecord>& sprites = m_description.sheets.back().sprites;
      checkRoom(line, sprites, "sprites in one sheet");
      SpriteRecord s;
      s.name = line.checkedText(line.requiredWord("sprite name"), "sprite name");
      // Each call moves along the line, so the fields are read in separate statements, in the
      // order of the words.
      s.x = line.number("x");
      s.y = line.number("y");
      s.width = line.number("width");
      s.height = line.number("height");
      s.pivotX = line.number("pivot x");
      s.pivotY = line.number("pivot y");
      sprites.push_back(s);
    } else if (keyword == "font") {
      FontData font;
      font.image = line.checkedText(line.requiredWord("image name"), "image name");
      font.leading = line.number("leading");
      font.tracking = line.number("tracking");
      m_description.fonts.push_back(font);
    } else if (keyword == "glyph") {
      if (m_description.fonts.empty()) line.fail("glyph before any font");
      std::vector<GlyphRecord>& glyphs = m_description.fonts.back().glyphs;
      checkRoom(line, glyphs, "glyphs in one font");
      GlyphRecord g;
      g.code = line.codeUnit();
      g.x = line.number("x");
      g.y = line.number("y");
      g.width = line.number("width");
      g.height = line.number("height");
      g.baseline = line.number("baseline");
      glyphs.push_back(g);
    } else if (keyword == "composite") {
      checkRoom(line, m_description.composites, "composites");
      m_description.composites.push_back(
          {line.checkedText(line.requiredWord("composite name"), "composite name"), {}});
    } else if (keyword == "part") {
      if (m_description.composites.empty()) line.fail("part before any composite");
      std::vector<PartRecord>& parts = m_description.composites.back().parts;
      checkRoom(line, parts, "parts in one composite");
      PartRecord p;
      p.sprite = line.checkedText(line.requiredWord("sprite name"), "sprite name");
      p.x = line.number("x");
      p.y = line.number("y");
      parts.push_back(p);
    } else if (keyword == "locales") {
      std::vector<std::string>& locales = m_description.texts.locales;
      if (!locales.empty()) line.fail("locales given twice");
      for (std::string code = line.word(); !code.empty(); code = line.word()) {
        checkRoom(line, locales, "locales");
        locales.push_back(line.checkedText(code, "locale code"));
      }
      if (locales.empty()) line.fail("missing locale codes");
      m_localesLine = line.number();
      // The loop above has already used up every word, so end() has nothing to check.
      return;
    } else if (keyword == "text") {
      parseText(line);
      return;
    } else {
      line.fail("unknown keyword \"" + keyword + "\"");
    }
    line.end();
  }

  void parseText(Line& line) {
    std::string id = line.checkedText(line.requiredWord("text id"), "text id");
    std::string locale = line.requiredWord("locale");
    const std::vector<std::string>& locales = m_description.texts.locales;
    bool listed = false;
    for (const std::string& code : locales) listed = listed || code == locale;
    // The list is empty until the locales line has been read, so that line must come before every
    // text.
    if (!listed) line.fail("locale \"" + locale + "\" not in the locales line");
    // Must be asked before m_texts[id] below, which creates the entry and would make every id look
    // known.
    if (!m_texts.count(id)) {
      checkRoom(line, m_ids, "text ids");
      m_ids.push_back(id);
      m_idLines[id] = line.number();
    }
    auto& byLocale = m_texts[id];
    if (byLocale.count(locale)) line.fail("second \"" + locale + "\" text for \"" + id + "\"");
    // The length is checked after unescaping, so an escape such as \n counts as one byte.
    byLocale[locale] = line.checkedText(line.rest(), "text");
  }

  void finishTexts() {
    TextTable& table = m_description.texts;
    // The reader takes a TXGP without ids for a missing LIDS.
    if (!table.locales.empty() && m_ids.empty())
      throw FormatError("line " + std::to_string(m_localesLine) + ": locales given but no text");
    table.ids = m_ids;
    // Turns the texts from id-then-locale into locale-then-id: with locales en, de and ids a, b,
    // texts[1][0] is the German text of a.
    for (const std::string& locale : table.locales) {
      std::vector<std::string> texts;
      for (const std::string& id : m_ids) {
        auto& byLocale = m_texts[id];
        // Looked up with count because byLocale[locale] would quietly add an empty text. An empty
        // text that was given counts as present.
        if (!byLocale.count(locale))
          throw FormatError("line " + std::to_string(m_idLines[id]) + ": text \"" + id + "\" has no \"" +
                            locale + "\" text");
        texts.push_back(byLocale[locale]);
      }
      table.texts.push_back(texts);
    }
  }
};

}  // namespace

Description parseDescription(std::istream& in) {
  return DescriptionParser().parse(in);
}

Description readDescriptionFile(const std::string& path) {
  // Reads errno when called, so it must run before any other call that may change it.
  auto systemError = [](const char* action) {
    return std::runtime_error(std::string("cannot ") + action + ": " + std::strerror(errno));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw systemError("open");
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before close, which may overwrite errno. On Linux a folder opens read-only without
      // error and fails only here.
      std::runtime_error error = systemError("read");
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    // A read may return less than the buffer holds; only 0 marks the end of the file.
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  std::istringstream in(text);
  return parseDescription(in);
}

Bytes pack(const Description& description) {
  std::vector<Bytes> chunks;
  for (const SpriteSheetData& sheet : description.sheets)
    chunks.push_back(versionedChunk(tag("SPRT"), CHUNK_VERSION, spriteSheetBody(sheet)));
  for (const FontData& font : description.fonts)
    chunks.push_back(versionedChunk(tag("FONT"), CHUNK_VERSION, fontBody(font)));
  // All composites share one chunk, while each sheet and font above gets its own; an empty list
  // adds no chunk.
  if (!description.composites.empty())
    chunks.push_back(versionedChunk(tag("COMP"), CHUNK_VERSION, compositesBody(description.composites)));
  if (!description.texts.locales.empty())
    chunks.push_back(versionedChunk(tag("TEXT"), CHUNK_VERSION, textBody(description.texts)));
  return container(chunks);
}

void writeFile(const std::string& path, const Bytes& data) {
  // The reason comes from errno, so nothing may be called between the failure and the message that
  // could change it.
  if (!io::writeWholeFile(path, data.data(), data.size()))
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace ve3dpack
