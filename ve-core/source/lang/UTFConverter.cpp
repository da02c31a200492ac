/*
 * Converts one character at a time between a code number and its ASCII, UTF-8, UTF-16 or UTF-32
 * bytes. The public decode and encode turn the end pointer into a byte count and pick a helper by
 * m_type; the helpers check that count before touching the buffer. They report through succeed and
 * fail, which set the byte count along with the result, so a caller can step through a buffer by
 * adding the count after each success.
 */
#include <lang/UTFConverter.h>

namespace lang {

namespace {

typedef unsigned char Byte;

// On failure the count tells how many bytes were examined, not consumed; it is 0 when too few
// bytes were left to start or to write.
bool fail(int* bytes, int examined) {
  *bytes = examined;
  return false;
}

bool succeed(int* bytes, int count) {
  *bytes = count;
  return true;
}

int byteShift(int index, int unitSize, bool bigEndian) {
  // In a two-byte unit, byte 0 is shifted by 8 in big-endian order and by 0 in little-endian
  // order.
  return 8 * (bigEndian ? unitSize - 1 - index : index);
}

unsigned readUnit(const Byte* p, int unitSize, bool bigEndian) {
  unsigned value = 0;
  for (int i = 0; i < unitSize; ++i)
    value |= static_cast<unsigned>(p[i]) << byteShift(i, unitSize, bigEndian);
  return value;
}

void writeUnit(Byte* p, int unitSize, bool bigEndian, unsigned value) {
  for (int i = 0; i < unitSize; ++i) p[i] = static_cast<Byte>(value >> byteShift(i, unitSize, bigEndian));
}

// In UTF-8 this count gives the sequence length: 0xE2 is 11100010, so the result is 3.
int leadingOnes(unsigned byte) {
  int n = 0;
  while (n < 8 && (byte & (0x80u >> n))) ++n;
  return n;
}

bool decodeAscii(const Byte* p, long avail, int* bytes, int* code) {
  if (avail < 1) return fail(bytes, 0);
  *code = p[0];
  return succeed(bytes, 1);
}

bool decodeUtf8(const Byte* p, long avail, int* bytes, int* code) {
  if (avail < 1) return fail(bytes, 0);
  const unsigned lead = p[0];
  if (lead < 0x80) {
    *code = static_cast<int>(lead);
    return succeed(bytes, 1);
  }
  const int length = leadingOnes(lead);
  // One leading one marks a continuation byte, which cannot start a character; more than four has
  // no supported form, and a sequence cut off by the end is refused.
  if (length == 1 || length > 4 || avail < length) return fail(bytes, 1);
  unsigned value = lead & (0x7Fu >> length);
  // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
  for (int i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
  *code = static_cast<int>(value);
  return succeed(bytes, length);
}

bool decodeUtf16(const Byte* p, long avail, bool bigEndian, int* bytes, int* code) {
  if (avail < 2) return fail(bytes, 0);
  const unsigned unit = readUnit(p, 2, bigEndian);
  // Only a high surrogate starts a pair; other units, a lone low surrogate included, are returned
  // as they are.
  if ((unit & 0xFC00) != 0xD800) {
    *code = static_cast<int>(unit);
    return succeed(bytes, 2);
  }
  if (avail < 4) return fail(bytes, 2);
  // 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)
  *code = static_cast<int>((unit << 10) + readUnit(p + 2, 2, bigEndian) - 0x35FDC00);
  return succeed(bytes, 4);
}

bool decodeUtf32(const Byte* p, long avail, bool bigEndian, int* bytes, int* code) {
  if (avail < 4) return fail(bytes, 0);
  *code = static_cast<int>(readUnit(p, 4, bigEndian));
  return succeed(bytes, 4);
}

bool encodeAscii(Byte* p, long room, unsigned code, int* bytes) {
  if (code > 127 || room < 1) return fail(bytes, 0);
  p[0] = static_cast<Byte>(code);
  return succeed(bytes, 1);
}

int utf8Length(unsigned code) {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  if (code < 0x10000) return 3;
  if (code < 0x200000) return 4;
  // Codes too large for four bytes get length 0, which encodeUtf8 turns into a failure.
  return 0;
}

bool encodeUtf8(Byte* p, long room, unsigned code, int* bytes) {
  const int length = utf8Length(code);
  if (length == 0 || room < length) return fail(bytes, 0);
  if (length == 1) {
    p[0] = static_cast<Byte>(code);
    return succeed(bytes, 1);
  }
  // Fills from the last byte back, six bits at a time, leaving the top bits for the lead byte.
  // 0x20AC writes AC, then 82, and the remaining 2 joins mark 0xE0 to make E2.
  for (int i = length - 1; i > 0; --i, code >>= 6) p[i] = static_cast<Byte>(0x80 | (code & 0x3F));
  const unsigned leadMark = (0xF00u >> length) & 0xFF;  // 110xxxxx, 1110xxxx, 11110xxx
  p[0] = static_cast<Byte>(leadMark | code);
  return succeed(bytes, length);
}

bool encodeUtf16(Byte* p, long room, bool bigEndian, unsigned code, int* bytes) {
  if (code < 0x10000) {
    if (room < 2) return fail(bytes, 0);
    writeUnit(p, 2, bigEndian, code);
    return succeed(bytes, 2);
  }
  if (room < 4) return fail(bytes, 0);
  // 0x1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D; its low ten bits, 0x200, give
  // 0xDE00.
  writeUnit(p, 2, bigEndian, (0xD800 + ((code - 0x10000) >> 10)) & 0xFFFF);
  writeUnit(p + 2, 2, bigEndian, (0xDC00 + (code & 0x3FF)) & 0xFFFF);
  return succeed(bytes, 4);
}

bool encodeUtf32(Byte* p, long room, bool bigEndian, unsigned code, int* bytes) {
  if (room < 4) return fail(bytes, 0);
  writeUnit(p, 4, bigEndian, code);
  return succeed(bytes, 4);
}

}  // namespace

UTFConverter::UTFConverter(EncodingType type) : m_type(type) {
  // Types without a byte order become little-endian here, so the switches below need only the
  // explicit variants.
  if (type == UTF16) m_type = UTF16_LE;
  if (type == UTF32) m_type = UTF32_LE;
}

bool UTFConverter::decode(const void* src, const void* srcEnd, int* bytes, int* code) const {
  const Byte* p = static_cast<const Byte*>(src);
  const long avail = static_cast<const Byte*>(srcEnd) - p;
  switch (m_type) {
    case ASCII:
      return decodeAscii(p, avail, bytes, code);
    case UTF8:
      return decodeUtf8(p, avail, bytes, code);
    case UTF16_BE:
    case UTF16_LE:
      return decodeUtf16(p, avail, m_type == UTF16_BE, bytes, code);
    case UTF32_BE:
    case UTF32_LE:
      return decodeUtf32(p, avail, m_type == UTF32_BE, bytes, code);
    default:
      return false;
  }
}

bool UTFConverter::encode(void* dst, void* dstEnd, int* bytes, int code) const {
  Byte* p = static_cast<Byte*>(dst);
  const long room = static_cast<Byte*>(dstEnd) - p;
  // A negative code becomes a very large unsigned value, which the ASCII and UTF-8 limits then
  // reject.
  const unsigned value = static_cast<unsigned>(code);
  switch (m_type) {
    case ASCII:
      return encodeAscii(p, room, value, bytes);
    case UTF8:
      return encodeUtf8(p, room, value, bytes);
    case UTF16_BE:
    case UTF16_LE:
      return encodeUtf16(p, room, m_type == UTF16_BE, value, bytes);
    case UTF32_BE:
    case UTF32_LE:
      return encodeUtf32(p, room, m_type == UTF32_BE, value, bytes);
    default:
      return false;
  }
}

}  // namespace lang
