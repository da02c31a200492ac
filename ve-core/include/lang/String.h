#ifndef LANG_STRING_H
#define LANG_STRING_H

namespace lang {

class Converter;
template <class T>
class Array;

// Value-type byte string holding UTF-8 text. Up to 15 bytes live inline; longer text is on the heap.
// The text is always zero-terminated and copies are deep.
class String {
 public:
  String();
  String(const char* s);
  String(const char* s, int n);
  String(const String& s);
  // Decodes size bytes of data with conv into UTF-8.
  String(const void* data, int size, const Converter& conv);
  ~String();

  String& operator=(const String& s);
  String& operator=(const char* s);

  // The string becomes the n bytes at s; s may point into this string's own text.
  String& assign(const char* s, unsigned n);
  // Any integer count picks the byte form above rather than converting s to a String.
  String& assign(const char* s, int n) { return assign(s, static_cast<unsigned>(n)); }
  String& assign(const char* s, unsigned long n) { return assign(s, static_cast<unsigned>(n)); }
  // The string becomes min(s.length() - pos, n) bytes of s from pos; s may be this string.
  String& assign(const String& s, int pos = 0, unsigned n = 0xFFFFFFFF);
  // Appends min(s.length() - pos, n) bytes of s from pos; s may be this string.
  String& append(const String& s, int pos = 0, unsigned n = 0xFFFFFFFF);
  String& append(const char* s);
  String& append(char c);

  // Resizes to n bytes (new bytes zero), growing the storage as needed.
  void resize(int n);

  int length() const { return m_length; }
  int capacity() const { return m_capacity; }
  const char* c_str() const { return isInline() ? m_storage.buffer : m_storage.heap; }
  char* data() { return isInline() ? m_storage.buffer : m_storage.heap; }
  char operator[](int index) const { return c_str()[index]; }
  char& operator[](int index) { return data()[index]; }

  // Copies min(length, size - 1) bytes and a terminating zero; size must be at least 1.
  void get(char* buf, int size) const;
  // Copies the bytes [begin, end) without a terminating zero.
  void getChars(int begin, int end, char* dst) const;

  // Position of the first c (or s) at or after from, -1 when there is none.
  int indexOf(char c, int from = 0) const;
  int indexOf(const String& s, int from = 0) const;
  int lastIndexOf(char c) const;
  bool startsWith(const String& s) const;
  bool endsWith(const String& s) const;
  String substring(int begin) const;
  String substring(int begin, int end) const;

  Array<String> split(const String& sep) const;
  String trim() const;
  String toUpperCase() const;
  String toLowerCase() const;
  String replace(char from, char to) const;

  // Re-encodes the text with conv; returns the bytes the whole text needs (may exceed dstSize).
  int getBytes(void* dst, int dstSize, Converter& conv) const;
  // Zero-terminated UTF-16 (low byte first); returns the units stored before the zero.
  int getUTF16(short* dst, int dstUnits) const;
  static String fromUTF16(const short* s);

  // Reads one whitespace-delimited token into buf; returns the bytes stored.
  static int scanString(const char* s, char* buf, int size, const char** end);
  // Reads one decimal number. *end is left on the first byte after the number, or on its last
  // byte when the number runs to the end of the text. Error codes: 623 and 648.
  static double scanDouble(const char* s, const char** end, int* err);

  String& operator+=(const String& s) { return append(s); }
  String& operator+=(const char* s) { return append(s); }
  String& operator+=(char c) { return append(c); }

 private:
  enum { INLINE_CAPACITY = 15 };

  union Storage {
    char buffer[INLINE_CAPACITY + 1];
    char* heap;
  } m_storage;
  int m_length;
  int m_capacity;

  bool isInline() const { return m_capacity <= INLINE_CAPACITY; }
  void ensureCapacity(int n);
  void setLength(int n);
};

bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
inline bool operator==(const char* a, const String& b) {
  return b == a;
}
inline bool operator!=(const String& a, const String& b) {
  return !(a == b);
}
inline bool operator!=(const String& a, const char* b) {
  return !(a == b);
}
inline bool operator!=(const char* a, const String& b) {
  return !(b == a);
}
// Byte-wise order (bytes unsigned); a prefix sorts first.
bool operator<(const String& a, const String& b);

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char b);

}  // namespace lang

#endif
