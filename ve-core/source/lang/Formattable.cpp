#include <lang/Formattable.h>

#include <lang/Integer.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace lang {

namespace {

// Copies a text argument: min(size, length) bytes, zero-terminated at length or, when the text
// does not fit, at size - 1. Returns the full length.
int copyText(char* buf, int size, const char* text, int length) {
  const int count = length < size ? length : size;
  if (count > 0) memcpy(buf, text, count);
  if (length < size) {
    buf[length] = 0;
  } else if (size >= 1) {
    buf[size - 1] = 0;
  }
  return length;
}

// How a number placeholder prints its value, read from the number format.
struct NumberFormat {
  enum Kind { GENERAL, INTEGER, FIXED, PADDED_FIXED } kind = GENERAL;
  char letter = 0;  // 'x', 'X', 'i' or 'd' for INTEGER
  int width = 0;    // zeros before the point, for PADDED_FIXED
  int places = 0;   // places after the point, for FIXED and PADDED_FIXED
};

NumberFormat parseNumberFormat(const char* numberFormat, int length) {
  NumberFormat f;
  bool afterPoint = false;
  bool fixed = false;
  for (int i = 0; i < length; ++i) {
    const char c = numberFormat[i];
    if (c == 'x' || c == 'X' || c == 'i' || c == 'd') {
      f.kind = NumberFormat::INTEGER;
      f.letter = c;
      return f;
    }
    if (c == '.') {
      afterPoint = true;
    } else if ((c == '0' || c == '#') && afterPoint) {
      ++f.places;
    } else if (c == '0' || c == '#') {
      fixed = true;
      f.width += c == '0';
    }
  }
  if (f.places > 0 || fixed) f.kind = f.width >= 1 ? NumberFormat::PADDED_FIXED : NumberFormat::FIXED;
  return f;
}

// snprintf of one number in the chosen form; buf may be null with size 0 to measure.
int printNumber(char* buf, size_t size, const NumberFormat& f, double v) {
  switch (f.kind) {
    case NumberFormat::INTEGER:
      if (f.letter == 'x') return snprintf(buf, size, "%x", static_cast<unsigned>(Integer::saturate(v)));
      if (f.letter == 'X') return snprintf(buf, size, "%X", static_cast<unsigned>(Integer::saturate(v)));
      return snprintf(buf, size, "%d", Integer::saturate(v));
    case NumberFormat::FIXED:
      return snprintf(buf, size, "%.*f", f.places, v);
    case NumberFormat::PADDED_FIXED:
      return snprintf(buf, size, "%0*.*f", f.width, f.places, v);
    case NumberFormat::GENERAL:
      break;
  }
  return snprintf(buf, size, "%g", v);
}

int formatNumber(char* buf, int size, double v, const String& pattern, int formatStart) {
  const char* numberFormat =
      pattern.c_str() + (formatStart < pattern.length() ? formatStart : pattern.length());
  const char* formatEnd = strchr(numberFormat, '}');
  const int formatLength = static_cast<int>(formatEnd ? formatEnd - numberFormat : strlen(numberFormat));
  const NumberFormat f = parseNumberFormat(numberFormat, formatLength);

  // Most numbers fit the small area; long fixed-point texts get a buffer of their own, whole.
  char small[32];
  const int length = printNumber(small, sizeof(small), f, v);
  if (length < static_cast<int>(sizeof(small))) return copyText(buf, size, small, length);
  std::vector<char> large(length + 1);
  printNumber(large.data(), large.size(), f, v);
  return copyText(buf, size, large.data(), length);
}

}  // namespace

int Formattable::format(char* buf, int size, const String& pattern, int formatStart) const {
  switch (m_type) {
    case TYPE_NUMBER:
      return formatNumber(buf, size, m_value, pattern, formatStart);
    case TYPE_STRING:
      return copyText(buf, size, m_text.c_str(), m_text.length());
    default:
      return 0;
  }
}

}  // namespace lang
