#ifndef IO_PATHNAME_H
#define IO_PATHNAME_H

#include <lang/String.h>

namespace io {

// Normalised path value: backslashes become '/', "./" and "dir/../" components are collapsed, and
// the whole path with its drive, directory, base name and suffix is kept as ready-made
// zero-terminated texts in one fixed buffer of the object's own, so building one never touches
// the heap. Drive + directory + base name + suffix give the whole path.
class PathName {
 public:
  enum {
    BUFFER_SIZE = 500,
    // Longest text the one-argument form, and the base of the joining form, accept.
    MAX_PATH_LENGTH = 249,
    // Longest base and name together in the joining form.
    MAX_JOINED_LENGTH = 252,
  };

  // The empty path.
  PathName();
  // Throws io::IOException "Too long path name: ..." for more than MAX_PATH_LENGTH characters, and
  // "Path name buffer overflow, ..." when the parts do not fit the buffer.
  explicit PathName(const lang::String& path);
  // name put under the folder base with one '/' between (one leading separator of name is dropped
  // when base is not empty); throws as above for texts too long.
  PathName(const lang::String& base, const lang::String& name);
  PathName(const PathName& other);
  PathName& operator=(const PathName& other);

  const char* path() const { return m_path; }
  // Up to and including the first ':', or empty.
  const char* drive() const { return m_drive; }
  // After the drive, up to and including the last '/', or empty.
  const char* directory() const { return m_directory; }
  // The last component without its suffix.
  const char* basename() const { return m_basename; }
  // From the last '.' of the last component on, or empty.
  const char* suffix() const { return m_suffix; }

  // Base name and suffix: font.png for data/fonts/font.png.
  lang::String filename() const;
  // The folder holding this path (a trailing '/' ignored); empty for a path without '/'.
  PathName parent() const;

 private:
  char* m_path;
  char* m_drive;
  char* m_directory;
  char* m_basename;
  char* m_suffix;
  int m_used;
  char m_buffer[BUFFER_SIZE];

  // name may be null: base alone is the path.
  void parse(const char* base, const char* name);
  void join(const char* base, const char* name);
  void collapseDotComponents();
  void split();
  // Zeroed bytes from the buffer; throws on overflow.
  char* allocate(int bytes);
  char* allocateCopy(const char* text, int length);
};

}  // namespace io

#endif
