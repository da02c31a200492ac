/*
 * Turns "key=value" text into pairs sorted by key and answers typed lookups on them. reset strips
 * the comments, lets Parse collect the pairs with lower-cased keys, and sorts them so that get can
 * search by halves. The getters share m_buffer: get copies the value found there and they convert
 * that copy. A missing key or a malformed value raises an IOException through fail, except in
 * hasKey and getString, which report absence in their result.
 */
#include <io/IOException.h>
#include <io/PropertyParser.h>
#include <lang/Character.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace io {

using lang::Character;
using lang::String;

namespace {

char toLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with every "--" comment removed together with its newline and the whitespace after it.
String removeComments(const String& text) {
  const char* s = text.c_str();
  const int n = text.length();
  String result;
  for (int i = 0; i < n;) {
    if (s[i] == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      while (i < n && Character::isWhitespace(static_cast<unsigned char>(s[i]))) ++i;
    } else {
      result.append(s[i++]);
    }
  }
  return result;
}

}  // namespace

// One pass over the comment-free text, keeping the position and the line number for messages.
class PropertyParser::Parse {
 public:
  // Holds pointers into the owner's text, which must stay unchanged while this object is in use.
  explicit Parse(const PropertyParser& owner)
      : m_owner(owner), m_text(owner.m_text.c_str()), m_length(owner.m_length), m_position(0), m_line(1) {}

  // Skips whitespace; true when a pair follows.
  bool skipComments() {
    while (m_position < m_length && Character::isWhitespace(static_cast<unsigned char>(current()))) {
      if (current() == '\n') ++m_line;
      ++m_position;
    }
    return m_position < m_length && current() != 0;
  }

  Pair parsePair() {
    // Whitespace around '=' may include newlines, so a value can begin on a later line. "Size = 10
    // " gives the key "size" and the value "10". Each call either passes an '=' or throws, so the
    // loop in reset ends.
    skipComments();
    Pair pair;
    pair.key = parseKey();
    skipComments();
    if (m_position >= m_length || current() != '=') {
      lang::throwError(
          IOException(lang::Format("Missing \"{0}=<value>\" on line {1} of property set \"{2}\":\n{3}",
                                   pair.key, m_line, m_owner.m_name, m_owner.m_text)));
    }
    ++m_position;
    skipComments();
    pair.value = parseValue();
    return pair;
  }

 private:
  const PropertyParser& m_owner;
  const char* m_text;
  int m_length;
  int m_position;
  int m_line;

  char current() const { return m_text[m_position]; }

  String parseKey() {
    String key;
    while (m_position < m_length) {
      const char c = current();
      if (c == '=' || c == 0 || Character::isWhitespace(static_cast<unsigned char>(c))) break;
      key.append(toLowerAscii(c));
      ++m_position;
    }
    return key;
  }

  // Up to the end of the line or a ';', which stays to start the next key.
  String parseValue() {
    const int begin = m_position;
    while (m_position < m_length && current() != '\n' && current() != ';' && current() != 0) ++m_position;
    int end = m_position;
    while (end > begin && Character::isWhitespace(static_cast<unsigned char>(m_text[end - 1]))) --end;
    return String(m_text + begin, end - begin);
  }
};

PropertyParser::PropertyParser(const String& text, const String& name) : m_length(0) {
  reset(text, name);
}

void PropertyParser::reset(const String& text, const String& name) {
  m_text = removeComments(text);
  m_length = m_text.length();
  m_name = name;
  m_pairs.clear();
  // Parse takes the text and its length from this object, so both must be set before it is
  // created.
  Parse parse(*this);
  while (parse.skipComments()) m_pairs.add(parse.parsePair());
  // The binary search in get depends on this order. std::sort does not keep equal keys in their
  // original order, so which of several duplicates get finds is not fixed.
  std::sort(m_pairs.begin(), m_pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
}

bool PropertyParser::get(const char* key, lang::Array<char>& out) const {
  // Keys hold no zero byte, so strcmp gives the unsigned, prefix-first order of the sort.
  const Pair* found =
      std::lower_bound(m_pairs.begin(), m_pairs.end(), key,
                       [](const Pair& pair, const char* k) { return std::strcmp(pair.key.c_str(), k) < 0; });
  // lower_bound gives the first key not less than the one sought, which may be a different key.
  // The comparison is exact, so callers must pass the key in lower case.
  if (found == m_pairs.end() || std::strcmp(found->key.c_str(), key) != 0) return false;
  const int length = found->value.length();
  // The terminating zero is stored too, so out can be used as a C string. When the key is missing,
  // out keeps its old contents.
  out.resize(length + 1);
  std::memcpy(out.data(), found->value.c_str(), length + 1);
  return true;
}

bool PropertyParser::hasKey(const char* key) const {
  // A key that is found overwrites m_buffer, and with it the text behind a pointer returned
  // earlier by getString.
  return get(key, m_buffer);
}

const char* PropertyParser::getString(const char* key) const {
  // The pointer refers to the shared buffer, so copy the text before the next lookup on this
  // parser.
  return get(key, m_buffer) ? m_buffer.data() : nullptr;
}

bool PropertyParser::getBoolean(const char* key) const {
  require(key, "Failed to parse boolean, no key {0} in \"{1}\"");
  // Changes only the copy in m_buffer; the stored pair keeps its case. The whole value must then
  // match a word, so "Yes" is accepted and "yes please" fails.
  for (char& c : m_buffer) c = toLowerAscii(c);
  const char* value = m_buffer.data();
  for (const char* yes : {"enabled", "true", "1", "yes"})
    if (std::strcmp(value, yes) == 0) return true;
  for (const char* no : {"disabled", "false", "0", "no"})
    if (std::strcmp(value, no) == 0) return false;
  fail("Failed to parse boolean {0} from \"{1}\"", key);
}

int PropertyParser::getInt(const char* key) const {
  const double number = getNumber(key, "Failed to parse integer {0} from \"{1}\"");
  // Limited before the cast, because converting an out-of-range double to int is undefined. The
  // comparison below then rejects altered numbers: 2.5 became 2, and 3000000000 became INT_MAX.
  const int value = number >= INT_MAX ? INT_MAX : number <= INT_MIN ? INT_MIN : static_cast<int>(number);
  if (value != number) fail("Failed to parse integer {0} from \"{1}\" (number is not integer)", key);
  return value;
}

float PropertyParser::getFloat(const char* key) const {
  return static_cast<float>(getNumber(key, "Failed to parse number {0} from \"{1}\""));
}

const char* PropertyParser::require(const char* key, const char* missingMessage) const {
  // Loads the value into m_buffer as well as returning it; getBoolean relies on that and ignores
  // the result.
  if (!get(key, m_buffer)) fail(missingMessage, key);
  return m_buffer.data();
}

// Text after the number is ignored; only the scan's own error codes fail.
double PropertyParser::getNumber(const char* key, const char* parseMessage) const {
  int error = 0;
  const double number =
      String::scanDouble(require(key, "Failed to parse number, no key {0} in \"{1}\""), nullptr, &error);
  if (error != 0) fail(parseMessage, key);
  return number;
}

void PropertyParser::fail(const char* message, const char* key) const {
  // Must not return: getBoolean has no return statement after its last call. In the messages {0}
  // is the key and {1} the name of the property set.
  lang::throwError(IOException(lang::Format(message, key, m_name)));
}

}  // namespace io
