/*
 * Decodes big-endian numbers, character runs and length-prefixed UTF-8 text from a wrapped stream.
 * The numeric readers go through readBigEndian, which relies on readFully to throw when bytes run
 * out, so no value is built from partial input. Bytes consumed before a failure are not put back.
 */
#include <io/DataInputStream.h>
#include <io/IOException.h>
#include <lang/Throwable.h>
#include <lang/UTFConverter.h>

#include <cstring>

namespace io {

namespace {

const int CHARS_CHUNK = 249;

}  // namespace

DataInputStream::DataInputStream(InputStream* in) : FilterInputStream(in) {}

int DataInputStream::read(void* data, int size) {
  return FilterInputStream::read(data, size);
}

int DataInputStream::skip(int count) {
  return FilterInputStream::skip(count);
}

void DataInputStream::readFully(void* data, int size) {
  // One read call has to deliver all size bytes; a shorter count is taken as the end of the data.
  if (read(data, size) != size)
    lang::throwError(IOException(lang::Format("Unexpected end of file in {0}.", toString())));
}

unsigned long long DataInputStream::readBigEndian(int size) {
  // This bounds size to 8. The bytes 12 34 (hex) give 0x12, then 0x12 << 8 | 0x34 = 0x1234,
  // whatever the host's byte order.
  unsigned char bytes[8];
  readFully(bytes, size);
  unsigned long long value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

bool DataInputStream::readBoolean() {
  return readBigEndian(1) != 0;
}

int DataInputStream::readByte() {
  return static_cast<int>(readBigEndian(1));
}

char DataInputStream::readChar() {
  return static_cast<char>(readBigEndian(1));
}

short DataInputStream::readShort() {
  return static_cast<short>(readBigEndian(2));
}

int DataInputStream::readInt() {
  return static_cast<int>(readBigEndian(4));
}

float DataInputStream::readFloat() {
  unsigned bits = static_cast<unsigned>(readBigEndian(4));
  float value;
  // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

double DataInputStream::readDouble() {
  unsigned long long bits = readBigEndian(8);
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

lang::String DataInputStream::readChars(int count) {
  lang::String result;
  char chunk[CHARS_CHUNK + 1];
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    chunk[filled++] = readChar();
    // Flushes a full chunk or the last partial one: a count of 500 appends 249, 249 and 2
    // characters.
    if (filled == CHARS_CHUNK || i == count - 1) {
      chunk[filled] = 0;
      result.append(chunk);
      filled = 0;
    }
  }
  return result;
}

int DataInputStream::readUTFLength() {
  // The prefix is a signed 16-bit number, so a text has at most 32767 bytes and a prefix from
  // 0x8000 up turns negative.
  int length = readShort();
  if (length < 0) lang::throwError(IOException(lang::Format("Invalid UTF-8 data in {0}.", toString())));
  return length;
}

lang::String DataInputStream::readUTF() {
  int length = readUTFLength();
  m_text.resize(length + 1);
  readFully(m_text.data(), length);
  return lang::String(m_text.data(), length, lang::UTFConverter(lang::UTFConverter::UTF8));
}

void DataInputStream::readUTF(char* buf, int size) {
  int length = readUTFLength();
  // Equality is refused too, since the terminating zero needs a byte: a size of 4 takes at most 3
  // bytes of text.
  if (length >= size) {
    lang::throwError(
        IOException(lang::Format("Too small buffer ({0}) for UTF-8 data in {1}.", size, toString())));
  }
  readFully(buf, length);
  buf[length] = 0;
}

}  // namespace io
