/*
 * Normalises a path and splits it into drive, directory, basename and suffix. The strings lie
 * zero-terminated in the object's own m_buffer, handed out piece by piece by allocate, and the
 * member pointers refer into it. parse rebuilds everything: join lays down the raw path,
 * backslashes become slashes, collapseDotComponents shortens the result and split copies the parts
 * behind it. That order matters, since the last two steps look only for '/'.
 */
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Throwable.h>

#include <cstring>

namespace io {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// Copies text up to its end or first zero byte and answers the length copied; -1 when more than
// maxLength characters would have to be copied.
int copyLimited(const lang::String& text, char* dst, int maxLength) {
  // Looking one character past the limit tells a text of exactly maxLength from a longer one. dst
  // needs maxLength + 1 bytes.
  int length = static_cast<int>(strnlen(text.c_str(), maxLength + 1));
  if (length > maxLength) return -1;
  std::memcpy(dst, text.c_str(), length);
  dst[length] = 0;
  return length;
}

// Removes count characters at index, moving the rest and the terminating zero forward and zeroing
// the freed tail.
void erase(char* text, int index, int count) {
  int length = static_cast<int>(std::strlen(text));
  // The + 1 carries the terminating zero along: removing 2 characters at index 1 of "abcdef" moves
  // 4 bytes, "def" and its zero.
  std::memmove(text + index, text + index + count, length - index - count + 1);
  std::memset(text + length - count + 1, 0, count);
}

}  // namespace

PathName::PathName() {
  parse("", nullptr);
}

PathName::PathName(const lang::String& path) {
  char copy[MAX_PATH_LENGTH + 1];
  if (copyLimited(path, copy, MAX_PATH_LENGTH) < 0)
    lang::throwError(IOException(lang::Format("Too long path name: \"{0}\"", path)));
  parse(copy, nullptr);
}

PathName::PathName(const lang::String& base, const lang::String& name) {
  // Base and name lie end to end, each zero-terminated.
  char copy[MAX_PATH_LENGTH + 1 + (MAX_JOINED_LENGTH - MAX_PATH_LENGTH) + 1];
  int baseLength = copyLimited(base, copy, MAX_PATH_LENGTH);
  char* nameCopy = baseLength < 0 ? nullptr : copy + baseLength + 1;
  // The name may use whatever the base leaves of MAX_JOINED_LENGTH, so both texts and their two
  // zeros fit in copy.
  if (!nameCopy || copyLimited(name, nameCopy, MAX_JOINED_LENGTH - baseLength) < 0)
    lang::throwError(IOException(lang::Format("Too long path name: \"{0}\" and \"{1}\"", base, name)));
  parse(copy, nameCopy);
}

PathName::PathName(const PathName& other) {
  *this = other;
}

PathName& PathName::operator=(const PathName& other) {
  if (this == &other) return *this;
  std::memcpy(m_buffer, other.m_buffer, other.m_used);
  m_used = other.m_used;
  // The pointers are rebased by their offset; copied as they are, they would refer into the other
  // object's buffer.
  m_path = m_buffer + (other.m_path - other.m_buffer);
  m_drive = m_buffer + (other.m_drive - other.m_buffer);
  m_directory = m_buffer + (other.m_directory - other.m_buffer);
  m_basename = m_buffer + (other.m_basename - other.m_buffer);
  m_suffix = m_buffer + (other.m_suffix - other.m_buffer);
  return *this;
}

lang::String PathName::filename() const {
  return lang::String(m_basename) + m_suffix;
}

PathName PathName::parent() const {
  char folder[BUFFER_SIZE];
  std::strcpy(folder, m_path);
  int length = static_cast<int>(std::strlen(folder));
  // A trailing slash is dropped first, so that "a/b/" gives "a" and not "a/b". A path with no
  // other slash has an empty parent.
  if (length > 0 && folder[length - 1] == '/') folder[--length] = 0;
  char* lastSlash = std::strrchr(folder, '/');
  *(lastSlash ? lastSlash : folder) = 0;
  PathName result;
  result.parse(folder, nullptr);
  return result;
}

void PathName::parse(const char* base, const char* name) {
  // Drops one leading separator, so "data" and "/img" join as "data/img". Neither argument may
  // point into m_buffer, which is overwritten from here on.
  if (name && *base && isSeparator(*name)) ++name;
  m_used = 0;
  // This single zero byte is the empty string shared by the parts that split does not find. It
  // also gives allocate a valid m_path for its error message.
  m_path = allocate(1);
  m_drive = m_directory = m_basename = m_suffix = m_path;
  join(base, name);
  for (char* c = m_path; *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  collapseDotComponents();
  split();
}

void PathName::join(const char* base, const char* name) {
  int baseLength = static_cast<int>(std::strlen(base));
  int nameLength = name ? static_cast<int>(std::strlen(name)) : 0;
  // Two extra bytes cover a joining slash and the terminating zero, which allocate has already
  // written by clearing the block.
  m_path = allocate(baseLength + nameLength + 2);
  std::memcpy(m_path, base, baseLength);
  if (!name) return;
  if (baseLength > 0 && !isSeparator(base[baseLength - 1])) m_path[baseLength++] = '/';
  std::memcpy(m_path + baseLength, name, nameLength);
}

void PathName::collapseDotComponents() {
  char* p = m_path;
  int i = 0;
  while (p[i]) {
    bool componentStart = i == 0 || p[i - 1] == '/';
    if (componentStart && p[i] == '.' && p[i + 1] == '/') {
      erase(p, i, 2);
    } else if (componentStart && p[i] == '.' && p[i + 1] == '.' && p[i + 2] == '/') {
      // A leading "../" has no component before it to cancel: the rest stays as it is.
      if (i == 0) return;
      // Starts before the slash that ends the previous component. In "a/b/../c" i is 4, the search
      // stops at index 1, from is 2, and erasing 5 characters leaves "a/c".
      int earlierSlash = i - 2;
      while (earlierSlash >= 0 && p[earlierSlash] != '/') --earlierSlash;
      int from = earlierSlash + 1;
      erase(p, from, i + 3 - from);
      i = from;
    } else {
      ++i;
    }
  }
}

void PathName::split() {
  const char* rest = m_path;
  // "c:/dir/file.tar.gz" splits into "c:", "/dir/", "file.tar" and ".gz". A name such as ".cfg"
  // has an empty basename and is all suffix.
  if (const char* colon = std::strchr(rest, ':')) {
    m_drive = allocateCopy(rest, static_cast<int>(colon - rest) + 1);
    rest = colon + 1;
  }
  if (const char* slash = std::strrchr(rest, '/')) {
    m_directory = allocateCopy(rest, static_cast<int>(slash - rest) + 1);
    rest = slash + 1;
  }
  if (const char* dot = std::strrchr(rest, '.')) {
    m_basename = allocateCopy(rest, static_cast<int>(dot - rest));
    m_suffix = allocateCopy(dot, static_cast<int>(std::strlen(dot)));
  } else if (*rest) {
    m_basename = allocateCopy(rest, static_cast<int>(std::strlen(rest)));
  }
}

char* PathName::allocate(int bytes) {
  // The buffer has to hold the joined path and the copies of its parts together, so a path that
  // fits by itself can still fail here.
  if (m_used + bytes > BUFFER_SIZE) {
    lang::throwError(IOException(lang::Format(
        "Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".", m_used + bytes, m_path)));
  }
  char* block = m_buffer + m_used;
  m_used += bytes;
  std::memset(block, 0, bytes);
  return block;
}

char* PathName::allocateCopy(const char* text, int length) {
  char* copy = allocate(length + 1);
  std::memcpy(copy, text, length);
  return copy;
}

}  // namespace io
