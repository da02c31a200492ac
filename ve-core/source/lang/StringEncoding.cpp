// The lang::String members that convert between the string's UTF-8 text and other encodings.
#include <lang/String.h>
#include <lang/UTFConverter.h>

namespace lang {

namespace {

// Calls onCharacter(code) for each character conv decodes from the size bytes at data; bytes it
// cannot decode are skipped one at a time.
template <class F>
void forEachCharacter(const void* data, int size, const Converter& conv, F onCharacter) {
  const char* bytes = static_cast<const char*>(data);
  for (int pos = 0; pos < size;) {
    int length = 0;
    int code = 0;
    if (conv.decode(bytes + pos, bytes + size, &length, &code)) {
      pos += length > 0 ? length : 1;  // always move on, whatever the converter reports
      onCharacter(code);
    } else {
      ++pos;
    }
  }
}

}  // namespace

String::String(const void* data, int size, const Converter& conv) : String() {
  const UTFConverter utf8(UTFConverter::UTF8);
  int total = 0;
  forEachCharacter(data, size, conv, [&](int code) {
    char scratch[32];
    int written = 0;
    if (utf8.encode(scratch, scratch + sizeof scratch, &written, code)) total += written;
  });
  resize(total);
  char* out = this->data();
  int offset = 0;
  forEachCharacter(data, size, conv, [&](int code) {
    int written = 0;
    if (utf8.encode(out + offset, out + total, &written, code)) offset += written;
  });
}

int String::getBytes(void* dst, int dstSize, Converter& conv) const {
  unsigned char* out = static_cast<unsigned char*>(dst);
  int total = 0;
  forEachCharacter(c_str(), length(), UTFConverter(UTFConverter::UTF8), [&](int code) {
    unsigned char scratch[8];
    int written = 0;
    if (!conv.encode(scratch, scratch + sizeof scratch, &written, code)) return;
    for (int i = 0; i < written; ++i, ++total) {
      if (total < dstSize) out[total] = scratch[i];
    }
  });
  return total;
}

int String::getUTF16(short* dst, int dstUnits) const {
  if (dstUnits < 1) return 0;  // no room even for the terminating zero
  UTFConverter utf16(UTFConverter::UTF16);
  int units = getBytes(dst, dstUnits * 2, utf16) / 2;
  if (units >= dstUnits) units = dstUnits - 1;
  dst[units] = 0;
  return units;
}

String String::fromUTF16(const short* s) {
  int units = 0;
  while (s[units] != 0) ++units;
  return String(s, units * 2, UTFConverter(UTFConverter::UTF16));
}

}  // namespace lang
