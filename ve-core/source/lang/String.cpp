/*
 * Keeps counted, zero-terminated byte text in an inline buffer or an owned heap block, and edits,
 * searches, splits and parses it. A change that needs room calls ensureCapacity first, then writes
 * the bytes, then calls setLength to record the length and restore the terminator. Growth replaces
 * the block, so pointers taken from c_str() or data() before it go stale. Substring, trim, split
 * and the case changes return new strings. scanDouble works apart from this storage, walking
 * zero-terminated text with a cursor and leaving exponents to scanExponent and scale.
 */
#include <lang/String.h>

#include <lang/Array.h>
#include <lang/Character.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace lang {

namespace {

// Bytes from 0x80 up are text, never whitespace.
bool isSpace(char c) {
  return Character::isWhitespace(static_cast<unsigned char>(c));
}

unsigned minUnsigned(unsigned a, unsigned b) {
  return a < b ? a : b;
}

// A copy of s with every byte passed through map (used by the case and replace operations,
// which build their result from an empty string).
template <class Map>
String mapBytes(const String& s, Map map) {
  // Built from pointer and length, so the result has its own bytes to overwrite and zeros inside
  // the text are kept.
  String result(s.c_str(), s.length());
  char* p = result.data();
  for (int i = 0; i < result.length(); ++i) p[i] = map(p[i]);
  return result;
}

}  // namespace

String::String() : m_length(0), m_capacity(INLINE_CAPACITY) {
  m_storage.buffer[0] = 0;
}

String::String(const char* s) : String() {
  if (s) assign(s, static_cast<unsigned>(strlen(s)));
}

String::String(const char* s, int n) : String() {
  assign(s, static_cast<unsigned>(n));
}

String::String(const String& s) : String() {
  // The count 0xFFFFFFFF means "up to the end", because assign takes the smaller of it and the
  // remaining length.
  assign(s, 0, 0xFFFFFFFF);
}

String::~String() {
  if (!isInline()) delete[] m_storage.heap;
}

String& String::operator=(const String& s) {
  return assign(s, 0, 0xFFFFFFFF);
}

String& String::operator=(const char* s) {
  if (!s) return assign("", 0u);
  return assign(s, static_cast<unsigned>(strlen(s)));
}

// Grows by half or to n, whichever is larger: from capacity 20, asking for 21 gives 30 and asking
// for 50 gives 50. Capacity leaves out the terminator, hence the extra byte in the allocation.
void String::ensureCapacity(int n) {
  if (n <= m_capacity) return;
  const int grown = m_capacity + m_capacity / 2;
  const int newCapacity = n > grown ? n : grown;
  char* block = new char[newCapacity + 1];
  memcpy(block, c_str(), m_length);
  block[m_length] = 0;
  // The text has been copied out by now, and isInline() must be asked before the new pointer and
  // capacity are stored.
  if (!isInline()) delete[] m_storage.heap;
  m_storage.heap = block;
  m_capacity = newCapacity;
}

// Needs capacity for n already in place; it writes the terminator but neither allocates nor fills
// new bytes.
void String::setLength(int n) {
  m_length = n;
  data()[n] = 0;
}

void String::resize(int n) {
  ensureCapacity(n);
  // Added bytes are zeroed, so a grown string never exposes leftover buffer contents.
  if (n > m_length) memset(data() + m_length, 0, n - m_length);
  setLength(n);
}

String& String::assign(const char* s, unsigned n) {
  const char* text = c_str();
  // A source inside this string's own text is turned into a position, since growing or memcpy
  // could destroy it. The self-assignment branch then handles the overlap, and n is cut to the
  // text that remains.
  if (s && s >= text && s < text + m_length) return assign(*this, static_cast<int>(s - text), n);
  ensureCapacity(static_cast<int>(n));
  if (n > 0) memcpy(data(), s, n);
  setLength(static_cast<int>(n));
  return *this;
}

String& String::assign(const String& s, int pos, unsigned n) {
  // A position beyond the end selects nothing rather than reading past the text.
  if (pos > s.m_length) pos = s.m_length;
  const int count = static_cast<int>(minUnsigned(static_cast<unsigned>(s.m_length - pos), n));
  if (&s == this) {
    // No growth is needed, as pos + count is at most the current length. Taking "abcdef" with pos
    // 2 and n 3, the length becomes 5, "cde" moves to the front, and the last setLength makes it
    // 3. The ranges may overlap, hence memmove.
    setLength(pos + count);
    memmove(data(), data() + pos, count);
  } else {
    ensureCapacity(count);
    memcpy(data(), s.c_str() + pos, count);
  }
  setLength(count);
  return *this;
}

String& String::append(const String& s, int pos, unsigned n) {
  if (pos > s.m_length) pos = s.m_length;
  const int count = static_cast<int>(minUnsigned(static_cast<unsigned>(s.m_length - pos), n));
  if (count == 0) return *this;
  // Growing may move this string's own text, so the source is looked up afterwards.
  ensureCapacity(m_length + count);
  memcpy(data() + m_length, s.c_str() + pos, count);
  setLength(m_length + count);
  return *this;
}

String& String::append(const char* s) {
  // The temporary copy makes null append nothing and keeps a pointer into this string's own text
  // valid while the buffer grows.
  return append(String(s));
}

String& String::append(char c) {
  ensureCapacity(m_length + 1);
  data()[m_length] = c;
  setLength(m_length + 1);
  return *this;
}

// Cuts the text to size - 1 bytes and terminates it; size must be at least 1.
void String::get(char* buf, int size) const {
  const int n = m_length < size - 1 ? m_length : size - 1;
  memcpy(buf, c_str(), n);
  buf[n] = 0;
}

// Writes no terminator and does not check the range against the length, so begin and end must lie
// within the text. An empty or reversed range copies nothing.
void String::getChars(int begin, int end, char* dst) const {
  if (end > begin) memcpy(dst, c_str() + begin, end - begin);
}

int String::indexOf(char c, int from) const {
  const char* text = c_str();
  for (int i = from < 0 ? 0 : from; i < m_length; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

int String::indexOf(const String& s, int from) const {
  const char* text = c_str();
  // A pattern longer than the text makes the bound negative and the loop never runs. An empty
  // pattern matches at the starting position if that is not past the end.
  for (int i = from < 0 ? 0 : from; i <= m_length - s.m_length; ++i) {
    if (memcmp(text + i, s.c_str(), s.m_length) == 0) return i;
  }
  return -1;
}

int String::lastIndexOf(char c) const {
  const char* text = c_str();
  for (int i = m_length - 1; i >= 0; --i) {
    if (text[i] == c) return i;
  }
  return -1;
}

bool String::startsWith(const String& s) const {
  return s.m_length <= m_length && memcmp(c_str(), s.c_str(), s.m_length) == 0;
}

bool String::endsWith(const String& s) const {
  return s.m_length <= m_length && memcmp(c_str() + m_length - s.m_length, s.c_str(), s.m_length) == 0;
}

String String::substring(int begin) const {
  return substring(begin, m_length);
}

String String::substring(int begin, int end) const {
  if (end <= begin) return String();
  return String(c_str() + begin, end - begin);
}

Array<String> String::split(const String& sep) const {
  Array<String> pieces;
  // An empty separator would match at the same place forever, so the whole text comes back as one
  // piece. Empty text also gives one piece, not none.
  if (m_length == 0 || sep.m_length == 0) {
    pieces.add(*this);
    return pieces;
  }
  int start = 0;
  // Neighbouring separators yield empty pieces: "a,,b" split at "," adds "a" and "", and the tail
  // after the loop adds "b". A trailing separator leaves an empty last piece.
  for (int p = indexOf(sep, 0); p >= 0; p = indexOf(sep, start)) {
    pieces.add(substring(start, p));
    start = p + sep.m_length;
  }
  pieces.add(substring(start));
  return pieces;
}

String String::trim() const {
  const char* text = c_str();
  int begin = 0;
  int end = m_length;
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return substring(begin, end);
}

String String::toUpperCase() const {
  // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through intact.
  return mapBytes(*this, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

String String::toLowerCase() const {
  return mapBytes(*this, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

String String::replace(char from, char to) const {
  return mapBytes(*this, [from, to](char c) { return c == from ? to : c; });
}

// Copies the next whitespace-delimited token, cut to size - 1 bytes, and returns the count stored.
// *end goes past the full token even when it was cut: "  hello x" with size 4 stores "hel",
// returns 3 and leaves *end at the space before x. Size must be at least 1.
int String::scanString(const char* s, char* buf, int size, const char** end) {
  while (isSpace(*s)) ++s;
  const char* tokenEnd = s;
  while (*tokenEnd && !isSpace(*tokenEnd)) ++tokenEnd;
  int n = static_cast<int>(tokenEnd - s);
  if (n > size - 1) n = size - 1;
  memcpy(buf, s, n);
  buf[n] = 0;
  if (end) *end = tokenEnd;
  return n;
}

namespace {

// Literal weights keep the rounding error of repeated multiplication by 0.1 out of the first 18
// fraction digits.
const double FRACTION_WEIGHTS[18] = {1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
                                     1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};

// Exponents beyond this already make pow(10, e) infinite or zero; capping keeps the count finite.
const int EXPONENT_CAP = 100000;

// Set when a point has no digit before it and a non-digit byte after it, as in ".x".
const int ERR_LONE_POINT = 623;
const int ERR_EXPONENT_DIGIT = 648;

int digitValue(char c) {
  return c - '0';
}
bool isDigitByte(char c) {
  return Character::isDigit(static_cast<unsigned char>(c));
}

// The scan position: p is the byte being looked at, published through *end as it advances.
// When the number runs to the terminating zero the cursor stays on its last byte.
struct ScanCursor {
  const char* p;
  const char** end;

  bool lastBeforeTerminator() const { return p[1] == 0; }
  void advance() { *end = ++p; }
};

// Reads the exponent digits after the marker; returns false on a text that is no number.
bool scanExponent(ScanCursor& c, int* err, int* exponent) {
  // A marker or sign that ends the text makes the scan return false without setting an error code.
  if (c.lastBeforeTerminator()) return false;
  c.advance();
  int sign = 1;
  if (*c.p == '+' || *c.p == '-') {
    sign = *c.p == '-' ? -1 : 1;
    if (c.lastBeforeTerminator()) return false;
    c.advance();
  }
  if (!isDigitByte(*c.p)) {
    *err = ERR_EXPONENT_DIGIT;
    return false;
  }
  int value = 0;
  for (;;) {
    value = value * 10 + digitValue(*c.p);
    // Capping after each digit keeps the next step at 100000 * 10 + 9 or less, far inside int,
    // however many digits follow.
    if (value > EXPONENT_CAP) value = EXPONENT_CAP;
    if (c.lastBeforeTerminator()) break;
    c.advance();
    if (!isDigitByte(*c.p)) break;
  }
  *exponent = sign * value;
  return true;
}

double scale(double sign, double magnitude, int exponent) {
  const double f = pow(10.0, exponent);
  if (!(f > -DBL_MAX && f < DBL_MAX)) return HUGE_VAL;
  // For "1.5e3", f is 1000 and r is 1500. A hugely negative exponent makes f zero, so the result
  // underflows to zero.
  const double r = sign * f * magnitude;
  if (r >= DBL_MAX) return HUGE_VAL;
  if (r <= -DBL_MAX) return -HUGE_VAL;
  return r;
}

}  // namespace

// Gathers sign, integer digits, fraction and exponent in one pass, returning early wherever the
// text ends. For "-2.5e1x" the magnitude goes 2, then 2.5, the exponent is 1, the result is -25
// and *end points at x.
double String::scanDouble(const char* s, const char** end, int* err) {
  const char* localEnd;
  int localErr;
  // Null outputs are pointed at locals, so the scan can store through both without further tests.
  if (!end) end = &localEnd;
  if (!err) err = &localErr;
  *err = 0;
  *end = s;
  ScanCursor c = {s, end};
  // Empty text must leave here, since lastBeforeTerminator() reads p[1], which would lie past the
  // terminator.
  if (*c.p == 0) return 0;

  while (isSpace(*c.p)) {
    if (c.lastBeforeTerminator()) return 0;
    c.advance();
  }

  double sign = 1;
  if (*c.p == '-' || *c.p == '+') {
    sign = *c.p == '-' ? -1 : 1;
    if (c.lastBeforeTerminator()) return 0;
    c.advance();
  }

  double magnitude = 0;
  bool digitsSeen = false;
  if (isDigitByte(*c.p)) {
    digitsSeen = true;
    for (;;) {
      // The factor of ten is applied only once another digit is known to follow: "407" runs 4, 40,
      // 400, 407.
      magnitude += digitValue(*c.p);
      if (c.lastBeforeTerminator()) return sign * magnitude;
      c.advance();
      if (!isDigitByte(*c.p)) break;
      magnitude *= 10;
      if (magnitude >= DBL_MAX) return sign * HUGE_VAL;
    }
  }

  if (*c.p == '.') {
    if (c.lastBeforeTerminator()) return digitsSeen ? sign * magnitude : 0;
    c.advance();
    // A point after digits needs no fraction: "5.e2" goes on to the exponent and gives 500.
    if (!isDigitByte(*c.p)) {
      if (!digitsSeen) {
        *err = ERR_LONE_POINT;
        return 0;
      }
    } else {
      digitsSeen = true;
      double weight = 1;
      for (int k = 0;; ++k) {
        weight = k < 18 ? FRACTION_WEIGHTS[k] : weight * 0.1;
        magnitude += digitValue(*c.p) * weight;
        if (c.lastBeforeTerminator()) return sign * magnitude;
        c.advance();
        if (!isDigitByte(*c.p)) break;
      }
    }
  }

  int exponent = 0;
  const char marker = *c.p;
  if (marker == 'e' || marker == 'E' || marker == 'd' || marker == 'D') {
    if (!scanExponent(c, err, &exponent)) return 0;
  } else if (!digitsSeen) {
    return 0;
  }
  return scale(sign, magnitude, exponent);
}

bool operator==(const String& a, const String& b) {
  // Comparing lengths and then raw bytes makes zeros inside the text count, which strcmp would
  // stop at.
  return a.length() == b.length() && memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator==(const String& a, const char* b) {
  const size_t n = strlen(b);
  return static_cast<size_t>(a.length()) == n && memcmp(a.c_str(), b, n) == 0;
}

bool operator<(const String& a, const String& b) {
  const int n = a.length() < b.length() ? a.length() : b.length();
  const int c = memcmp(a.c_str(), b.c_str(), n);
  // When the shared part is equal the shorter string sorts first, so "ab" comes before "abc".
  return c < 0 || (c == 0 && a.length() < b.length());
}

String operator+(const String& a, const String& b) {
  return String(a).append(b);
}
String operator+(const String& a, const char* b) {
  return String(a).append(b);
}
String operator+(const char* a, const String& b) {
  return String(a).append(b);
}
String operator+(const String& a, char b) {
  return String(a).append(b);
}

}  // namespace lang
