#ifndef LMARCHIVEFILE_H
#define LMARCHIVEFILE_H

#include <host/Value.h>

#include <functional>
#include <optional>
#include <string>

// Reading the client's own files: keyed archives in the Documents folder, replaced whole by
// host::KeyedArchive::archiveToFile. A file that is there but does not read as what its owner
// keeps is set aside under its name with ".corrupt" appended (replacing an earlier one) and
// logged, so that the owner starts empty and its next write does not destroy what was there.
class LMArchiveFile {
 public:
  using RootCheck = std::function<bool(const host::Value& root)>;

  // The archive's root when the file reads and isExpected accepts the root; none when there is no
  // file or it was set aside.
  static std::optional<host::Value> readOrSetAside(const std::string& path, const RootCheck& isExpected);
  static std::string setAsidePath(const std::string& path) { return path + ".corrupt"; }
};

#endif
