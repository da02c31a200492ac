#ifndef LMARCHIVEFILE_H
#define LMARCHIVEFILE_H

#include <host/Value.h>

#include <functional>
#include <optional>
#include <string>

// Reading the client's own files: keyed archives in the Documents folder, replaced whole by
// host::KeyedArchive::archiveToFile. A file that is there but does not read as what its owner
// keeps is set aside under its name with ".corrupt" appended (replacing an earlier one) and
// logged, so that the owner starts empty and its next write does not destroy what was there. A
// file whose read fails (too many open files, an I/O error) may be whole: it is left as it is,
// with one line, and write() refuses it until a read of it succeeds.
class LMArchiveFile {
 public:
  using RootCheck = std::function<bool(const host::Value& root)>;

  // The archive's root; none when there is no file, its read failed (logged) or it is no archive
  // (why in damage, for its owner to set aside or write over).
  static std::optional<host::Value> read(const std::string& path, std::string& damage);
  // The archive's root when the file reads and isExpected accepts the root; none when there is no
  // file, it was set aside or its read failed.
  static std::optional<host::Value> readOrSetAside(const std::string& path, const RootCheck& isExpected);
  // Replaces the file at path with the archive of root (host::KeyedArchive::archiveToFile); false,
  // with whyNot set, when that failed or the last read of the file failed.
  static bool write(const std::string& path, const host::Value& root, std::string* whyNot);
  static std::string setAsidePath(const std::string& path) { return path + ".corrupt"; }
};

#endif
