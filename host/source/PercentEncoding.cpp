/*
 * Escapes text as %XX sequences, keeping the characters that a predicate accepts, and decodes such
 * text back into checked UTF-8. Both encoders run through one byte-by-byte template and differ in
 * the predicate they hand it. Decoding undoes the escapes first and validates the whole result
 * afterwards, walking it one sequence at a time.
 */
#include <host/PercentEncoding.h>

#include <cstring>

namespace host {

namespace {

// '%' counts as kept, so escapes already in the text survive: "a%20b c" becomes "a%20b%20c".
bool isURLCharacter(unsigned char c) {
  return c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}", c);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
size_t sequenceLength(const std::string& text, size_t i) {
  const unsigned char lead = text[i];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned int codePoint;
  unsigned int minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = text[i + k];
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
  return codePoint < minimum || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

}  // namespace

namespace {

// Every byte for which keep() is false becomes %XX.
template <typename Keep>
std::string percentEncodeExcept(const std::string& text, Keep keep) {
  static const char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (keep(c)) {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += digits[c >> 4];
      encoded += digits[c & 15];
    }
  }
  return encoded;
}

}  // namespace

std::string percentEncode(const std::string& text) {
  return percentEncodeExcept(text, isURLCharacter);
}

std::string percentEncodeComponent(const std::string& text, const char* alsoKept) {
  return percentEncodeExcept(text, [alsoKept](unsigned char c) {
    // strchr finds the terminating NUL too: a NUL byte is escaped, never kept.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && (std::strchr("-._~", c) || std::strchr(alsoKept, c)));
  });
}

std::optional<std::string> percentDecodeUTF8(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" passes with 2 < 3, while "%4" fails and the
    // whole decode returns nullopt.
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    decoded += char(high * 16 + low);
    i += 2;
  }
  // Checked only now because one character may span several escapes, as in "%C3%A9".
  if (!isValidUTF8(decoded)) return std::nullopt;
  return decoded;
}

bool isValidUTF8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace host
