#ifndef LANG_UTFCONVERTER_H
#define LANG_UTFCONVERTER_H

#include <lang/Converter.h>

namespace lang {

// Converter for ASCII, UTF-8, UTF-16 and UTF-32. Code points are taken as unsigned 32-bit values.
// Decoding is lenient: UTF-8 continuation bytes are not checked, overlong forms and surrogate
// values pass, and a UTF-16 high surrogate takes the next unit as its partner unchecked.
class UTFConverter : public Converter {
 public:
  enum EncodingType {
    ASCII = 1,
    UTF8 = 2,
    UTF16 = 3,  // stored as UTF16_LE, the platform's order
    UTF16_BE = 4,
    UTF16_LE = 5,
    UTF32 = 6,  // stored as UTF32_LE
    UTF32_BE = 7,
    UTF32_LE = 8,
  };

  // A type outside ASCII to UTF32_LE makes every conversion fail without writing anything.
  explicit UTFConverter(EncodingType type);

  bool decode(const void* src, const void* srcEnd, int* bytes, int* code) const override;
  bool encode(void* dst, void* dstEnd, int* bytes, int code) const override;

 private:
  int m_type;
};

}  // namespace lang

#endif
