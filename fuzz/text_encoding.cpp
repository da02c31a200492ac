// Text encodings: any bytes in any encoding must decode to UTF-8 that decodes to itself again, and
// re-encoding must report the same size whether or not the output fits.
#include <lang/String.h>
#include <lang/UTFConverter.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

lang::UTFConverter converter(int type) {
  return lang::UTFConverter(static_cast<lang::UTFConverter::EncodingType>(type));
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const lang::String text(data + 1, static_cast<int>(size - 1), converter(data[0] % 10));
  check(text == lang::String(text.c_str(), text.length(), converter(lang::UTFConverter::UTF8)));

  for (int type = lang::UTFConverter::ASCII; type <= lang::UTFConverter::UTF32_LE; ++type) {
    lang::UTFConverter conv = converter(type);
    const int needed = text.getBytes(nullptr, 0, conv);
    std::vector<unsigned char> out(needed + 1, 0xEE);
    check(text.getBytes(out.data(), needed / 2, conv) == needed);
    check(text.getBytes(out.data(), needed, conv) == needed);
    check(out[needed] == 0xEE);
  }

  std::vector<short> units(text.length() + 2, -1);
  const int count = text.getUTF16(units.data(), text.length() + 1);
  check(count <= text.length() && units[count] == 0 && units[text.length() + 1] == -1);
  return 0;
}
