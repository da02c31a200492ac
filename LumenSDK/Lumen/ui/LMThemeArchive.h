#ifndef LMTHEMEARCHIVE_H
#define LMTHEMEARCHIVE_H

#include <string>

// Unpacks a theme archive (a zip file) into a folder. The archive comes from outside, so every
// entry name is checked before anything is written: a name that is absolute or climbs out with
// ".." refuses the whole archive. Each file is written whole (a file cut short by a corrupt entry
// never appears), existing files are overwritten.
class LMThemeArchive {
 public:
  enum Result { UNPACKED, CANNOT_OPEN, CANNOT_UNPACK };

  // Why an UNPACKED answer was not given goes to whyNot (when given).
  static Result unpack(const std::string& archivePath, const std::string& folder,
                       std::string* whyNot = nullptr);

  // Whether name stays inside the folder it is taken relative to: not empty, not absolute, and no
  // component is "..".
  static bool isSafeRelativePath(const std::string& name);
};

#endif
